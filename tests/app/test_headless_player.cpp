// The headless player as a player of the command line uses it: the built binary, run twice.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct RunResult {
  int code = -1;
  std::string out;
};

RunResult RunGame(const std::string& args, const std::string& script = {}) {
  const fs::path dir = fs::temp_directory_path() / ("dumpling-cli-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string cmd = std::string(DUMPLING_BIN) + " --headless --seed 7 --clock \"2026-05-04 10:00:00\" " + args;
  if (!script.empty()) {
    const fs::path file = dir / "script.txt";
    std::ofstream(file) << script;
    cmd += " --script " + file.string();
  }
  cmd += " 2>/dev/null";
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

}  // namespace
