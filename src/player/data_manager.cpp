#include "player/data_manager.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "core/services.h"
#include "core/tables/config.h"
#include "core/tables/table_manager.h"
#include "engine/log.h"
#include "engine/prefs_store.h"
#include "engine/saturating.h"
#include "engine/settings.h"
#include "management/manage_tables.h"
#include "player/save_backups.h"
#include "player/save_file.h"

namespace {

// Game seconds between refreshes of the recovery copy of the player record.
constexpr float kBackupEvery = 60.0f;

engine::PrefsStore& Store() { return engine::PrefsStore::Current(); }
engine::PrefsStore& Backup() { return engine::PrefsStore::Backup(); }

// Writes and commits one enciphered text. A commit that met a damaged file has set that file
// aside by then, so one more try lands in the new file.
bool WriteText(engine::PrefsStore& store, std::string_view key, const std::string& text) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    store.SetString(key, text);
    if (store.Flush()) return true;
  }
  return false;
}

// The recovery copy. Builds before the backup store had its own file kept it in the main store.
engine::PrefsText ReadBackup() {
  engine::PrefsText copy = Backup().LookupString(DataManager::kPlayerBackupKey);
  if (copy.status == engine::PrefsStatus::Missing && &Backup() != &Store())
    copy = Store().LookupString(DataManager::kPlayerBackupKey);
  return copy;
}

// A record that just loaded becomes the recovery copy; a copy an older build left in the main
// store goes once the backup store holds its own.
void KeepAsLastGood(const std::string& stored) {
  const engine::PrefsText own = Backup().LookupString(DataManager::kPlayerBackupKey);
  if (own.Found() && own.value == stored) return;
  if (WriteText(Backup(), DataManager::kPlayerBackupKey, stored) && &Backup() != &Store() &&
      Store().HasKey(DataManager::kPlayerBackupKey))
    Store().DeleteKey(DataManager::kPlayerBackupKey);
}

// Once a day, from a record that has just loaded (never from one found unreadable).
void TakeDailyBackup(const std::string& stored, const ::PlayerData& loaded) {
  if (!SaveBackups::Installed().empty()) SaveBackups(SaveBackups::Installed()).TakeDaily(stored, loaded.Id);
}

std::string AsideKey() { return DataManager::kUnreadablePrefix + std::to_string(engine::Clock::Now().Ticks()); }

// Whether `a` was saved after `b`, two copies of one player's record. A record from before the
// save count (0) says only when it was saved: then the moment of the save decides.
bool SavedAfter(const ::PlayerData& a, const ::PlayerData& b) {
  if (a.SaveCount > 0 && b.SaveCount > 0) return a.SaveCount > b.SaveCount;
  return a.EndTime > b.EndTime;
}

std::string Saved(const ::PlayerData& data) {
  return engine::FormatDateTime(engine::DateTime::FromTicks(data.EndTime)) + "，第 " + std::to_string(data.SaveCount) +
         " 次保存";
}

}  // namespace

DataManager::DataManager() {
  GetRijndaelManaged();
  if (Instance() == this) SaveRequest::Install(&_savePort);
}

DataManager::~DataManager() {
  LeaveEngine();
  if (SaveRequest::Current() == &_savePort) SaveRequest::Install(nullptr);
}

void DataManager::Awake() {
  LeaveEngine();
  _engine = engine::Engine::Current();
  if (_engine != nullptr) _endOfFrame = _engine->AddEndOfFrame([this] { EndOfFrame(); });
}

void DataManager::OnDestroy() {
  if (_savePending && _playerData) SavePlayerData();
  LeaveEngine();
}

void DataManager::LeaveEngine() {
  // OnDestroy runs before the engine frees an awoken component, so _engine is alive here.
  if (_engine != nullptr) _engine->RemoveEndOfFrame(_endOfFrame);
  _engine = nullptr;
  _endOfFrame = 0;
}

void DataManager::RequestSave() {
  // Many changes of one frame (a meal pays, counts a customer and a task, levels up) cost one write,
  // and so does a tap between frames (a pickup) with the frame after it.
  if (_engine != nullptr && (_engine->InFrame() || _engine->BetweenFrames())) {
    _savePending = true;
    return;
  }
  SavePlayerData();
}

void DataManager::RequestSaveNow() {
  if (_engine != nullptr && _engine->InFrame()) {
    _savePending = true;
    return;
  }
  SavePlayerData();
}

void DataManager::EndOfFrame() {
  if (!_savePending) return;
  // A write that fails is logged by SavePlayerData and tried again with the next change.
  SavePlayerData();
}

void DataManager::GetRijndaelManaged() {
  _encryptKey = engine::Settings::Get("save_key");
  _rijndaelManaged = std::make_unique<engine::TextCipher>(_encryptKey);
  if (!_rijndaelManaged->Valid()) engine::Log::Error("save cipher: the save_key setting must be 32 characters");
}

void DataManager::Init() {
  GetRijndaelManaged();
  LoadPlayerData();
  LoadPublicData();
}

std::optional<std::string> DataManager::Encipher(std::string_view plain) const { return _rijndaelManaged->Encipher(plain); }

std::string DataManager::encrypt(std::string_view toEncrypt) const { return Encipher(toEncrypt).value_or(""); }

std::optional<std::string> DataManager::decrypt(std::string_view toDecrypt) const {
  std::optional<std::string> plain = _rijndaelManaged->Decipher(toDecrypt);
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

std::optional<::PlayerData> DataManager::Decode(const std::string& stored, std::string* why) const {
  auto plain = decrypt(stored);
  if (!plain) {
    if (why != nullptr) *why = "无法解密";
    else engine::Log::Error("玩家存档无法解密");
    return std::nullopt;
  }
  if (why == nullptr) return PlayerDataFromText(*plain);
  ::PlayerData data;
  std::string error;
  if (!engine::ParseRecord(*plain, data, &error)) {
    *why = "无法解析: " + error;
    return std::nullopt;
  }
  return data;
}

std::optional<::PlayerData> DataManager::NewerThanLastGood(const std::string& stored, ::PlayerData loaded,
                                                           const engine::PrefsText& lastGood) {
  const std::string* kept = &stored;
  if (lastGood.Found() && !lastGood.value.empty() && lastGood.value != stored) {
    std::string why;
    std::optional<::PlayerData> copy = Decode(lastGood.value, &why);
    if (!copy) {
      engine::Log::Warn("上一次完好的存档无法读取（" + why + "），以玩家存档替换");
    } else if (copy->Id != loaded.Id) {
      // Saves of two players do not compare; the stored record is the one being played.
      engine::Log::Warn("上一次完好的存档是另一位玩家的（玩家 " + copy->Id + "），以玩家存档替换");
    } else if (SavedAfter(*copy, loaded)) {
      // The store lost its latest commits (its log was lost or damaged): the copy holds more of
      // the player's progress, and the store must not drag it back.
      engine::Log::Error("玩家存档比上一次完好的存档旧（" + Saved(loaded) + "；上一次完好的存档 " + Saved(*copy) +
                         "），使用上一次完好的存档");
      loaded = std::move(*copy);
      kept = &lastGood.value;
    }
  }
  KeepAsLastGood(*kept);
  TakeDailyBackup(*kept, loaded);
  return loaded;
}

std::optional<::PlayerData> DataManager::RestoreFromBackups() {
  if (SaveBackups::Installed().empty()) return std::nullopt;
  std::vector<std::string> unreadable;
  const std::vector<SaveBackups::Entry> entries = SaveBackups(SaveBackups::Installed()).List(&unreadable);
  for (const std::string& name : unreadable) engine::Log::Error("存档备份无法读取: " + name);
  // Newest first; each one is checked as an import checks a save file.
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    const std::string name = std::filesystem::path(entry->path).filename().string();
    const SaveFileRead read = ReadSaveFile(entry->path);
    std::string why = read.why;
    std::optional<::PlayerData> data;
    if (read.Ok()) data = Decode(read.file.record, &why);
    if (data && data->Id != read.file.player) {
      why = "备份注明玩家 " + read.file.player + "，存档却是玩家 " + data->Id;
      data.reset();
    }
    if (!data) {
      engine::Log::Error("存档备份无法使用: " + name + " (" + why + ")");
      continue;
    }
    engine::Log::Error("玩家存档与上一次完好的存档都无法使用，已从存档备份恢复: " + name + "（玩家 " + data->Id +
                       "，备份于 " + engine::FormatDateTime(read.file.time) + "）");
    _restoredFrom = read.file.time;
    KeepAsLastGood(read.file.record);
    TakeDailyBackup(read.file.record, *data);
    return data;
  }
  if (!entries.empty() || !unreadable.empty()) _noUsableBackup = true;
  return std::nullopt;
}

std::optional<::PlayerData> DataManager::ReadStoredPlayer() {
  const engine::PrefsText stored = Store().LookupString(kPlayerKey);
  const engine::PrefsText backup = ReadBackup();
  const bool haveBackup = backup.Found() && !backup.value.empty();

  std::string problem;  // why the stored record cannot be used
  switch (stored.status) {
    case engine::PrefsStatus::Found:
      if (stored.value.empty()) {
        if (!haveBackup) return FromBackupsOrNew();  // no record yet
        problem = "空白";
      } else if (auto loaded = Decode(stored.value)) {
        return NewerThanLastGood(stored.value, std::move(*loaded), backup);
      } else {
        problem = "无法读取";
      }
      break;
    case engine::PrefsStatus::Missing:
      if (!haveBackup) return FromBackupsOrNew();  // a first start, or both files lost
      problem = "缺失";
      break;
    case engine::PrefsStatus::WrongKind: problem = "不是文本"; break;
    case engine::PrefsStatus::Failed: problem = "存储读取失败"; break;
  }

  // Never overwrite the only copy of someone's progress: set it aside before anything else.
  std::string line = "玩家存档损坏（" + problem + "）";
  if (!stored.value.empty()) {
    const std::string aside = AsideKey();
    if (WriteText(Store(), aside, stored.value)) line += "，已另存为 " + aside;
    else line += "，无法另存";
  }
  engine::Log::Error(line);

  std::optional<::PlayerData> loaded;
  if (haveBackup && backup.value != stored.value) loaded = Decode(backup.value);
  if (loaded) {
    KeepAsLastGood(backup.value);
    TakeDailyBackup(backup.value, *loaded);
    engine::Log::Error("已从上一次完好的存档恢复");
    return loaded;
  }
  // A recovery copy that does not load either is kept too: a minute of play would replace it.
  if (haveBackup && WriteText(Backup(), AsideKey() + "_lastgood", backup.value))
    engine::Log::Error("存档备份也无法读取，已另存");
  if (auto restored = RestoreFromBackups()) return restored;
  engine::Log::Error("没有可用的存档备份，创建新存档");
  return std::nullopt;
}

std::optional<::PlayerData> DataManager::FromBackupsOrNew() {
  if (auto restored = RestoreFromBackups()) return restored;
  // Backups were there and none loads: say so. With none at all this is a first start.
  if (_noUsableBackup) engine::Log::Error("没有可用的存档备份，创建新存档");
  return std::nullopt;
}

std::optional<DataManager::StoredPlayer> DataManager::PeekStoredPlayer() const {
  std::optional<StoredPlayer> found;
  const engine::PrefsText stored = Store().LookupString(kPlayerKey);
  if (stored.Found() && !stored.value.empty())
    if (auto data = Decode(stored.value)) found = StoredPlayer{stored.value, std::move(*data)};
  const engine::PrefsText lastGood = ReadBackup();
  if (!lastGood.Found() || lastGood.value.empty() || (found && lastGood.value == found->text)) return found;
  // As the next load chooses: the copy when the stored record does not load or is older.
  std::string why;
  std::optional<::PlayerData> copy = found ? Decode(lastGood.value, &why) : Decode(lastGood.value);
  if (copy && (!found || (copy->Id == found->data.Id && SavedAfter(*copy, found->data))))
    found = StoredPlayer{lastGood.value, std::move(*copy)};
  return found;
}

bool DataManager::StoreImportedPlayer(const std::string& stored) {
  // It has been read through already: the copy recovery falls back on. Written first: a copy left
  // behind with more saves counted than the import's record would win the next start.
  const engine::PrefsText before = Backup().LookupString(kPlayerBackupKey);
  if (!WriteText(Backup(), kPlayerBackupKey, stored)) return false;
  if (WriteText(Store(), kPlayerKey, stored)) {
    if (&Backup() != &Store() && Store().HasKey(kPlayerBackupKey)) Store().DeleteKey(kPlayerBackupKey);
    return true;
  }
  // The import did not happen: the next start must find the copy as it was, too.
  if (before.Found()) {
    WriteText(Backup(), kPlayerBackupKey, before.value);
  } else {
    Backup().DeleteKey(kPlayerBackupKey);
    Backup().Flush();
  }
  return false;
}

std::optional<engine::DateTime> DataManager::LastBackupTime() const {
  // Backups are only taken at a load (an import runs while no game does), so one look per load
  // does; a look reads every backup through.
  if (!_lastBackupKnown) {
    _lastBackup = SaveBackups::Installed().empty() ? std::nullopt : SaveBackups(SaveBackups::Installed()).Latest();
    _lastBackupKnown = true;
  }
  return _lastBackup;
}

void DataManager::LoadPlayerData() {
  _lastBackupKnown = false;
  _restoredFrom.reset();
  _noUsableBackup = false;
  // Whatever this load finds, the first save that gets through becomes the last good copy: a new
  // player has one from the start, and a restored record at once.
  _lastGoodDue = true;
  std::optional<::PlayerData> loaded = ReadStoredPlayer();
  // Into the same object: the floor, the pages and the features keep this pointer.
  if (!_playerData) _playerData = std::make_unique<::PlayerData>();
  if (!loaded) {
    *_playerData = ::PlayerData::CreatePlayerData();
    _playerData->Init();
  } else {
    *_playerData = std::move(*loaded);
    AfterLoad(*_playerData);
  }
  _playerData->DailyRefresh();
  // At once, not at the end of a frame: a new or refreshed record must be in the store before the
  // first frame, and a reload replaces whatever change was still pending.
  SavePlayerData();
}

void DataManager::AfterLoad(::PlayerData& data) {
  data.IsNewPlayer = false;
  if (data.EndTime != 0) {
    const int64_t seconds = engine::sat::Sub(engine::Clock::Now().Ticks(), data.EndTime) / engine::kTicksPerSecond;
    if (seconds >= 1) data.OfflineTime = seconds;
  }
  // Tables added to the design data after the record was made join the record locked and clean.
  if (auto* decorations = TableManager::GetTable<DecorationTbl>())
    data.RestaurantData.EnsureTableCount(decorations->GetMaxTalbeIndex());
}

void DataManager::SaveFailed(std::string_view why) {
  if (std::exchange(_saveFailing, true)) return;
  engine::Log::Error(std::string("存档未保存（") + std::string(why) + "），已存的存档保持不变");
}

bool DataManager::SavePlayerData() {
  if (!_playerData) {
    engine::Log::Error("SavePlayerData before the player record exists");
    return false;
  }
  // Cleared before the attempt: a failed write is not retried every frame, only with the next change.
  _savePending = false;
  _playerData->EndTime = engine::Clock::Now().Ticks();
  _playerData->SaveCount = engine::sat::Add(std::max<int64_t>(_playerData->SaveCount, 0), 1);
  std::optional<std::string> text = Encipher(PlayerDataToText(*_playerData));
  if (!text) {
    SaveFailed("无法加密");
    return false;
  }
  if (s_saveWatcher) s_saveWatcher->Writing(*text);
  const bool stored = WriteText(Store(), kPlayerKey, *text);
  if (s_saveWatcher) s_saveWatcher->Written(*text, stored);
  if (!stored) {
    SaveFailed("无法写入");
    return false;
  }
  _lastSaved = std::move(*text);
  _savedSinceBackup = true;
  _saveFailing = false;
  // A failure here leaves it to the minute's refresh.
  if (_lastGoodDue && WriteText(Backup(), kPlayerBackupKey, _lastSaved)) {
    _lastGoodDue = false;
    _savedSinceBackup = false;
    _sinceBackup = 0;
  }
  return true;
}

void DataManager::LoadPublicData() {
  const std::string stored = Store().GetString(kPublicKey);
  if (!_publicData) _publicData = std::make_unique<::PublicData>();
  *_publicData = ::PublicData();
  if (!stored.empty()) {
    auto plain = decrypt(stored);
    if (!plain || !engine::ParseRecord(*plain, *_publicData)) {
      engine::Log::Error("共享存档无法读取，使用新的共享存档");
      *_publicData = ::PublicData();
    }
  }
  SavePublicData();
}

bool DataManager::SavePublicData() {
  if (!_publicData) return false;
  std::optional<std::string> text = Encipher(engine::ToJsonText(*_publicData));
  if (!text) {
    SaveFailed("无法加密");
    return false;
  }
  Store().SetString(kPublicKey, *text);
  return true;
}

void DataManager::ResetADCDTime() { adCDTimes = static_cast<float>(Config::Get<int>("ADCD", 3)); }

int DataManager::Version() {
  if (Store().HasKey(kVersionKey)) return Store().GetInt(kVersionKey);
  HostReports* host = HostReports::Current();
  return host != nullptr ? host->AppVersion() : 0;
}

void DataManager::SetVersion(int version) { Store().SetInt(kVersionKey, version); }

void DataManager::SyncAdCount(int adCoin, int adCount) {
  if (!_playerData) return;
  _playerData->AdCoin = adCoin;
  _playerData->TotalADCount = adCount;
  RequestSave();
}

void DataManager::Update(float dt) {
  if (_playerData) _playerData->UpdateTime(dt);
  if (_publicData) _publicData->UpdateTime(dt);
  adCDTimes -= dt;

  _sinceBackup += dt;
  if (_savedSinceBackup && _sinceBackup >= kBackupEvery && !_lastSaved.empty()) {
    // A failed refresh keeps the older copy; the next minute tries again.
    if (WriteText(Backup(), kPlayerBackupKey, _lastSaved)) _savedSinceBackup = false;
    _sinceBackup = 0;
  }
  Store().Idle();
  if (&Backup() != &Store()) Backup().Idle();
}
