/*
 * Resolves libpq's functions at run time into one process-wide table, handed out by const pointer
 * once every lookup has succeeded.
 */
#include "server/libpq.h"

#include <dlfcn.h>

#include <mutex>

namespace {

constexpr const char* kLibpq = "libpq.so.5";

}  // namespace

const Libpq* LoadLibpq(std::string& error) {
  static std::mutex mutex;
  static Libpq functions;
  static bool loaded = false;
  // Held through the whole load, so a concurrent first caller waits and then finds the finished
  // table.
  std::lock_guard lock(mutex);
  if (loaded) return &functions;
  // Kept for the life of the process: the pool's connections and results point into it.
  void* library = dlopen(kLibpq, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    error = std::string("the PostgreSQL client library cannot be loaded: ") + (why ? why : kLibpq);
    return nullptr;
  }
  // Filled apart from the shared table, so a failed attempt leaves that one untouched.
  Libpq found;
  bool complete = true;
// A miss does not stop the lookups: with several missing, `error` names the last.
#define DH_LIBPQ_FIND(name)                                                            \
  found.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));             \
  if (found.name == nullptr) {                                                         \
    complete = false;                                                                  \
    error = std::string("the PostgreSQL client library ") + kLibpq + " lacks " #name; \
  }
  DH_LIBPQ_FUNCTIONS(DH_LIBPQ_FIND)
#undef DH_LIBPQ_FIND
  if (!complete) return nullptr;
  functions = found;
  loaded = true;
  return &functions;
}
