/*
 * Checks how the player record is created, encrypted, saved, reloaded and recovered, with a
 * preferences store and a clock that the tests control. Most tests follow one path: NewPlayer
 * writes a first record, the test edits that record or overwrites the stored text, and a further
 * data->Init() plays the next start of the game. The main record and its recovery copy lie under
 * two keys, so a test can damage or age one and leave the other alone. The tests of the ciphers,
 * the version and the ad cool-down stand beside that path.
 */
#include <gtest/gtest.h>

#include "core/storage/cryption.h"
#include "engine/saturating.h"
#include "support/game_fixture.h"

namespace {

class Storage : public GameFixture {};

TEST_F(Storage, EmptyStoreCreatesInitialisesAndSavesANewPlayer) {
  PlayerData& p = NewPlayer();
  EXPECT_TRUE(p.IsNewPlayer);
  EXPECT_TRUE(store.HasKey(DataManager::kPlayerKey));
  EXPECT_TRUE(store.HasKey(DataManager::kPublicKey));
  EXPECT_EQ(p.EndTime, Now().Ticks());
  EXPECT_EQ(host.CallsOf("SDKRegister").size(), 1u);
  // The next load is no longer a new player.
  data->Init();
  EXPECT_FALSE(data->PlayerData()->IsNewPlayer);
  // Still one call after the second Init: a player is registered with the host when created, not
  // again on a later load.
  EXPECT_EQ(host.CallsOf("SDKRegister").size(), 1u);
}

// The expected 600 is the ten minutes up to 10:10:00 in seconds. At 09:00:00 the last save lies in
// the future, and the earlier 600 must survive instead of turning into a negative time.
TEST_F(Storage, OfflineTimeComesFromTheLastSave) {
  NewPlayer();
  SetNow("2026-05-04 10:10:00");
  data->Init();
  EXPECT_EQ(Player().OfflineTime, 600);
  // The clock moved back: the stored value stays.
  SetNow("2026-05-04 09:00:00");
  data->Init();
  EXPECT_EQ(Player().OfflineTime, 600);
}

// Encrypted text is padded Base64 over whole 16-byte blocks. The 5000-byte case is 312 blocks and
// 8 bytes over, so it also covers a last block that has to be filled up.
TEST_F(Storage, SaveCipherRoundTripsAnyText) {
  for (const std::string& text : {std::string(), std::string("饺子馆 {\"Gold\":1}"), std::string(5000, 'z')}) {
    const std::string enc = data->encrypt(text);
    EXPECT_EQ(enc.size() % 4, 0u);
    EXPECT_EQ(engine::Base64Decode(enc)->size() % 16, 0u);
    EXPECT_EQ(data->decrypt(enc), text);
  }
  EXPECT_FALSE(data->decrypt("not base64!").has_value());
}

// Equal text under the same key must give equal output, so a random IV in this cipher would break
// the test.
TEST_F(Storage, TextCipherIsDeterministic) {
  Cryption c(AES::Key());
  EXPECT_EQ(AES::Key().size(), 16u);
  EXPECT_EQ(c.ConductEncryption("hello"), c.ConductEncryption("hello"));
  EXPECT_EQ(AES::Decrypt(AES::Encrypt("你好")), "你好");
  EXPECT_FALSE(AES::Decrypt("@@@@").has_value());
  NoCryption none;
  EXPECT_EQ(none.ConductEncryption("x"), "x");
}

TEST_F(Storage, VersionFallsBackToTheHostPackage) {
  host.ints["getVersion"] = 3;
  EXPECT_EQ(data->Version(), 3);
  data->SetVersion(7);
  EXPECT_EQ(data->Version(), 7);
}

TEST_F(Storage, AdvertCoolDownRunsDownWithFrames) {
  SetConfig("ADCD", "3");
  NewPlayer();
  data->ResetADCDTime();
  EXPECT_FLOAT_EQ(data->ADCDTimes(), 3.0f);
  Tick(3.0f, 0.1f);
  // Adding up 0.1f steps leaves a float rounding error, hence the tolerance where the full 3.0
  // above is compared more tightly.
  EXPECT_NEAR(data->ADCDTimes(), 0.0f, 1e-4);
}

TEST_F(Storage, SyncAdCountAppliesAndSaves) {
  NewPlayer();
  data->SyncAdCount(12, 40);
  // Nothing here saves explicitly, so the reload finds 12 and 40 because SyncAdCount stored them
  // itself.
  data->Init();
  EXPECT_EQ(Player().AdCoin, 12);
  EXPECT_EQ(Player().TotalADCount, 40);
}

struct Corruption {
  const char* name;
  // A plain function pointer, so the lambdas below cannot capture. They get the DataManager to
  // encrypt broken text properly, which lets the damage lie beneath a valid cipher layer.
  std::string (*make)(DataManager&);
};

class UnreadableSave : public Storage, public ::testing::WithParamInterface<Corruption> {};

TEST_P(UnreadableSave, IsSetAsideAndTheLastGoodCopyIsRestored) {
  PlayerData& p = NewPlayer();
  p.Gold = 777;
  data->SavePlayerData();
  data->Init();  // a good load: this copy becomes the recovery copy
  const std::string bad = GetParam().make(*data);
  // The main key alone is overwritten; the 777 expected below can then come from nowhere but the
  // recovery copy.
  store.SetString(DataManager::kPlayerKey, bad);

  data->Init();
  EXPECT_EQ(Player().Gold, 777);
  EXPECT_FALSE(Player().IsNewPlayer);
  EXPECT_TRUE(log.Contains("玩家存档损坏", engine::LogLevel::Error));
  int aside = 0;
  for (const auto& line : engine::Log::Captured())
    if (line.text.find(DataManager::kUnreadablePrefix) != std::string::npos) ++aside;
  EXPECT_EQ(aside, 1);
}

// NewPlayer is not called first, so the damaged text is the one record in the store and there is
// no copy to fall back on.
TEST_P(UnreadableSave, WithoutABackupANewRecordStarts) {
  store.SetString(DataManager::kPlayerKey, GetParam().make(*data));
  data->Init();
  EXPECT_TRUE(Player().IsNewPlayer);
  EXPECT_TRUE(log.Contains("没有可用的存档备份", engine::LogLevel::Error));
}

// The kinds fail at successively later stages: Base64, padding, JSON syntax, field type. The 32
// bytes of 'q' are two whole blocks, so their length looks right and the decrypted content has to
// give them away.
INSTANTIATE_TEST_SUITE_P(
    Kinds, UnreadableSave,
    ::testing::Values(
        Corruption{"NotBase64", [](DataManager&) { return std::string("%%% not base64 %%%"); }},
        Corruption{"WrongPadding", [](DataManager&) { return engine::Base64Encode(std::string(32, 'q')); }},
        Corruption{"NotJson", [](DataManager& d) { return d.encrypt("{\"Gold\": 5"); }},
        Corruption{"WrongType", [](DataManager& d) { return d.encrypt("{\"Gold\": \"lots\"}"); }}),
    [](const auto& p) { return std::string(p.param.name); });

// Two copies of one record that both load: the store's and the last good copy. The start plays
// the one saved later by the save count; a record from before the count (0) is judged by the
// moment of its save; the copy of another player never wins over the stored record.
struct TwoCopies {
  const char* name;
  // Zero stands for a record from before the count. One zero is enough to make the save times
  // decide, as in 0 against 9.
  int64_t storedCount, copyCount;
  int storedMinutes, copyMinutes;  // the moment of each save, in minutes from now
  bool copyOfAnotherPlayer;
  bool copyWins;
};

void PrintTo(const TwoCopies& c, std::ostream* os) { *os << c.name; }

class BothCopiesLoad : public Storage, public ::testing::WithParamInterface<TwoCopies> {};

TEST_P(BothCopiesLoad, TheLaterSavedOneIsPlayed) {
  const TwoCopies& c = GetParam();
  PlayerData stored = NewPlayer();
  PlayerData copy = stored;
  const auto at = [](int minutes) { return engine::sat::Add(Now().Ticks(), minutes * 60 * engine::kTicksPerSecond); };
  stored.Gold = 1;
  stored.SaveCount = c.storedCount;
  stored.EndTime = at(c.storedMinutes);
  copy.Gold = 2;
  copy.SaveCount = c.copyCount;
  copy.EndTime = at(c.copyMinutes);
  if (c.copyOfAnotherPlayer) copy.Id = "100000001";
  // Both texts go straight into the store, not through SavePlayerData, so the chosen counts and
  // times arrive unchanged.
  store.SetString(DataManager::kPlayerKey, data->encrypt(DataManager::PlayerDataToText(stored)));
  store.SetString(DataManager::kPlayerBackupKey, data->encrypt(DataManager::PlayerDataToText(copy)));
  const int64_t played = c.copyWins ? 2 : 1;

  // What an export takes is what the next start plays.
  const auto peeked = data->PeekStoredPlayer();
  ASSERT_TRUE(peeked.has_value());
  EXPECT_EQ(peeked->data.Gold, played);

  // Drops what was logged up to here, so the message checked below comes from Init.
  engine::Log::ClearCaptured();
  data->Init();
  EXPECT_EQ(Player().Gold, played);
  EXPECT_EQ(log.Contains("玩家存档比上一次完好的存档旧", engine::LogLevel::Error), c.copyWins);
  // Both copies are the played record from here on.
  const auto kept = data->decrypt(store.GetString(DataManager::kPlayerBackupKey));
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(DataManager::PlayerDataFromText(*kept)->Gold, played);
}

// With 8 against 9 the copy wins even if saved two hours earlier. With 9 against 9 the stored
// record stays, though the copy is two minutes younger. The other player's copy loses despite both
// a higher count and a later time.
INSTANTIATE_TEST_SUITE_P(
    Cases, BothCopiesLoad,
    ::testing::Values(TwoCopies{"StoreCountedMore", 9, 8, 0, 0, false, false},
                      TwoCopies{"CopyCountedMore", 8, 9, 0, 0, false, true},
                      TwoCopies{"CopyCountedMoreThoughSavedEarlier", 8, 9, 60, -60, false, true},
                      TwoCopies{"CountedAlike", 9, 9, -1, 1, false, false},
                      TwoCopies{"UncountedStoreSavedLater", 0, 9, 1, 0, false, false},
                      TwoCopies{"UncountedStoreSavedEarlier", 0, 9, -1, 0, false, true},
                      TwoCopies{"UncountedCopySavedEarlier", 9, 0, 0, -1, false, false},
                      TwoCopies{"NeitherCountedCopySavedLater", 0, 0, -1, 0, false, true},
                      TwoCopies{"CopyOfAnotherPlayer", 8, 9, 0, 1, true, false}),
    [](const auto& p) { return std::string(p.param.name); });

// A store that takes writes but cannot commit them, while the backup store beside it can.
class UncommittableStore final : public engine::PrefsStore {
 public:
  int GetInt(std::string_view key, int defaultValue = 0) override { return _values.GetInt(key, defaultValue); }
  void SetInt(std::string_view key, int value) override { _values.SetInt(key, value); }
  engine::PrefsText LookupString(std::string_view key) override { return _values.LookupString(key); }
  void SetString(std::string_view key, std::string_view value) override { _values.SetString(key, value); }
  bool HasKey(std::string_view key) override { return _values.HasKey(key); }
  void DeleteKey(std::string_view key) override { _values.DeleteKey(key); }
  // Reads do return what was written, so this result is the one sign that nothing was committed.
  bool Flush() override { return false; }

 private:
  engine::MemoryPrefsStore _values;
};

// An import that cannot be stored changes nothing: not the last good copy either, which would
// otherwise be a record the next start may prefer to the stored one.
TEST_F(Storage, AnImportThatCannotBeStoredLeavesTheLastGoodCopyAsItWas) {
  PlayerData& p = NewPlayer();
  const std::string before = store.GetString(DataManager::kPlayerBackupKey);
  ASSERT_FALSE(before.empty());
  // The higher count would let this record beat the stored one at the next start if it slipped
  // into the last good copy.
  p.SaveCount += 100;
  p.Gold = 5;
  const std::string imported = data->encrypt(DataManager::PlayerDataToText(p));

  engine::MemoryPrefsStore lastGood;
  lastGood.SetString(DataManager::kPlayerBackupKey, before);
  UncommittableStore main;
  engine::PrefsStore::SetCurrent(&main);
  engine::PrefsStore::SetBackup(&lastGood);
  EXPECT_FALSE(data->StoreImportedPlayer(imported));
  EXPECT_EQ(lastGood.GetString(DataManager::kPlayerBackupKey), before);
  // Both stores are locals, so the global pointers must be put back before the test returns. The
  // checks above are EXPECTs, which carry on after a failure and still reach these lines.
  engine::PrefsStore::SetBackup(nullptr);
  engine::PrefsStore::SetCurrent(&store);

  // And one that can be stored is the last good copy too.
  EXPECT_TRUE(data->StoreImportedPlayer(imported));
  EXPECT_EQ(store.GetString(DataManager::kPlayerKey), imported);
  // With no separate backup store set, the copy lies in the current store under its own key.
  EXPECT_EQ(store.GetString(DataManager::kPlayerBackupKey), imported);
}

TEST_F(Storage, ShortTableListsAreExtendedAfterLoad) {
  PlayerData& p = NewPlayer();
  const size_t full = p.RestaurantData.TableList.size();
  // With a single table the resize below would shorten nothing and the test would prove nothing.
  ASSERT_GT(full, 1u);
  p.RestaurantData.TableList.resize(1);
  // Marks the surviving entry, to show that the load appends locked, clean tables behind it and
  // does not rebuild the list.
  p.RestaurantData.TableList[0].Unlock = true;
  data->SavePlayerData();
  data->Init();
  ASSERT_EQ(Player().RestaurantData.TableList.size(), full);
  EXPECT_TRUE(Player().RestaurantData.TableList[0].Unlock);
  EXPECT_FALSE(Player().RestaurantData.TableList.back().Unlock);
  EXPECT_EQ(Player().RestaurantData.TableList.back().DirtyDegree, 0);
}

}  // namespace
