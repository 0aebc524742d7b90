// The data directory's settings.json, read over the shipped defaults.
//
// Properties: when the file is a JSON object, every text member of a text setting is the
// setting's value afterwards, exactly; a key that is no setting is never taken; the number readers
// never fail on what was read.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <string>

#include "engine/json.h"
#include "engine/settings.h"
#include "fuzz_support.h"

namespace {

// A folder of this process's own, removed at exit.
struct Folder {
  Folder() {
    path = (std::filesystem::temp_directory_path() / "dumpling-fuzz-settings-XXXXXX").string();
    if (mkdtemp(path.data()) == nullptr) std::abort();
  }
  ~Folder() { std::filesystem::remove_all(path); }
  std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  fuzz::Setup();
  static const Folder folder;
  const std::string_view text = fuzz::Text(bytes, size);
  {
    std::ofstream out(folder.path + "/settings.json", std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  engine::Settings::Reset();
  engine::Settings::Load(folder.path);

  const engine::Json json = engine::ParseJson(text);
  if (json.is_discarded() || !json.is_object()) return 0;
  for (const auto& [key, value] : json.items()) {
    engine::Settings::GetInt(key, 0);
    engine::Settings::GetDouble(key, 0.0);
    if (!engine::Settings::Shipped(key)) {
      FUZZ_CHECK(engine::Settings::Get(key, "\x01none") == "\x01none", "no setting " + fuzz::Shown(key) + " was taken");
      continue;
    }
    // Only a text setting takes a word that is no number and no flag.
    const bool takesWords = engine::Settings::Check(key, "word").value == std::optional<std::string>("word");
    if (!takesWords || !value.is_string()) continue;
    FUZZ_CHECK(engine::Settings::Get(key) == value.get<std::string>(),
               "setting " + fuzz::Shown(key) + " is " + fuzz::Shown(engine::Settings::Get(key)));
  }
  return 0;
}
