// The daily backups of the player record, on real files with the settable clock: one a day from
// the record that loaded, the last seven days played kept, none ever from a record that did not load.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/tables/table_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/prefs_store.h"
#include "player/data_manager.h"
#include "player/save_backups.h"
#include "player/save_file.h"
#include "support/require.h"

namespace {

namespace fs = std::filesystem;

class Backups : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("dumpling-backups-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    SaveBackups::Install(Folder());
    TableManager::Init();
  }
  void TearDown() override {
    CloseGame();
    SaveBackups::Install({});
    engine::Clock::UseSystem();
    fs::remove_all(dir);
  }

  std::string Folder() const { return (dir / SaveBackups::kFolderName).string(); }

  // A start of the game on `day` (of December 2026) at 10:00, as the session makes it.
  PlayerData& OpenGame(int day) {
    engine::Clock::Set(*engine::DateTime::FromParts(2026, 12, day, 10));
    store = std::make_unique<engine::SqlitePrefsStore>((dir / "prefs.db").string());
    lastGood = std::make_unique<engine::SqlitePrefsStore>((dir / "prefs-lastgood.db").string());
    engine::PrefsStore::SetCurrent(store.get());
    engine::PrefsStore::SetBackup(lastGood.get());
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
    lastGood.reset();
    store.reset();
  }
  // A day's play: the record loads, and leaves with `gold`.
  void PlayDay(int day, int gold) {
    OpenGame(day).Gold = gold;
    Require(data->SavePlayerData(), "the record is not saved");
    CloseGame();
  }

  std::vector<std::string> DailyNames() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Folder())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string Daily(int day) {
    std::string name = "daily-2026-12-";
    if (day < 10) name += "0";
    name += std::to_string(day);
    name += ".dhsave";
    return name;
  }

  // The record a backup holds, read the way an import reads it.
  std::optional<PlayerData> BackupRecord(const std::string& name) {
    const SaveFileRead read = ReadSaveFile((fs::path(Folder()) / name).string());
    if (!read.Ok()) return std::nullopt;
    auto plain = data->decrypt(read.file.record);
    if (!plain) return std::nullopt;
    return DataManager::PlayerDataFromText(*plain);
  }

  fs::path dir;
  std::unique_ptr<engine::SqlitePrefsStore> store;
  std::unique_ptr<engine::SqlitePrefsStore> lastGood;
  std::unique_ptr<engine::Engine> game;
  DataManager* data = nullptr;
};

mode_t Mode(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST_F(Backups, OneADayFromTheLoadedRecordAndTheLastSevenDaysKept) {
  PlayDay(1, 100);  // a first start: a new record, nothing loaded, nothing to back up
  EXPECT_FALSE(fs::exists(Folder()));
  for (int day = 2; day <= 10; ++day) {
    SCOPED_TRACE(Numbered("day ", day));
    PlayDay(day, 100 + day);
    // A second start the same day takes none: the day's backup stays the morning's record.
    PlayDay(day, 1000 + day);
  }
  // Nine days backed up, the two oldest dropped.
  std::vector<std::string> expected;
  for (int day = 4; day <= 10; ++day) expected.push_back(Daily(day));
  EXPECT_EQ(DailyNames(), expected);

  OpenGame(11);  // the eleventh day's backup drops the fourth's
  for (int day = 5; day <= 11; ++day) {
    SCOPED_TRACE(Numbered("backup of day ", day));
    const auto record = BackupRecord(Daily(day));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->Gold, 1000 + day - 1) << "the record as it loaded that morning";
    EXPECT_EQ(record->Id, data->PlayerData()->Id);
  }
  EXPECT_EQ(data->LastBackupTime(), engine::DateTime::FromParts(2026, 12, 11, 10));
  EXPECT_EQ(Mode(Folder()), 0700u);
  for (const std::string& name : DailyNames()) EXPECT_EQ(Mode(fs::path(Folder()) / name), 0600u) << name;
  CloseGame();

  // A player away for weeks keeps the last seven days played, not the last seven of the calendar.
  PlayDay(30, 5);
  expected.erase(expected.begin(), expected.begin() + 2);
  expected.push_back(Daily(11));
  expected.push_back(Daily(30));
  ASSERT_EQ(expected.size(), 7u);
  EXPECT_EQ(DailyNames(), expected);
}

void RawExec(const fs::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// A record found unreadable at load is never what a backup keeps: with a last good copy the copy
// (which loads) is backed up, without one the newest backup is restored and backed up again.
class UnreadableAtLoad : public Backups, public ::testing::WithParamInterface<bool> {};

TEST_P(UnreadableAtLoad, IsNeverBackedUp) {
  const bool withLastGood = GetParam();
  PlayDay(1, 100);
  PlayDay(2, 777);  // loads: day 2's backup, and the last good copy, hold 100
  PlayDay(2, 778);
  const std::string garbage = "%%% not a record %%%";
  RawExec(dir / "prefs.db", "UPDATE prefs SET value = '" + garbage + "' WHERE key = 'Player_KEPA'");
  if (!withLastGood) fs::remove(dir / "prefs-lastgood.db");

  engine::LogCapture log;
  PlayerData& p = OpenGame(3);
  EXPECT_TRUE(log.Contains("玩家存档损坏", engine::LogLevel::Error));
  EXPECT_FALSE(p.IsNewPlayer);
  for (const std::string& name : DailyNames()) {
    SCOPED_TRACE(name);
    std::ifstream in(fs::path(Folder()) / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find(garbage), std::string::npos);
    EXPECT_TRUE(BackupRecord(name).has_value());
  }
  EXPECT_EQ(DailyNames(), (std::vector<std::string>{Daily(2), Daily(3)}));
  // The last good copy is the morning's second load; without it, day 2's backup.
  EXPECT_EQ(BackupRecord(Daily(3))->Gold, withLastGood ? 777 : 100);
}

INSTANTIATE_TEST_SUITE_P(LastGoodCopy, UnreadableAtLoad, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "WithALastGoodCopy" : "WithoutOne"; });

TEST_F(Backups, ABackupThatCannotBeWrittenIsSaidAndTheGamePlaysOn) {
  PlayDay(1, 100);
  std::ofstream(Folder()) << "a file where the folder should be";
  engine::LogCapture log;
  PlayerData& p = OpenGame(2);
  EXPECT_FALSE(p.IsNewPlayer);
  EXPECT_EQ(p.Gold, 100);
  EXPECT_TRUE(log.Contains("存档备份失败", engine::LogLevel::Error));
  EXPECT_FALSE(data->LastBackupTime().has_value());
  p.Gold = 101;
  EXPECT_TRUE(data->SavePlayerData());
}

}  // namespace
