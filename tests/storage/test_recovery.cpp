// The player record against damaged, odd and read-only stores, on real files: the main store and
// the last good copy beside it. Whatever one file suffers, the record (or its last good copy)
// comes back, and the game saves again.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "player/data_manager.h"
#include "core/tables/table_manager.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/prefs_store.h"
#include "engine/settings.h"

namespace {

namespace fs = std::filesystem;

class Recovery : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("dumpling-recovery-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    TableManager::Init();
  }
  void TearDown() override {
    CloseGame();
    engine::Settings::Set("save_key", saveKey);
    fs::remove_all(dir);
  }

  std::string MainFile() const { return (dir / "prefs.db").string(); }
  std::string BackupFile() const { return (dir / "prefs-lastgood.db").string(); }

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

  fs::path dir;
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

// Runs `body` in a child that cannot write `dir` (as nobody when we are root, since root writes
// anywhere); the child's own assertions decide its exit code.
void WithoutWriteAccess(const fs::path& readOnlyDir, const std::function<void()>& body) {
  ASSERT_EQ(::chmod(readOnlyDir.c_str(), 0555), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    body();
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ::chmod(readOnlyDir.c_str(), 0755);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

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

}  // namespace
