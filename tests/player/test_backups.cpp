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
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string DailyName(int day) {
  std::string name = "daily-2026-12-";
  if (day < 10) name += "0";
  name += std::to_string(day);
  name += ".dhsave";
  return name;
}

class Backups : public ::testing::Test {
 protected:
  void SetUp() override {
    SaveBackups::Install(Folder());
    TableManager::Init();
  }
  void TearDown() override {
    CloseGame();
    SaveBackups::Install({});
    engine::Clock::UseSystem();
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
  static std::string Daily(int day) { return DailyName(day); }

  // The record a backup holds, read the way an import reads it.
  std::optional<PlayerData> BackupRecord(const std::string& name) {
    const SaveFileRead read = ReadSaveFile((fs::path(Folder()) / name).string());
    if (!read.Ok()) return std::nullopt;
    auto plain = data->decrypt(read.file.record);
    if (!plain) return std::nullopt;
    return DataManager::PlayerDataFromText(*plain);
  }

  test_support::TempDir dir{"backups"};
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

// How often a captured line holds `fragment`.
int LinesWith(const std::string& fragment) {
  int n = 0;
  for (const auto& line : engine::Log::Captured())
    if (line.text.find(fragment) != std::string::npos) ++n;
  return n;
}

void RemoveStoreFile(const fs::path& file) {
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
}

void Garble(const fs::path& file) {
  RemoveStoreFile(file);
  std::ofstream(file, std::ios::binary) << "this was a store once, and is no longer";
}

void FlipAByte(const fs::path& file) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekg(40);
  const char c = static_cast<char>(f.get());
  f.seekp(40);
  f.put(static_cast<char>(c ^ 0x04));
}

// Both files of the store lost, each in its own way, with the backups in one state or another.
enum class Loss { Missing, Damaged };
enum class InBackups { AsPlayed, NewestDamaged, NewestNamesAnotherPlayer, AnotherPlayersOnly, Empty, AllDamaged };

struct LostStore {
  const char* name;
  Loss main, lastGood;
  InBackups backups;
  int64_t gold;            // of the record the start plays; -1: a new record
  int restoredDay;         // whose backup it is; 0: none
  const char* passedOver;  // a line naming a backup that was passed over
};

void PrintTo(const LostStore& c, std::ostream* os) { *os << c.name; }

class BothFilesLost : public Backups, public ::testing::WithParamInterface<LostStore> {};

TEST_P(BothFilesLost, TheNewestBackupThatLoadsIsPlayed) {
  const LostStore& c = GetParam();
  const fs::path mainFile = dir / "prefs.db", lastGoodFile = dir / "prefs-lastgood.db";
  const fs::path hidden = dir / "backups-of-the-first-player";
  std::string firstPlayer;
  PlayDay(1, 100);
  PlayDay(2, 200);  // day 2's backup holds 100
  firstPlayer = OpenGame(3).Id;  // day 3's holds 200
  data->PlayerData()->Gold = 300;
  Require(data->SavePlayerData(), "the record is not saved");
  CloseGame();
  if (c.backups == InBackups::AnotherPlayersOnly) {
    // Someone else starts anew here and plays two days; their own backups go with the store.
    fs::rename(Folder(), hidden);
    RemoveStoreFile(mainFile);
    RemoveStoreFile(lastGoodFile);
    PlayDay(3, 5);
    PlayDay(4, 6);
    fs::remove_all(Folder());
    fs::rename(hidden, Folder());
  }
  if (c.backups == InBackups::NewestDamaged) FlipAByte(fs::path(Folder()) / Daily(3));
  if (c.backups == InBackups::NewestNamesAnotherPlayer) {
    const std::string path = (fs::path(Folder()) / Daily(3)).string();
    SaveFileRead read = ReadSaveFile(path);
    ASSERT_TRUE(read.Ok());
    read.file.player = "100000001";
    std::string error;
    ASSERT_TRUE(WriteSaveFile(path, read.file, error)) << error;
  }
  if (c.backups == InBackups::Empty) fs::remove_all(Folder());
  if (c.backups == InBackups::AllDamaged)
    for (const std::string& name : DailyNames()) FlipAByte(fs::path(Folder()) / name);
  for (const auto& [file, loss] : {std::pair{mainFile, c.main}, std::pair{lastGoodFile, c.lastGood}})
    loss == Loss::Missing ? RemoveStoreFile(file) : Garble(file);

  {
    engine::LogCapture log;
    PlayerData& p = OpenGame(5);
    EXPECT_EQ(p.IsNewPlayer, c.gold < 0);
    if (c.gold >= 0) {
      EXPECT_EQ(p.Gold, c.gold);
      EXPECT_EQ(p.Id, firstPlayer);
    }
    EXPECT_EQ(LinesWith("已从存档备份恢复"), c.restoredDay != 0 ? 1 : 0);
    if (c.restoredDay != 0) {
      EXPECT_EQ(data->RestoredBackupTime(), engine::DateTime::FromParts(2026, 12, c.restoredDay, 10));
      EXPECT_EQ(LinesWith(Daily(c.restoredDay) + "（玩家 " + firstPlayer), 1);
    } else {
      EXPECT_FALSE(data->RestoredBackupTime().has_value());
    }
    if (c.passedOver != nullptr) {
      EXPECT_EQ(LinesWith(c.passedOver), 1);
    }
    // A start with nothing to go on is a first start, and says nothing; one that found backups
    // and could use none says so.
    if (c.backups == InBackups::Empty) {
      EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
    } else if (c.gold < 0) {
      EXPECT_EQ(LinesWith("没有可用的存档备份"), 1);
    }
    p.Gold += 1;
    ASSERT_TRUE(data->SavePlayerData());
    CloseGame();
  }
  // The restored record is the stored one now: the next start just loads it.
  engine::LogCapture log;
  PlayerData& again = OpenGame(5);
  EXPECT_FALSE(again.IsNewPlayer);
  if (c.gold >= 0) {
    EXPECT_EQ(again.Gold, c.gold + 1);
  }
  EXPECT_EQ(LinesWith("已从存档备份恢复"), 0);
  EXPECT_FALSE(data->RestoredBackupTime().has_value());
  EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BothFilesLost,
    ::testing::Values(
        LostStore{"BothMissing", Loss::Missing, Loss::Missing, InBackups::AsPlayed, 200, 3, nullptr},
        LostStore{"BothDamaged", Loss::Damaged, Loss::Damaged, InBackups::AsPlayed, 200, 3, nullptr},
        LostStore{"MainMissingLastGoodDamaged", Loss::Missing, Loss::Damaged, InBackups::AsPlayed, 200, 3, nullptr},
        LostStore{"MainDamagedLastGoodMissing", Loss::Damaged, Loss::Missing, InBackups::AsPlayed, 200, 3, nullptr},
        LostStore{"AnotherPlayersBackupsOnly", Loss::Missing, Loss::Missing, InBackups::AnotherPlayersOnly, 200, 3, nullptr},
        LostStore{"NewestBackupDamaged", Loss::Missing, Loss::Damaged, InBackups::NewestDamaged, 100, 2,
                  "存档备份无法读取: daily-2026-12-03.dhsave"},
        LostStore{"NewestBackupNamesAnotherPlayer", Loss::Missing, Loss::Missing, InBackups::NewestNamesAnotherPlayer, 100,
                  2, "存档备份无法使用: daily-2026-12-03.dhsave"},
        LostStore{"NoBackups", Loss::Missing, Loss::Missing, InBackups::Empty, -1, 0, nullptr},
        LostStore{"NoBackupLoads", Loss::Damaged, Loss::Missing, InBackups::AllDamaged, -1, 0, nullptr}),
    [](const auto& p) { return std::string(p.param.name); });

// Rotation never takes the last backup of a player: whoever played here before the one playing now
// (an import replaced them, or a start began anew) can still be restored, however long the new
// one plays. What it writes, day by day: a daily backup, the record an import replaced, or damage.
struct Step {
  char what;  // 'd' daily, 'r' replaced by an import, 'x' that day's daily damaged
  int day;
  const char* player;
};

struct RotationCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> kept;
};

std::vector<Step> Days(const char* player, int from, int to) {
  std::vector<Step> steps;
  for (int day = from; day <= to; ++day) steps.push_back({'d', day, player});
  return steps;
}

std::vector<Step> Then(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::string> DailiesFrom(std::vector<std::string> first, int from, int to) {
  for (int day = from; day <= to; ++day) first.push_back(DailyName(day));
  return first;
}

std::vector<std::string> With(std::vector<std::string> names, const std::string& name) {
  names.push_back(name);
  return names;
}

void PrintTo(const RotationCase& c, std::ostream* os) { *os << c.name; }

class Rotation : public Backups, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(Rotation, KeepsTheLastSevenDaysAndTheNewestBackupOfEveryPlayer) {
  SaveBackups backups(Folder());
  for (const Step& step : GetParam().steps) {
    engine::Clock::Set(*engine::DateTime::FromParts(2026, 12, step.day, step.what == 'r' ? 12 : 10));
    const std::string record = std::string("the record of ") + step.player;
    switch (step.what) {
      case 'd': ASSERT_EQ(backups.TakeDaily(record, step.player), SaveBackups::Taken::Written); break;
      case 'r': ASSERT_TRUE(backups.KeepReplaced(record, step.player).has_value()); break;
      default: FlipAByte(fs::path(Folder()) / Daily(step.day));
    }
  }
  EXPECT_EQ(DailyNames(), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rotation,
    ::testing::Values(
        RotationCase{"OnePlayer", Days("A", 1, 10), DailiesFrom({}, 4, 10)},
        RotationCase{"APlayerBefore", Then(Days("B", 1, 2), Days("A", 3, 12)), DailiesFrom({DailyName(2)}, 6, 12)},
        RotationCase{"TwoPlayersBefore", Then(Then(Days("B", 1, 1), Days("C", 2, 2)), Days("A", 3, 12)),
                     DailiesFrom({DailyName(1), DailyName(2)}, 6, 12)},
        RotationCase{"APlayerBeforeWhoseNewestAnImportReplaced", Then({{'d', 1, "B"}, {'r', 2, "B"}}, Days("A", 3, 12)),
                     With(DailiesFrom({}, 6, 12), "replaced-2026-12-02-120000.dhsave")},
        RotationCase{"APlayerBeforeWhoseNewestIsDamaged", Then({{'d', 1, "B"}, {'d', 2, "B"}, {'x', 2, "B"}}, Days("A", 3, 12)),
                     DailiesFrom({DailyName(1)}, 6, 12)}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
