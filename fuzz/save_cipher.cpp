// The player record as the store holds it: Base64 of the save cipher. Every input is taken both
// ways: as a stored text to decipher and load, and as a plain text to encipher.
//
// Properties: decipher(encipher(x)) gives x (less a leading byte-order mark, which the reader drops
// by design); a stored text that does not decipher and parse is set aside exactly as it was, never
// lost; one that does is loaded.
#include <string>

#include "game_core.h"
#include "player/data_manager.h"

namespace {

fuzz::GameCore& Core() {
  static fuzz::GameCore core;
  return core;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  fuzz::GameCore& core = Core();
  const std::string_view input = fuzz::Text(bytes, size);

  const std::string sealed = core.data->encrypt(input);
  FUZZ_CHECK(!sealed.empty(), "the save cipher refused a text");
  const std::optional<std::string> opened = core.data->decrypt(sealed);
  std::string_view expected = input;
  if (expected.starts_with(kByteOrderMark)) expected.remove_prefix(kByteOrderMark.size());
  FUZZ_CHECK(opened && *opened == expected, "decipher of encipher is not the input: " + fuzz::Shown(input));

  const std::optional<std::string> plain = core.data->decrypt(input);
  const bool loads = plain && DataManager::PlayerDataFromText(*plain).has_value();
  engine::MemoryPrefsStore& store = core.FreshStore();
  store.SetString(DataManager::kPlayerKey, input);
  core.data->LoadPlayerData();
  if (input.empty()) return 0;  // no record yet: a first start
  FUZZ_CHECK(store.HasKey(fuzz::GameCore::AsideKey()) != loads,
             loads ? "a stored record that loads was set aside" : "a stored record that does not load was not set aside");
  if (!loads) FUZZ_CHECK(store.GetString(fuzz::GameCore::AsideKey()) == input, "the record set aside is not the stored text");
  return 0;
}
