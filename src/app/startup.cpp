#include "app/startup.h"

#include <filesystem>

#include "engine/settings.h"

namespace {

struct KeySetting {
  const char* name;
  size_t length;  // bytes: AES-256 for the record, AES-128 shared with the server and the host
};

constexpr KeySetting kKeys[] = {{"save_key", 32}, {"text_key", 16}};

}  // namespace

std::optional<std::string> KeyProblem() {
  for (const KeySetting& k : kKeys) {
    const std::string value = engine::Settings::Get(k.name);
    if (value.empty()) return std::string("the setting ") + k.name + " is missing";
    // size() counts bytes: 16 characters with one two-byte UTF-8 letter among them count 17 and
    // are refused.
    if (value.size() != k.length)
      return std::string("the setting ") + k.name + " must be exactly " + std::to_string(k.length) + " characters";
  }
  return std::nullopt;
}
