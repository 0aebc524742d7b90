/*
 * Picks an assets folder and reads text files below it whole into memory. The folder is settled at
 * the first use of the shared root, by testing the places derived from the running executable, and
 * stays until SetRoot replaces it. Both loaders join their argument to that root and return the
 * bytes as stored, so a byte-order mark is still there for the reader to strip.
 */
#include "engine/resources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace engine {
namespace fs = std::filesystem;
namespace {

// Runs while the static in RootSlot is being initialised, so nothing called from here may use
// Root() or SetRoot(): that would re-enter the unfinished initialisation.
std::string FirstUsableRoot() {
  const std::vector<std::string> roots = Resources::DefaultRoots();
  for (const std::string& r : roots)
    if (!Resources::Problem(r)) return r;
  return roots.empty() ? std::string("assets") : roots.front();
}

struct RootChoice {
  std::string root = FirstUsableRoot();
  bool set = false;  // named by the program rather than found
};

RootChoice& RootSlot() {
  static RootChoice choice;
  return choice;
}

// One read of the size the file says, into a string of that size: the game reads its tables
// several times and its scenes once at every start, and a stream copied through a string stream
// took most as long again.
std::optional<std::string> ReadFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) text.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  for (;;) {
    // Even when the size was right, the full buffer grows once more so that a read returning 0 can
    // confirm the end: 10 bytes read, grown to 4106, then cut back to 10 below.
    if (got == text.size()) text.resize(text.size() + 4096);  // grown, or a file without a size
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  return text;
}

bool IsTextFile(const fs::path& p) { return p.extension() == ".json" || p.extension() == ".txt"; }

}  // namespace

// The result points into the caller's memory and must not outlive it. Text shorter than the mark
// is fine, since substr clamps the length.
std::string_view SkipByteOrderMark(std::string_view text) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (text.substr(0, kMark.size()) == kMark) text.remove_prefix(kMark.size());
  return text;
}

void Resources::SetRoot(std::string root) { RootSlot() = {std::move(root), true}; }
const std::string& Resources::Root() { return RootSlot().root; }

std::vector<std::string> Resources::DefaultRoots() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  const fs::path dir = exe.parent_path();
  // The window program of an installed tree lives in <prefix>/lib/dumpling, one level further down.
  const bool helper = dir.filename() == "dumpling" && dir.parent_path().filename() == "lib";
  // /opt/x/bin/game and /opt/x/lib/dumpling/game both give the prefix /opt/x.
  const fs::path prefix = helper ? dir.parent_path().parent_path() : dir.parent_path();
  return {(prefix / "share" / "dumpling").lexically_normal().string(), (dir / "assets").string()};
}

std::optional<std::string> Resources::Problem(const std::string& root) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return "the assets folder " + root + " does not exist";
  if (!fs::is_regular_file(fs::path(root) / "settings.json", ec)) return "the assets folder " + root + " has no settings.json";
  if (!fs::is_directory(fs::path(root) / "Config", ec)) return "the assets folder " + root + " has no Config folder";
  return std::nullopt;
}

std::optional<std::string> Resources::RootProblem() {
  auto problem = Problem(Root());
  if (!problem || RootSlot().set) return problem;
  std::string where;
  for (const std::string& r : DefaultRoots()) where += (where.empty() ? "" : " or ") + r;
  return "no assets folder beside the program (looked in " + where + "); --assets DIR names another";
}

std::vector<TextResource> Resources::LoadAllText(std::string_view folder) {
  std::vector<TextResource> out;
  std::error_code ec;
  const fs::path dir = fs::path(Root()) / fs::path(folder);
  // A folder that cannot be opened sets ec and gives an empty list; an error while stepping ends
  // the loop with what was gathered so far.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file() || !IsTextFile(it->path())) continue;
    if (auto text = ReadFile(it->path())) out.push_back({it->path().stem().string(), std::move(*text)});
  }
  std::sort(out.begin(), out.end(), [](const TextResource& a, const TextResource& b) { return a.name < b.name; });
  return out;
}

std::optional<TextResource> Resources::LoadText(std::string_view path) {
  // The path must be relative: joining an absolute one would discard the root.
  const fs::path base = fs::path(Root()) / fs::path(path);
  // The name as given wins, then "Config/Decoration" is tried as Decoration.json and
  // Decoration.txt. Appending, rather than replacing an extension, keeps dotted names whole: "a.b"
  // becomes "a.b.json". A candidate that cannot be opened falls through to the next.
  for (const char* ext : {"", ".json", ".txt"}) {
    fs::path p = base;
    if (*ext) p += ext;
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) {
      if (auto text = ReadFile(p)) return TextResource{p.stem().string(), std::move(*text)};
    }
  }
  return std::nullopt;
}

}  // namespace engine
