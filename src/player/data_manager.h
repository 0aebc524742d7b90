#pragma once
// Owner of the player record and the shared record: loads or creates them, saves the player record
// (JSON, save cipher, preference store, flush) once at the end of each frame in which it changed,
// and runs the advert cool-down.
//
// The record objects live as long as the owner: a reload fills the same objects, so a component
// that keeps PlayerData() across a reload reads the reloaded record.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/services.h"
#include "engine/clock.h"
#include "engine/crypto.h"
#include "engine/engine.h"
#include "engine/prefs_store.h"
#include "engine/singleton.h"
#include "player/player_data.h"
#include "player/public_data.h"

class DataManager : public engine::SingletonBehaviour<DataManager> {
 public:
  // Preference keys.
  static constexpr const char* kPlayerKey = "Player_KEPA";
  static constexpr const char* kPublicKey = "Public_KEPA";
  static constexpr const char* kVersionKey = "Version_KEPA";
  // The last copy of the player record known to load, kept for recovery in the backup store (a
  // second file, so that damage to the main one cannot take both).
  static constexpr const char* kPlayerBackupKey = "Player_KEPA_lastgood";
  // Prefix of the keys under which unreadable stored records are set aside.
  static constexpr const char* kUnreadablePrefix = "Player_KEPA_unreadable_";

  DataManager();
  ~DataManager() override;

  // The records below the owner ask for their saves through the save port. Inside a frame this
  // marks the record changed and the write happens once at the end of that frame, before it is
  // drawn; between frames (a tap, typing) at the end of the next frame, with whatever that frame
  // changes; before the first frame (start-up) and while a frame polls its answers, at once.
  void RequestSave();
  // As RequestSave, except that between frames the record is written at once.
  void RequestSaveNow();
  // A change is waiting for the end of the frame.
  bool SavePending() const { return _savePending; }

  // Builds the save cipher and (re)loads both records from the store.
  void Init();
  void LoadPlayerData();
  void LoadPublicData();
  // Writes now. Game code asks through SaveRequest::Request() instead; this is for the few places
  // that need the write done before they go on (start-up, tests of the store). False when the
  // record could not be enciphered or stored: the stored copy is then left as it was (never
  // replaced by an empty text) and the first such failure is logged.
  bool SavePlayerData();
  // Written, not flushed (the next player save commits it); false as for SavePlayerData.
  bool SavePublicData();

  // Told around every write of the player record, with the text as it is stored: the headless
  // player's save trace (crash trials) records where a kill lands. Not owned; none by default.
  class SaveWatcher {
   public:
    virtual ~SaveWatcher() = default;
    virtual void Writing(std::string_view stored) = 0;
    virtual void Written(std::string_view stored, bool ok) = 0;
  };
  static void SetSaveWatcher(SaveWatcher* watcher) { s_saveWatcher = watcher; }

  // The save cipher: Base64 of AES-256-ECB under the 32-digit save key; empty when the key is
  // unusable (saves refuse to store that).
  std::string encrypt(std::string_view toEncrypt) const;
  // Nothing when the text is not Base64 or does not decipher.
  std::optional<std::string> decrypt(std::string_view toDecrypt) const;

  ::PlayerData* PlayerData() { return _playerData.get(); }
  ::PublicData* PublicData() { return _publicData.get(); }

  float ADCDTimes() const { return adCDTimes; }
  void SetADCDTimes(float seconds) { adCDTimes = seconds; }
  void ResetADCDTime();

  int Version();
  void SetVersion(int version);

  // Applies the game server's advert counters after a withdrawal, and asks for a save.
  void SyncAdCount(int adCoin, int adCount);

  // The record as stored JSON text, before enciphering. The one serialisation of the save path.
  static std::string PlayerDataToText(const ::PlayerData& data);
  // Reads a deciphered record; nothing (with the reason logged) when it does not parse.
  static std::optional<::PlayerData> PlayerDataFromText(std::string_view text);

  // For the save commands, which work on the store without starting the game. The record the next
  // load would use (the stored one, else its last good copy) as stored and as read; nothing when
  // neither loads. Only reads: nothing is set aside, refreshed or written.
  struct StoredPlayer {
    std::string text;
    ::PlayerData data;
  };
  std::optional<StoredPlayer> PeekStoredPlayer() const;
  // Replaces the stored record by `stored` (enciphered, already read through) and makes it the
  // last good copy; false when it could not be stored (the stored record is then as it was).
  bool StoreImportedPlayer(const std::string& stored);
  // When the newest backup of the record was taken (player/save_backups.h); nothing without one.
  std::optional<engine::DateTime> LastBackupTime() const;
  // When the backup was taken that the latest load restored, because neither the store nor its
  // last good copy held a record that loads; nothing when the load found one there.
  std::optional<engine::DateTime> RestoredBackupTime() const { return _restoredFrom; }

 protected:
  // Joins the engine's end-of-frame phase, where the pending save is written.
  void Awake() override;
  // Advert cool-down, online time, the recovery copy, and the store's per-frame housekeeping (which
  // never checkpoints: the store does that on its own thread).
  void Update(float dt) override;
  // A change still pending is written before the owner goes.
  void OnDestroy() override;

 private:
  void GetRijndaelManaged();
  std::optional<std::string> Encipher(std::string_view plain) const;
  // Logs why a record does not load, unless `why` is given to take the reason.
  std::optional<::PlayerData> Decode(const std::string& stored, std::string* why = nullptr) const;
  // The stored record when it can be used (or its last good copy, when that was saved later);
  // otherwise it is set aside and the last good copy is tried, then the backups. Nothing when a
  // new record must start.
  std::optional<::PlayerData> ReadStoredPlayer();
  std::optional<::PlayerData> NewerThanLastGood(const std::string& stored, ::PlayerData loaded,
                                                const engine::PrefsText& lastGood);
  // The newest backup that passes an import's checks; nothing when none does.
  std::optional<::PlayerData> RestoreFromBackups();
  std::optional<::PlayerData> FromBackupsOrNew();
  void AfterLoad(::PlayerData& data);
  void SaveFailed(std::string_view why);
  void EndOfFrame();
  void LeaveEngine();

  float adCDTimes = 0;
  std::unique_ptr<::PlayerData> _playerData;
  std::unique_ptr<::PublicData> _publicData;
  std::string _encryptKey;
  std::unique_ptr<engine::TextCipher> _rijndaelManaged;
  // Refreshing the recovery copy: the latest stored text and the game time since the last refresh.
  std::string _lastSaved;
  bool _savedSinceBackup = false;
  float _sinceBackup = 0;
  // The first save after a load also writes the recovery copy.
  bool _lastGoodDue = false;
  // What the latest load found in the backups folder.
  std::optional<engine::DateTime> _restoredFrom;
  bool _noUsableBackup = false;
  // The record changed in this frame and is written at its end.
  bool _savePending = false;
  engine::Engine* _engine = nullptr;  // whose end-of-frame phase writes the record
  engine::Engine::EndOfFrameId _endOfFrame = 0;
  // A save failed and was logged; the next failures stay quiet until a save succeeds again.
  bool _saveFailing = false;
  // LastBackupTime, looked up once per load.
  mutable std::optional<engine::DateTime> _lastBackup;
  mutable bool _lastBackupKnown = false;
  inline static SaveWatcher* s_saveWatcher = nullptr;

  // The owner as the records' save port (a member, so the component keeps a single base).
  class SavePort final : public SaveRequest {
   public:
    explicit SavePort(DataManager& owner) : _owner(owner) {}
    void RequestSave() override { _owner.RequestSave(); }
    void RequestSaveNow() override { _owner.RequestSaveNow(); }

   private:
    DataManager& _owner;
  };
  SavePort _savePort{*this};
};
