// The headless player as a player of the command line uses it: the built binary, run twice.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct RunResult {
  int code = -1;
  std::string out;
};

// `errors`: stderr is read too.
RunResult RunGame(const std::string& args, const std::string& script = {}, bool errors = false) {
  const fs::path dir = fs::temp_directory_path() / ("dumpling-cli-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string cmd = std::string(DUMPLING_BIN) + " --headless --seed 7 --clock \"2026-05-04 10:00:00\" " + args;
  if (!script.empty()) {
    const fs::path file = dir / "script.txt";
    std::ofstream(file) << script;
    cmd += " --script " + file.string();
  }
  cmd += errors ? " 2>&1" : " 2>/dev/null";
  RunResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  fs::remove_all(dir);
  return r;
}

TEST(HeadlessPlayer, SameSeedClockAndScriptGiveTheSameOutput) {
  const RunResult a = RunGame("--for 5m --bot collect");
  const RunResult b = RunGame("--for 5m --bot collect");
  ASSERT_EQ(a.code, 0) << a.out;
  EXPECT_EQ(a.out, b.out);
  EXPECT_NE(a.out.find("summary: game time 300.0 s, frames 18000"), std::string::npos) << a.out;
  EXPECT_EQ(a.out.find("customers served 0,"), std::string::npos) << a.out;
}

TEST(HeadlessPlayer, ScriptsDriveAndCheckTheGame) {
  const RunResult r = RunGame("", "wait 3m\n"
                              "expect record.PlayerLevel >= 1\n"
                              "expect record.NickName != nobody\n"
                              "tap-all EatingMoney\n"
                              "expect record.Gold > 0\n"
                              "expect record.LoginDateTime == \"2026-05-04 10:00:00\"\n"
                              "print node Main\n"
                              "restart\n"
                              "expect record.IsNewPlayer == false\n");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("node Main: active true"), std::string::npos) << r.out;
}

TEST(HeadlessPlayer, FailuresSayWhatWasFound) {
  struct Case { const char* script; const char* says; };
  for (const Case& c : {Case{"expect record.Gold > 99999999\n", "expectation failed: record.Gold is "},
                        Case{"expect record.NoSuchField == 1\n", "does not exist"},
                        Case{"tap Main/No/Such/Button\n", "no node Main/No/Such/Button"},
                        Case{"wait soon\n", "wait wants a duration"},
                        Case{"dance\n", "unknown command"}}) {
    SCOPED_TRACE(c.script);
    const RunResult r = RunGame("", c.script);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

// The number in "customers served N," of the summary line; -1 when there is none.
long long Served(const std::string& out) {
  const auto at = out.find("customers served ");
  return at == std::string::npos ? -1 : std::atoll(out.c_str() + at + 17);
}

// The starting table gets dirty after ten meals and takes nobody until it is cleaned: the
// cleaning player keeps it serving, through the cleaning view and its video.
TEST(HeadlessPlayer, TheCleaningPlayerKeepsTheTableServing) {
  const RunResult collect = RunGame("--for 30m --bot collect");
  const RunResult clean = RunGame("--for 30m --bot collect,clean",
                                  "expect record.RestaurantData.TableList.0.DirtyDegree < 10\n");
  ASSERT_EQ(collect.code, 0) << collect.out;
  ASSERT_EQ(clean.code, 0) << clean.out;
  EXPECT_LE(Served(collect.out), 12) << collect.out;
  EXPECT_GT(Served(clean.out), 5 * Served(collect.out)) << clean.out;
  // Cleaning is a habit of its own.
  const RunResult alone = RunGame("--for 30m --bot clean");
  ASSERT_EQ(alone.code, 0) << alone.out;
  EXPECT_GT(Served(alone.out), 5 * Served(collect.out)) << alone.out;
}

TEST(HeadlessPlayer, TheBotTakesOnlyHabitsItKnows) {
  for (const char* bad : {"dance", "collect,dance", "''", ","}) {
    SCOPED_TRACE(bad);
    const RunResult r = RunGame(std::string("--for 1s --bot ") + bad, {}, true);
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find("--bot wants collect, clean or both as collect,clean"), std::string::npos) << r.out;
  }
}

// The report comes after the summary, with what the kernel counted for the process.
TEST(HeadlessPlayer, TheIoReportFollowsTheSummary) {
  const RunResult r = RunGame("--for 1m --bot collect,clean --report-io");
  ASSERT_EQ(r.code, 0) << r.out;
  const auto summary = r.out.find("summary:");
  const auto report = r.out.find("report: wchar ");
  ASSERT_NE(summary, std::string::npos) << r.out;
  ASSERT_NE(report, std::string::npos) << r.out;
  EXPECT_LT(summary, report);
  long long wchar = 0, written = 0, rchar = 0, read = 0, rss = 0;
  ASSERT_EQ(std::sscanf(r.out.c_str() + report,
                        "report: wchar %lld B, write_bytes %lld B, rchar %lld B, read_bytes %lld B, peak RSS %lld KB",
                        &wchar, &written, &rchar, &read, &rss),
            5)
      << r.out;
  EXPECT_GT(wchar, 0);   // every meal is saved
  EXPECT_GT(rss, 1000);  // the game and its scene take megabytes
  EXPECT_EQ(RunGame("--for 1m").out.find("report:"), std::string::npos);
}

}  // namespace
