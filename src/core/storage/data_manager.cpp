/*
 * Holds the player record and the shared record in memory and keeps both in the preference store
 * as JSON, enciphered with AES-ECB and written as Base64. Init builds the cipher first, because
 * both loads decode with it, and each load ends by writing its record back. A player save also
 * keeps its enciphered text in _lastSaved, which Update copies to a backup key from time to time.
 * Loading turns to that backup when the main text cannot be decoded.
 */
#include "core/storage/data_manager.h"

#include "core/tables/config.h"
#include "core/tables/table_manager.h"
#include "engine/log.h"
#include "engine/prefs_store.h"
#include "engine/saturating.h"
#include "engine/settings.h"
#include "management/manage_tables.h"
#include "online/bridge/sdk_manager.h"

namespace {

// Game seconds between refreshes of the recovery copy of the player record.
constexpr float kBackupEvery = 60.0f;

engine::PrefsStore& Store() { return engine::PrefsStore::Current(); }

}  // namespace

DataManager::DataManager() { GetRijndaelManaged(); }

void DataManager::GetRijndaelManaged() {
  _encryptKey = engine::Settings::Get("save_key");
  _rijndaelManaged = std::make_unique<engine::AesEcb>(_encryptKey);
  if (!_rijndaelManaged->Valid()) engine::Log::Error("save cipher: the save_key setting must be 32 characters");
}

void DataManager::Init() {
  GetRijndaelManaged();
  LoadPlayerData();
  LoadPublicData();
}

std::string DataManager::encrypt(std::string_view toEncrypt) const {
  auto bytes = _rijndaelManaged->Encrypt(toEncrypt);
  return bytes ? engine::Base64Encode(*bytes) : std::string();
}

std::optional<std::string> DataManager::decrypt(std::string_view toDecrypt) const {
  auto bytes = engine::Base64Decode(toDecrypt);
  if (!bytes) return std::nullopt;
  auto plain = _rijndaelManaged->Decrypt(*bytes);
  // A UTF-8 byte order mark at the front is dropped, so the parser starts at the JSON itself.
  if (plain && plain->size() >= 3 && plain->compare(0, 3, "\xEF\xBB\xBF") == 0) plain->erase(0, 3);
  return plain;
}

std::string DataManager::PlayerDataToText(const ::PlayerData& data) { return engine::ToJsonText(data); }

std::optional<::PlayerData> DataManager::PlayerDataFromText(std::string_view text) {
  ::PlayerData data;
  std::string error;
  if (!engine::ParseRecord(text, data, &error)) {
    engine::Log::Error("玩家存档无法解析: " + error);
    return std::nullopt;
  }
  return data;
}

std::optional<::PlayerData> DataManager::Decode(const std::string& stored) const {
  auto plain = decrypt(stored);
  if (!plain) {
    engine::Log::Error("玩家存档无法解密");
    return std::nullopt;
  }
  return PlayerDataFromText(*plain);
}

void DataManager::LoadPlayerData() {
  const std::string stored = Store().GetString(kPlayerKey);
  std::optional<::PlayerData> loaded;
  if (!stored.empty()) {
    loaded = Decode(stored);
    if (loaded) {
      // This text has just decoded, so it is copied as it stands and becomes the backup.
      Store().SetString(kPlayerBackupKey, stored);
    } else {
      // Never overwrite the only copy of someone's progress: set it aside before anything else.
      const std::string aside = kUnreadablePrefix + std::to_string(engine::Clock::Now().Ticks());
      // The ticks in the key name give copies made at different times separate keys. The flush
      // comes before SavePlayerData below writes over kPlayerKey.
      Store().SetString(aside, stored);
      Store().Flush();
      engine::Log::Error(std::string("玩家存档损坏，已另存为 ") + aside);
      const std::string backup = Store().GetString(kPlayerBackupKey);
      // A backup identical to the unreadable text would fail the same way, so it is not tried.
      if (!backup.empty() && backup != stored) loaded = Decode(backup);
      if (loaded) engine::Log::Error("已从上一次完好的存档恢复");
      else engine::Log::Error("没有可用的存档备份，创建新存档");
    }
  }

  if (!loaded) {
    _playerData = std::make_unique<::PlayerData>(::PlayerData::CreatePlayerData());
    _playerData->Init();
  } else {
    _playerData = std::make_unique<::PlayerData>(std::move(*loaded));
    AfterLoad(*_playerData);
  }
  _playerData->DailyRefresh();
  SavePlayerData();
}

void DataManager::AfterLoad(::PlayerData& data) {
  data.IsNewPlayer = false;
  if (data.EndTime != 0) {
    // Whole seconds since the last save: 90.5 seconds away gives 90. A clock set back gives a
    // negative difference, which fails the test below and leaves OfflineTime as loaded; the
    // saturating subtraction keeps an extreme EndTime from overflowing.
    const int64_t seconds = engine::sat::Sub(engine::Clock::Now().Ticks(), data.EndTime) / engine::kTicksPerSecond;
    if (seconds >= 1) data.OfflineTime = seconds;
  }
  // Tables added to the design data after the record was made join the record locked and clean.
  if (auto* decorations = TableManager::GetTable<DecorationTbl>())
    data.RestaurantData.EnsureTableCount(decorations->GetMaxTalbeIndex());
}

void DataManager::SavePlayerData() {
  if (!_playerData) {
    engine::Log::Error("SavePlayerData before the player record exists");
    return;
  }
  // Stamped before the record becomes text, since AfterLoad measures the time away from the stored
  // value.
  _playerData->EndTime = engine::Clock::Now().Ticks();
  _lastSaved = encrypt(PlayerDataToText(*_playerData));
  Store().SetString(kPlayerKey, _lastSaved);
  Store().Flush();
  _savedSinceBackup = true;
}

void DataManager::LoadPublicData() {
  const std::string stored = Store().GetString(kPublicKey);
  _publicData = std::make_unique<::PublicData>();
  if (!stored.empty()) {
    auto plain = decrypt(stored);
    if (!plain || !engine::ParseRecord(*plain, *_publicData))
      engine::Log::Error("共享存档无法读取，使用新的共享存档");
  }
  SavePublicData();
}

void DataManager::SavePublicData() {
  if (!_publicData) return;
  Store().SetString(kPublicKey, encrypt(engine::ToJsonText(*_publicData)));
}

// Update counts this down without a floor: from the default 3, frames of 0.5 bring it to 0 after
// six and below 0 after that.
void DataManager::ResetADCDTime() { adCDTimes = static_cast<float>(Config::Get<int>("ADCD", 3)); }

int DataManager::Version() {
  // Asking for the key rather than its value lets a stored 0 count as a version.
  if (Store().HasKey(kVersionKey)) return Store().GetInt(kVersionKey);
  return SDKManager::GetVersion();
}

void DataManager::SetVersion(int version) { Store().SetInt(kVersionKey, version); }

void DataManager::SyncAdCount(int adCoin, int adCount) {
  if (!_playerData) return;
  _playerData->AdCoin = adCoin;
  _playerData->TotalADCount = adCount;
  SavePlayerData();
}

void DataManager::Update(float dt) {
  if (_playerData) _playerData->UpdateTime(dt);
  if (_publicData) _publicData->UpdateTime(dt);
  adCDTimes -= dt;

  _sinceBackup += dt;
  // The timer restarts only when a copy is made. After 75 seconds without a save, the next save is
  // copied at the following Update, and the copy after that waits at least 60 more.
  if (_savedSinceBackup && _sinceBackup >= kBackupEvery && !_lastSaved.empty()) {
    Store().SetString(kPlayerBackupKey, _lastSaved);
    Store().Flush();
    _savedSinceBackup = false;
    _sinceBackup = 0;
  }
  Store().Idle();
}
