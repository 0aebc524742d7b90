// The texts file ("key = value" lines), shipped or sent by the server, and the texts made from it.
//
// Properties: no key or value holds a line break the file did not spell as "\n", keys carry no blanks
// at either end; writing the texts back as a file and reading that gives the same texts; every text
// formats with arguments without harm.
#include <map>
#include <string>

#include "core/text/byte_reader.h"
#include "core/text/localization_manager.h"
#include "engine/engine.h"
#include "fuzz_support.h"

namespace {

using Texts = std::map<std::string, std::string, std::less<>>;

// The file that holds exactly these texts. A blank first line keeps a key that begins with the bytes
// of a byte-order mark from being taken for one; a blank before each key keeps one that begins with
// "//" from being taken for a comment.
std::string Write(const Texts& texts) {
  std::string file = "\n";
  for (const auto& [key, value] : texts) {
    file += ' ' + key + " = ";
    for (char c : value) {
      if (c == '\n') file += "\\n";
      else file.push_back(c);
    }
    file += '\n';
  }
  return file;
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

LocalizationManager& Service() {
  static engine::Engine engine;
  static LocalizationManager* texts = engine.CreateNode("Texts")->AddComponent<LocalizationManager>();
  return *texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  fuzz::Setup();
  const std::string_view file = fuzz::Text(bytes, size);
  const Texts texts = ByteReader(file).ReadDictionary();
  for (const auto& [key, value] : texts) {
    FUZZ_CHECK(key.find_first_of("\r\n=") == std::string::npos, "key " + fuzz::Shown(key));
    FUZZ_CHECK(key.empty() || (!Blank(key.front()) && !Blank(key.back())), "key " + fuzz::Shown(key));
    FUZZ_CHECK(value.find('\r') == std::string::npos, "value " + fuzz::Shown(value));
  }
  const std::string written = Write(texts);
  FUZZ_CHECK(ByteReader(written).ReadDictionary() == texts, "texts -> file -> texts changed them: " + fuzz::Shown(written));

  LocalizationManager& service = Service();
  service.RefreshDic(std::string(file));
  for (const auto& [key, value] : texts) {
    FUZZ_CHECK(service.GetString(key) == value, "the service gives another text for " + fuzz::Shown(key));
    service.GetStringFormat(key, {7, 2.5f, 1234567.891, "名字"});
  }
  return 0;
}
