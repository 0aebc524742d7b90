// The player record against damaged, odd and read-only stores, on real files: the main store and
// the last good copy beside it. Whatever one file suffers, the record (or its last good copy)
// comes back, and the game saves again.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "player/data_manager.h"
#include "core/tables/table_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/prefs_store.h"
#include "engine/settings.h"
#include "support/temp_dir.h"
#include "support/without_write_access.h"

namespace {

namespace fs = std::filesystem;

class Recovery : public ::testing::Test {
 protected:
  void SetUp() override {
    home = dir;
    TableManager::Init();
  }
  void TearDown() override {
    CloseGame();
    engine::Settings::Set("save_key", saveKey);
    engine::Clock::UseSystem();
  }

  // The game's two files, in `home` (the test's folder unless a test moves it).
  std::string MainFile() const { return (home / "prefs.db").string(); }
  std::string BackupFile() const { return (home / "prefs-lastgood.db").string(); }

  // A start of the game on the two files, as the session makes it.
  PlayerData& OpenGame() {
    store = std::make_unique<engine::SqlitePrefsStore>(MainFile());
    backup = std::make_unique<engine::SqlitePrefsStore>(BackupFile());
    engine::PrefsStore::SetCurrent(store.get());
    engine::PrefsStore::SetBackup(backup.get());
    game = std::make_unique<engine::Engine>();
    data = game->CreateNode("Services")->AddComponent<DataManager>();
    data->Init();
    return *data->PlayerData();
  }
  void CloseGame() {
    game.reset();
    data = nullptr;
    engine::PrefsStore::SetBackup(nullptr);
    engine::PrefsStore::SetCurrent(nullptr);
    backup.reset();
    store.reset();
  }

  // Two starts of play: the last good copy holds Gold 777, the main store Gold 778.
  void PlayTwice() {
    OpenGame().Gold = 777;
    ASSERT_TRUE(data->SavePlayerData());
    CloseGame();
    PlayerData& p = OpenGame();
    ASSERT_EQ(p.Gold, 777);
    p.Gold = 778;
    ASSERT_TRUE(data->SavePlayerData());
    CloseGame();
  }

  static void RawExec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
  }

  test_support::TempDir dir{"recovery"};
  fs::path home;
  const std::string saveKey = engine::Settings::Get("save_key");
  std::unique_ptr<engine::SqlitePrefsStore> store;
  std::unique_ptr<engine::SqlitePrefsStore> backup;
  std::unique_ptr<engine::Engine> game;
  DataManager* data = nullptr;
};

// Every cut of either file at many lengths, and every one of its pages zeroed.
TEST_F(Recovery, DamageToOneFileNeverTakesBothCopies) {
  PlayTwice();
  const fs::path keepMain = dir / "main.pristine", keepBackup = dir / "backup.pristine";
  fs::copy_file(MainFile(), keepMain);
  fs::copy_file(BackupFile(), keepBackup);

  struct Damage {
    std::string name;
    bool toMain;
    std::function<void(const std::string&)> apply;
  };
  std::vector<Damage> damages;
  for (const bool toMain : {true, false}) {
    const auto size = fs::file_size(toMain ? keepMain : keepBackup);
    const std::string which = toMain ? "main " : "last good ";
    std::vector<uintmax_t> cuts = {0, 1, 99, 100, 511, size - 1};
    for (uintmax_t at = 512; at < size; at += 1024) cuts.push_back(at);
    for (uintmax_t at = 4096; at < size; at += 4096) cuts.insert(cuts.end(), {at - 1, at, at + 1});
    for (const uintmax_t at : cuts)
      damages.push_back({which + "cut at " + std::to_string(at), toMain,
                         [at](const std::string& file) { fs::resize_file(file, at); }});
    for (uintmax_t page = 0; page * 4096 < size; ++page)
      damages.push_back({which + "page " + std::to_string(page) + " zeroed", toMain, [page](const std::string& file) {
                           std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
                           f.seekp(static_cast<std::streamoff>(page * 4096));
                           const std::string zeros(4096, '\0');
                           f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
                         }});
  }
  ASSERT_GT(damages.size(), 30u);

  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path() != keepMain && e.path() != keepBackup) fs::remove(e.path());
    fs::copy_file(keepMain, MainFile());
    fs::copy_file(keepBackup, BackupFile());
    damage.apply(damage.toMain ? MainFile() : BackupFile());

    engine::LogCapture log;
    PlayerData& p = OpenGame();
    EXPECT_FALSE(p.IsNewPlayer);
    if (damage.toMain) {
      EXPECT_TRUE(p.Gold == 777 || p.Gold == 778) << p.Gold;
    } else {
      EXPECT_EQ(p.Gold, 778);
    }
    // And the game saves again, on either copy.
    p.Gold = 779;
    EXPECT_TRUE(data->SavePlayerData());
    CloseGame();
    EXPECT_EQ(OpenGame().Gold, 779);
    CloseGame();
  }
}

struct StoredForm {
  const char* name;
  const char* sql;     // turns the stored record into this form
  bool keptAside;      // the odd value is kept under an unreadable key
  bool firstStartish;  // with no last good copy, this looks like a first start (no error)
};

class OddStoredRecord : public Recovery, public ::testing::WithParamInterface<StoredForm> {};

TEST_P(OddStoredRecord, WithALastGoodCopyIsUnreadableAndTheCopyLoads) {
  PlayTwice();
  RawExec(MainFile(), GetParam().sql);
  engine::LogCapture log;
  PlayerData& p = OpenGame();
  EXPECT_FALSE(p.IsNewPlayer);
  EXPECT_EQ(p.Gold, 777);
  EXPECT_TRUE(log.Contains("玩家存档损坏", engine::LogLevel::Error));
  EXPECT_EQ(log.Contains(DataManager::kUnreadablePrefix, engine::LogLevel::Error), GetParam().keptAside);
  // The restored record is the one saved from now on.
  CloseGame();
  EXPECT_EQ(OpenGame().Gold, 777);
}

TEST_P(OddStoredRecord, WithoutALastGoodCopyANewRecordStarts) {
  PlayTwice();
  fs::remove(BackupFile());
  RawExec(MainFile(), GetParam().sql);
  RawExec(MainFile(), std::string("DELETE FROM prefs WHERE key = '") + DataManager::kPlayerBackupKey + "'");
  engine::LogCapture log;
  PlayerData& p = OpenGame();
  EXPECT_TRUE(p.IsNewPlayer);
  EXPECT_EQ(log.Contains("没有可用的存档备份", engine::LogLevel::Error), !GetParam().firstStartish);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, OddStoredRecord,
    ::testing::Values(
        StoredForm{"EmptyText", "UPDATE prefs SET value = '' WHERE key = 'Player_KEPA'", false, true},
        StoredForm{"NoRow", "DELETE FROM prefs WHERE key = 'Player_KEPA'", false, true},
        StoredForm{"Integer", "UPDATE prefs SET value = 8131 WHERE key = 'Player_KEPA'", true, false},
        StoredForm{"Real", "UPDATE prefs SET value = 2.5 WHERE key = 'Player_KEPA'", true, false},
        StoredForm{"Blob", "UPDATE prefs SET value = CAST(value AS BLOB) WHERE key = 'Player_KEPA'", true, false},
        StoredForm{"Null", "UPDATE prefs SET value = NULL WHERE key = 'Player_KEPA'", false, false},
        StoredForm{"NotBase64", "UPDATE prefs SET value = '%%%' WHERE key = 'Player_KEPA'", true, false}),
    [](const auto& p) { return std::string(p.param.name); });

// A new player's progress has a last good copy from the first save on, not from the first
// minute's refresh: a main file lost in the first minute takes nothing.
TEST_F(Recovery, ANewPlayerHasALastGoodCopyFromTheFirstSave) {
  PlayerData& p = OpenGame();
  ASSERT_TRUE(p.IsNewPlayer);
  const std::string id = p.Id;
  EXPECT_EQ(backup->GetString(DataManager::kPlayerBackupKey), store->GetString(DataManager::kPlayerKey));
  CloseGame();
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(MainFile() + suffix);
  PlayerData& again = OpenGame();
  EXPECT_FALSE(again.IsNewPlayer);
  EXPECT_EQ(again.Id, id);
}

// Builds before the second file kept the last good copy in the main store.
TEST_F(Recovery, ALastGoodCopyInTheMainStoreFromAnOlderBuildStillServesAndMovesOver) {
  PlayTwice();
  RawExec(MainFile(), std::string("INSERT INTO prefs (key, value) VALUES ('") + DataManager::kPlayerBackupKey +
                          "', (SELECT value FROM prefs WHERE key = 'Player_KEPA'))");
  fs::remove(BackupFile());
  RawExec(MainFile(), "UPDATE prefs SET value = '' WHERE key = 'Player_KEPA'");
  EXPECT_EQ(OpenGame().Gold, 778);
  EXPECT_FALSE(store->HasKey(DataManager::kPlayerBackupKey));
  EXPECT_TRUE(backup->LookupString(DataManager::kPlayerBackupKey).Found());
}

// A save key that cannot encipher: the save is refused (said once) and the stored record stays.
class UnusableSaveKey : public Recovery, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnusableSaveKey, NeverReplacesTheStoredRecord) {
  PlayTwice();
  engine::Settings::Set("save_key", GetParam());
  {
    engine::LogCapture log;
    OpenGame();
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(data->SavePlayerData());
    EXPECT_FALSE(data->SavePublicData());
    game->Tick(61.0f);  // the last good copy's refresh has nothing to copy
    int refused = 0;
    for (const auto& line : engine::Log::Captured())
      if (line.text.find("存档未保存") != std::string::npos) ++refused;
    EXPECT_EQ(refused, 1);
    CloseGame();
  }
  engine::Settings::Set("save_key", saveKey);
  PlayerData& p = OpenGame();
  EXPECT_FALSE(p.IsNewPlayer);
  EXPECT_EQ(p.Gold, 778);
}

INSTANTIATE_TEST_SUITE_P(Keys, UnusableSaveKey,
                         ::testing::Values("", "123", "8131144626809448715053715254203",
                                           "813114462680944871505371525420351"));

TEST_F(Recovery, AReadOnlyStoreIsPlayedNotReplacedByANewRecord) {
  PlayTwice();
  WithoutWriteAccess(dir, [&] {
    engine::LogCapture log;
    PlayerData& p = OpenGame();
    EXPECT_FALSE(p.IsNewPlayer);
    EXPECT_EQ(p.Gold, 778);
    p.Gold = 900;
    EXPECT_TRUE(data->SavePlayerData());
    EXPECT_TRUE(data->SavePlayerData());
    EXPECT_FALSE(log.Contains("moved aside"));
    // Once for each of the two files, not once per save.
    int said = 0;
    for (const auto& line : engine::Log::Captured())
      if (line.text.find("can only be read") != std::string::npos) ++said;
    EXPECT_EQ(said, 2);
    CloseGame();
  });
  EXPECT_EQ(OpenGame().Gold, 778);
}

// A store's files as they are, copied (a kill leaves them so: every commit is in the files the
// moment it returns).
void CopyStoreFiles(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const char* name : {"prefs.db", "prefs.db-wal", "prefs.db-shm", "prefs-lastgood.db", "prefs-lastgood.db-wal",
                           "prefs-lastgood.db-shm"})
    if (fs::exists(from / name)) fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing);
}

// The save count of the record under `key` in the store file `db`, read through a copy of its
// files so that they stay as they are; nothing when they hold no record that loads.
std::optional<int64_t> CountIn(const fs::path& db, const char* key, const DataManager& cipher) {
  const fs::path scratch = db.parent_path() / "scratch";
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  for (const char* suffix : {"", "-wal", "-shm"})
    if (fs::exists(db.string() + suffix))
      fs::copy_file(db.string() + suffix, scratch / (db.filename().string() + suffix));
  std::optional<int64_t> count;
  sqlite3* handle = nullptr;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_open((scratch / db.filename()).c_str(), &handle) == SQLITE_OK &&
      sqlite3_prepare_v2(handle, "SELECT value FROM prefs WHERE key = ?1", -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_TEXT) {
      const std::string text(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                             static_cast<size_t>(sqlite3_column_bytes(st, 0)));
      if (auto plain = cipher.decrypt(text))
        if (auto record = DataManager::PlayerDataFromText(*plain)) count = record->SaveCount;
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(handle);
  fs::remove_all(scratch);
  return count;
}

int LinesWith(const std::string& fragment) {
  int n = 0;
  for (const auto& line : engine::Log::Captured())
    if (line.text.find(fragment) != std::string::npos) ++n;
  return n;
}

constexpr const char* kRolledBack = "玩家存档比上一次完好的存档旧";

// A busy game killed at ten moments of two runs, its store's write-ahead log then deleted, cut in
// half or hit by one flipped bit: whatever the store lost, the start plays the newer of the store
// and the last good copy, never anything older than the copy, and the copy never moves back. The
// device clock is set back an hour between the runs: the moment of a save cannot tell the copies
// of the second run from the first run's, only the save count can.
TEST_F(Recovery, ALostOrDamagedLogNeverTakesTheRecordBehindItsLastGoodCopy) {
  engine::Clock::Set(*engine::DateTime::FromParts(2026, 12, 24, 10));
  // Checkpoints only where a kill point asks for one: what the store's main file holds is then
  // known at every kill.
  constexpr int64_t kNever = int64_t{1} << 40;
  struct Kill {
    std::string name;
    fs::path files;
    int64_t lastGood;  // the last good copy's save count at the kill
  };
  std::vector<Kill> kills;
  const auto lastGoodCount = [&] {
    const auto plain = data->decrypt(backup->GetString(DataManager::kPlayerBackupKey));
    const auto record = plain ? DataManager::PlayerDataFromText(*plain) : std::nullopt;
    return record ? record->SaveCount : -1;
  };
  const auto kill = [&](const std::string& name) {
    store->WaitForCheckpoints();
    const fs::path files = dir / ("kill-" + std::to_string(kills.size()));
    CopyStoreFiles(dir, files);
    ASSERT_GT(fs::file_size(files / "prefs.db-wal"), 0u) << name << ": no log to lose";
    kills.push_back({name, files, lastGoodCount()});
  };
  // A change and its save every second of play, as a busy floor makes them.
  const auto play = [&](int seconds) {
    for (int i = 0; i < seconds; ++i) {
      data->PlayerData()->Gold += 1;
      data->RequestSave();
      game->Tick(1.0f);
    }
  };
  const auto checkpoint = [&] {
    store->SetCheckpointBytes(1);
    play(1);
    store->WaitForCheckpoints();
    store->SetCheckpointBytes(kNever);
  };

  OpenGame();
  store->SetCheckpointBytes(kNever);
  kill("a new player's first save");
  play(10);
  kill("ten seconds in");
  play(48);
  kill("a second before the first minute's copy");
  play(3);
  kill("a second after it");
  play(8);
  checkpoint();
  kill("after a checkpoint");
  play(52);
  kill("after the second minute's copy");
  CloseGame();
  engine::Clock::Set(*engine::DateTime::FromParts(2026, 12, 24, 9));
  OpenGame();
  store->SetCheckpointBytes(kNever);
  kill("the first save of the next run");
  play(30);
  kill("thirty seconds into it");
  play(32);
  kill("after its first minute's copy");
  checkpoint();
  play(30);
  kill("thirty seconds after a checkpoint");
  CloseGame();
  ASSERT_EQ(kills.size(), 10u);

  struct Damage {
    const char* name;
    void (*apply)(const fs::path& wal);
  };
  const Damage damages[] = {
      {"deleted", [](const fs::path& wal) { fs::remove(wal); }},
      {"cut in half", [](const fs::path& wal) { fs::resize_file(wal, fs::file_size(wal) / 2); }},
      {"one bit flipped", [](const fs::path& wal) {
         std::fstream f(wal, std::ios::in | std::ios::out | std::ios::binary);
         const auto at = static_cast<std::streamoff>(fs::file_size(wal) / 2);
         f.seekg(at);
         const char c = static_cast<char>(f.get());
         f.seekp(at);
         f.put(static_cast<char>(c ^ 0x01));
       }},
  };
  int rolledBack = 0;
  for (const Kill& k : kills) {
    for (const Damage& damage : damages) {
      SCOPED_TRACE(k.name + ", the log " + damage.name);
      home = dir / "case";
      fs::remove_all(home);
      CopyStoreFiles(k.files, home);
      damage.apply(home / "prefs.db-wal");
      std::optional<int64_t> stored;  // what the store kept of its record
      {
        const DataManager cipher;  // off any game: it only deciphers
        stored = CountIn(home / "prefs.db", DataManager::kPlayerKey, cipher);
      }
      const int64_t newest = std::max(stored.value_or(0), k.lastGood);

      engine::LogCapture log;
      PlayerData& p = OpenGame();
      EXPECT_FALSE(p.IsNewPlayer);
      // The load's own save counts one more.
      EXPECT_GE(p.SaveCount - 1, k.lastGood) << "the start played a record older than the last good copy";
      EXPECT_EQ(p.SaveCount - 1, newest);
      const bool behind = stored && *stored < k.lastGood;
      EXPECT_EQ(LinesWith(kRolledBack), behind ? 1 : 0);
      rolledBack += behind ? 1 : 0;
      EXPECT_GE(lastGoodCount(), k.lastGood) << "the last good copy moved back";
      const int64_t loaded = p.SaveCount;
      CloseGame();

      // Said once: the next start finds both copies in step.
      engine::Log::ClearCaptured();
      EXPECT_EQ(OpenGame().SaveCount - 1, loaded);
      EXPECT_GE(lastGoodCount(), loaded);
      EXPECT_EQ(LinesWith(kRolledBack), 0);
      CloseGame();
    }
  }
  home = dir;
  // The kills after a minute's copy and before the next checkpoint roll the store back when the
  // log is deleted; the rest keep it ahead.
  EXPECT_GE(rolledBack, 2);
}

}  // namespace
