// The player record as stored text, before the cipher: the record parser, then the whole load of
// the game (the record owner reading it from the store, the load-time rules, the save that follows).
//
// Properties: a record that parses writes a text that parses back to the same record (compared by
// its text); its login date, when readable, prints and reads back to the same moment; a store that
// holds it loads it rather than setting it aside; and whatever the load made of it is saved in a form
// the next start loads too.
#include <string>

#include "engine/clock.h"
#include "game_core.h"
#include "player/data_manager.h"
#include "player/public_data.h"

namespace {

fuzz::GameCore& Core() {
  static fuzz::GameCore core;
  return core;
}

void RoundTrip(std::string_view text, bool& parsed) {
  const std::optional<PlayerData> first = DataManager::PlayerDataFromText(text);
  parsed = first.has_value();
  if (!first) return;
  const std::string written = DataManager::PlayerDataToText(*first);
  const std::optional<PlayerData> second = DataManager::PlayerDataFromText(written);
  FUZZ_CHECK(second.has_value(), "the written record does not parse: " + fuzz::Shown(written));
  const std::string again = DataManager::PlayerDataToText(*second);
  FUZZ_CHECK(again == written, "record -> text -> record changed it; " + fuzz::Difference(written, again));

  if (const auto moment = engine::ParseDateTime(first->LoginDateTime)) {
    const std::string printed = engine::FormatDateTime(*moment);
    const auto back = engine::ParseDateTime(printed);
    FUZZ_CHECK(back && back->Ticks() == moment->Ticks(),
               "login date " + fuzz::Shown(first->LoginDateTime) + " printed as " + printed + " reads back otherwise");
  }

  // The shared record is read with the same parser from the same kind of text.
  PublicData shared;
  engine::ParseRecord(text, shared);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  fuzz::GameCore& core = Core();
  const std::string_view text = fuzz::Text(bytes, size);
  bool parsed = false;
  RoundTrip(text, parsed);

  engine::MemoryPrefsStore& store = core.FreshStore();
  const std::string stored = core.data->encrypt(text);
  FUZZ_CHECK(!stored.empty(), "the save cipher refused a text");
  store.SetString(DataManager::kPlayerKey, stored);
  core.data->LoadPlayerData();
  FUZZ_CHECK(store.HasKey(fuzz::GameCore::AsideKey()) != parsed,
             parsed ? "a record that parses was set aside" : "a record that does not parse was not set aside");
  if (!parsed) FUZZ_CHECK(store.GetString(fuzz::GameCore::AsideKey()) == stored, "the record set aside is not the stored text");

  // The next start reads what this one saved.
  store.DeleteKey(fuzz::GameCore::AsideKey());
  const std::string saved = store.GetString(DataManager::kPlayerKey);
  const std::optional<std::string> plain = core.data->decrypt(saved);
  FUZZ_CHECK(plain.has_value(), "the saved record does not decipher");
  FUZZ_CHECK(DataManager::PlayerDataFromText(*plain).has_value(), "the saved record does not parse: " + fuzz::Shown(*plain));
  core.data->LoadPlayerData();
  FUZZ_CHECK(!store.HasKey(fuzz::GameCore::AsideKey()), "the saved record was set aside at the next start");
  return 0;
}
