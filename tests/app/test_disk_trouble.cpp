// The built game on a disk that fails it: writes refused with ENOSPC in the middle of play (strace
// injects the fault into the real system calls), a disk full from the start, and a data directory
// it may not write. The game plays on, says so clearly and once, and loses nothing it had stored.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/json.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

struct Outcome {
  int code = -1;
  std::string out;  // standard output only: the error lines are read back through "print log"
};

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs `args` (a program and its arguments), as `uid` when given.
Outcome Launch(const std::vector<std::string>& args, std::optional<uid_t> uid = std::nullopt) {
  test_support::RunOptions o;
  o.user = uid;
  // LeakSanitizer stops the process with ptrace to look for leaks, which a traced one cannot.
  const char* asan = std::getenv("ASAN_OPTIONS");
  o.env = {{"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"}};
  const test_support::RunResult r = test_support::Run(args.front(), {args.begin() + 1, args.end()}, o);
  return {r.code, r.out};
}

// Why strace cannot be used here, or nothing when it can.
std::optional<std::string> StraceProblem() {
  const Outcome probe = Launch({"strace", "-f", "-qq", "-o", "/dev/null", "true"});
  if (probe.code == 127) return "strace is missing (scripts/install-deps installs it)";
  if (probe.code != 0) return "strace cannot trace here (ptrace is not permitted)";
  return std::nullopt;
}

// The record as "print record" printed it: the lines from a lone "{" to a lone "}".
engine::OrderedJson PrintedRecord(const std::string& printed) {
  const std::string out = "\n" + printed;
  const auto begin = out.find("\n{\n");
  const auto end = out.find("\n}\n", begin == std::string::npos ? 0 : begin);
  if (begin == std::string::npos || end == std::string::npos) return {};
  return engine::OrderedJson::parse(out.substr(begin + 1, end - begin + 1), nullptr, false);
}

// What the player has earned and owns (the time counters and the moment and count of the last
// save move on by themselves and are left out, and so are the advert counts the game server keeps:
// its own store is not the one on the failing disk, and every connect brings its figures).
std::string Progress(const engine::OrderedJson& record) {
  if (!record.is_object()) return "no record";
  engine::OrderedJson kept = record;
  for (const char* moving : {"TodayOnlineTime", "TotalOnlineTime", "EndTime", "OfflineTime", "IsNewPlayer",
                             "DailyGoldCountDown", "AdCoin", "TotalADCount", "SaveCount"})
    kept.erase(moving);
  return kept.dump();
}

int Lines(const std::string& out, const std::string& fragment) {
  int n = 0;
  for (size_t at = out.find(fragment); at != std::string::npos; at = out.find(fragment, at + 1)) ++n;
  return n;
}

// Gives the data directory and everything in it to `uid`.
void GiveTo(const fs::path& dir, uid_t uid) {
  std::vector<fs::path> paths = {dir};
  for (const auto& e : fs::recursive_directory_iterator(dir)) paths.push_back(e.path());
  for (const fs::path& p : paths)
    if (::chown(p.c_str(), uid, uid) != 0) ADD_FAILURE() << "cannot give " << p << " to " << uid;
}

class DiskTrouble : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::permissions(work, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    data = work / "data";
  }

  Outcome Game(const std::string& clock, const std::string& script, const std::vector<std::string>& before = {},
           std::optional<uid_t> uid = std::nullopt) {
    const fs::path file = work / "script.txt";
    std::ofstream(file) << script;
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    std::vector<std::string> args = before;
    std::vector<std::string> game = {DUMPLING_BIN};
    // Another user may not be able to reach the build tree (a checkout in a folder only its owner
    // enters): that user plays a copy of the game and its assets from the test's own folder.
    if (uid) game = RunnableCopy();
    for (const std::string& a : game) args.push_back(a);
    for (const std::string& a : {std::string("--headless"), std::string("--bot"), std::string("collect,clean"),
                                 std::string("--seed"), std::string("5"), std::string("--data-dir"), data.string(),
                                 std::string("--clock"), clock, std::string("--script"), file.string()})
      args.push_back(a);
    return Launch(args, uid);
  }

  // The game binary and its assets copied under `work`, readable and runnable by everyone.
  std::vector<std::string> RunnableCopy() {
    const fs::path bin = work / "bin" / "dumpling";
    const fs::path assets = work / "assets";
    if (!fs::exists(bin)) {
      fs::create_directories(bin.parent_path());
      fs::copy_file(DUMPLING_BIN, bin);
      fs::copy(DUMPLING_ASSETS_DIR, assets, fs::copy_options::recursive);
      const fs::perms everyone = fs::perms::others_read | fs::perms::others_exec;
      for (const fs::path& p : {work / "bin", bin, assets}) fs::permissions(p, everyone, fs::perm_options::add);
      for (const auto& e : fs::recursive_directory_iterator(assets))
        fs::permissions(e.path(), e.is_directory() ? everyone : fs::perms::others_read, fs::perm_options::add);
    }
    return {bin.string(), "--assets", assets.string()};
  }

  // strace's arguments that make the calls named in `calls` fail with ENOSPC on the game's files
  // (`when`: which of them, as strace counts them; empty: all).
  std::vector<std::string> DiskFull(const std::string& calls, const std::string& when) const {
    std::vector<std::string> args = {"strace", "-f", "-qq", "-o", "/dev/null"};
    for (const char* f : {"prefs.db", "prefs.db-wal", "prefs.db-shm", "prefs-lastgood.db", "prefs-lastgood.db-wal",
                          "prefs-lastgood.db-shm", "dumpling.log"}) {
      args.push_back("-P");
      args.push_back((data / f).string());
    }
    args.push_back("-e");
    args.push_back("trace=" + calls);
    args.push_back("-e");
    args.push_back("inject=" + calls + ":error=ENOSPC" + (when.empty() ? "" : ":when=" + when));
    return args;
  }

  // A game played for ten minutes on a fresh data directory: what is stored.
  std::string Played() {
    const Outcome first = Game("2026-06-01 09:00:00", "wait 10m\nprint record\n");
    EXPECT_EQ(first.code, 0) << first.out;
    return Progress(PrintedRecord(first.out));
  }

  test_support::TempDir work{"disk-trouble"};
  fs::path data;
};

TEST_F(DiskTrouble, AFullDiskInPlayIsSaidOnceAndTheNextSaveThatGetsThroughHasEverything) {
  if (auto problem = StraceProblem()) GTEST_SKIP() << problem->c_str();
  Played();
  // SQLite writes with pwrite64: sixty of them fail a little after the start (a failing save
  // stops at its first), then the disk has room again.
  const Outcome full = Game("2026-06-01 09:10:02", "wait 5m\nprint log\nprint record\n", DiskFull("pwrite64", "40..100"));
  ASSERT_EQ(full.code, 0) << full.out;
  const std::string store = (data / "prefs.db").string();
  EXPECT_EQ(Lines(full.out, "log: preference store " + store + ": cannot commit: database or disk is full"), 1)
      << full.out;
  EXPECT_EQ(Lines(full.out, "log: 存档未保存"), 1) << full.out;
  EXPECT_EQ(full.out.find("damaged"), std::string::npos) << full.out;
  const std::string played = Progress(PrintedRecord(full.out));

  const Outcome next = Game("2026-06-01 09:15:04", "print record\n");
  ASSERT_EQ(next.code, 0) << next.out;
  EXPECT_EQ(Progress(PrintedRecord(next.out)), played) << "the saves after the disk came back lost something";
}

TEST_F(DiskTrouble, AFullDiskAtStartPlaysTheSavedProgressAndSaysSo) {
  if (auto problem = StraceProblem()) GTEST_SKIP() << problem->c_str();
  const std::string stored = Played();
  const Outcome full = Game("2026-06-01 09:10:02", "print record\nwait 1m\nprint log\n",
                        DiskFull("pwrite64,write,ftruncate,fallocate", ""));
  ASSERT_EQ(full.code, 0) << full.out;
  EXPECT_EQ(Progress(PrintedRecord(full.out)), stored) << "the game did not start from the saved progress";
  EXPECT_NE(full.out.find("log: preference store " + (data / "prefs.db").string() +
                          " can only be read (the disk is full): the saved progress is played, but nothing from "
                          "this run will be saved; free some space and start the game again"),
            std::string::npos)
      << full.out;

  const Outcome after = Game("2026-06-01 09:12:04", "print record\n");
  EXPECT_EQ(Progress(PrintedRecord(after.out)), stored) << "what was stored did not survive";
}

TEST_F(DiskTrouble, AReadOnlyDataDirectoryPlaysTheSavedProgressAndLeavesItAsItWas) {
  const std::string stored = Played();
  const std::string bytes = FileText(data / "prefs.db");
  // Root writes anywhere: the game then runs as nobody, on a folder nobody owns but may not write.
  const bool root = ::geteuid() == 0;
  if (root) GiveTo(data, kNobody);
  ASSERT_EQ(::chmod(data.c_str(), 0555), 0);
  const Outcome ro = Game("2026-06-01 09:10:02", "print record\nwait 1m\nprint log\n", {},
                      root ? std::optional<uid_t>(kNobody) : std::nullopt);
  ASSERT_EQ(::chmod(data.c_str(), 0700), 0);
  if (root) GiveTo(data, 0);
  ASSERT_EQ(ro.code, 0) << ro.out;
  EXPECT_EQ(Progress(PrintedRecord(ro.out)), stored);
  EXPECT_NE(ro.out.find("log: preference store " + (data / "prefs.db").string() +
                        " can only be read: the saved progress is played, but nothing from this run will be saved"),
            std::string::npos)
      << ro.out;
  EXPECT_EQ(FileText(data / "prefs.db"), bytes) << "the store was changed";
  const Outcome after = Game("2026-06-01 09:12:04", "print record\n");
  EXPECT_EQ(Progress(PrintedRecord(after.out)), stored);
}

}  // namespace
