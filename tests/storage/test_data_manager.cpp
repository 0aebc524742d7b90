/*
 * Checks how the player record is created, saved, enciphered, loaded again and recovered when it
 * cannot be read. Most tests take the same path: a new player is made, the record or the store is
 * changed, and a further data->Init() stands for the next start of the game. After that Init the
 * record is fetched anew, not read through the earlier reference.
 */
#include <gtest/gtest.h>

#include "core/storage/cryption.h"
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
  // Still one call: loading an existing record does not register the player again.
  EXPECT_EQ(host.CallsOf("SDKRegister").size(), 1u);
}

TEST_F(Storage, OfflineTimeComesFromTheLastSave) {
  NewPlayer();
  SetNow("2026-05-04 10:10:00");
  data->Init();
  // Ten minutes since the new player's save, in seconds.
  EXPECT_EQ(Player().OfflineTime, 600);
  // The clock moved back: the stored value stays.
  SetNow("2026-05-04 09:00:00");
  // The time since the last save would now be negative, so the 600 from the load before is kept.
  data->Init();
  EXPECT_EQ(Player().OfflineTime, 600);
}

TEST_F(Storage, SaveCipherRoundTripsAnyText) {
  // Covers an empty text, multi-byte characters and a length that needs padding: 5000 is 312
  // blocks of 16 bytes and 8 bytes over.
  for (const std::string& text : {std::string(), std::string("饺子馆 {\"Gold\":1}"), std::string(5000, 'z')}) {
    const std::string enc = data->encrypt(text);
    EXPECT_EQ(enc.size() % 4, 0u);
    EXPECT_EQ(engine::Base64Decode(enc)->size() % 16, 0u);
    EXPECT_EQ(data->decrypt(enc), text);
  }
  EXPECT_FALSE(data->decrypt("not base64!").has_value());
}

TEST_F(Storage, TextCipherIsDeterministic) {
  Cryption c(AES::Key());
  EXPECT_EQ(AES::Key().size(), 16u);
  // The same key and text give the same output each time, so nothing random goes into it.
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
  // A version that has been set wins over the package's 3.
  EXPECT_EQ(data->Version(), 7);
}

TEST_F(Storage, AdvertCoolDownRunsDownWithFrames) {
  SetConfig("ADCD", "3");
  NewPlayer();
  data->ResetADCDTime();
  EXPECT_FLOAT_EQ(data->ADCDTimes(), 3.0f);
  // Steps of a tenth of a second add up with rounding, hence the tolerance below.
  Tick(3.0f, 0.1f);
  EXPECT_NEAR(data->ADCDTimes(), 0.0f, 1e-4);
}

TEST_F(Storage, SyncAdCountAppliesAndSaves) {
  NewPlayer();
  data->SyncAdCount(12, 40);
  // No save is called in between, so the values can only come back if the sync stored them itself.
  data->Init();
  EXPECT_EQ(Player().AdCoin, 12);
  EXPECT_EQ(Player().TotalADCount, 40);
}

// One way to spoil a record. The maker gets the data manager so that it can encipher a bad text
// properly.
struct Corruption {
  const char* name;
  std::string (*make)(DataManager&);
};

class UnreadableSave : public Storage, public ::testing::WithParamInterface<Corruption> {};

TEST_P(UnreadableSave, IsSetAsideAndTheLastGoodCopyIsRestored) {
  PlayerData& p = NewPlayer();
  p.Gold = 777;
  data->SavePlayerData();
  data->Init();  // a good load: this copy becomes the recovery copy
  const std::string bad = GetParam().make(*data);
  // Written straight to the store, past the normal save, so the recovery copy still holds 777.
  store.SetString(DataManager::kPlayerKey, bad);

  data->Init();
  EXPECT_EQ(Player().Gold, 777);
  EXPECT_FALSE(Player().IsNewPlayer);
  EXPECT_TRUE(log.Contains("玩家存档损坏", engine::LogLevel::Error));
  int aside = 0;
  for (const auto& line : engine::Log::Captured())
    if (line.text.find(DataManager::kUnreadablePrefix) != std::string::npos) ++aside;
  // The bad record is set aside once, not again for each step of the recovery.
  EXPECT_EQ(aside, 1);
}

TEST_P(UnreadableSave, WithoutABackupANewRecordStarts) {
  store.SetString(DataManager::kPlayerKey, GetParam().make(*data));
  data->Init();
  EXPECT_TRUE(Player().IsNewPlayer);
  EXPECT_TRUE(log.Contains("没有可用的存档备份", engine::LogLevel::Error));
}

// Each kind gets one step further before it fails: decoding, then the padding of two whole blocks
// (32 bytes), then parsing a cut-off text, then reading a number from a string.
INSTANTIATE_TEST_SUITE_P(
    Kinds, UnreadableSave,
    ::testing::Values(
        Corruption{"NotBase64", [](DataManager&) { return std::string("%%% not base64 %%%"); }},
        Corruption{"WrongPadding", [](DataManager&) { return engine::Base64Encode(std::string(32, 'q')); }},
        Corruption{"NotJson", [](DataManager& d) { return d.encrypt("{\"Gold\": 5"); }},
        Corruption{"WrongType", [](DataManager& d) { return d.encrypt("{\"Gold\": \"lots\"}"); }}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Storage, ShortTableListsAreExtendedAfterLoad) {
  PlayerData& p = NewPlayer();
  const size_t full = p.RestaurantData.TableList.size();
  ASSERT_GT(full, 1u);
  // The one entry left is unlocked to tell it from those added at load, which must come back
  // locked and clean.
  p.RestaurantData.TableList.resize(1);
  p.RestaurantData.TableList[0].Unlock = true;
  data->SavePlayerData();
  data->Init();
  ASSERT_EQ(Player().RestaurantData.TableList.size(), full);
  EXPECT_TRUE(Player().RestaurantData.TableList[0].Unlock);
  EXPECT_FALSE(Player().RestaurantData.TableList.back().Unlock);
  EXPECT_EQ(Player().RestaurantData.TableList.back().DirtyDegree, 0);
}

}  // namespace
