// The game's settings as a player meets them on the command line and in the data directory: a
// --set of no setting, or of a value of another kind, is a bad command line; a slip in the
// player's own settings.json is said in dumpling.log and the game still starts on the shipped value.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using test_support::RunResult;
using test_support::Args;

// Standard output and standard error together.
RunResult RunGame(const Args& args) {
  test_support::RunOptions both;
  both.errorsIntoOutput = true;
  return test_support::Run(DUMPLING_BIN, args, both);
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class SettingsCommand : public ::testing::Test {
 protected:
  Args Headless(const Args& more = {}) const {
    Args args = {"--headless", "--seed", "7", "--for", "1s", "--data-dir", (dir / "data").string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  test_support::TempDir dir{"settings-cmd"};
};

// Refused before anything starts: the data directory is not even made.
TEST_F(SettingsCommand, ASetOfNoSettingOrOfAValueOfAnotherKindIsABadCommandLine) {
  const struct {
    const char* set;
    int code;
    const char* says;
  } cases[] = {
      {"nosuchkey=1", 2, "dumpling: --set: \"nosuchkey\" is not a setting"},
      {"Server.url=http://127.0.0.1:9/", 2, "\"Server.url\" is not a setting"},
      {"=1", 2, "\"\" is not a setting"},
      {"server.timeoutSeconds=soon", 2, "dumpling: --set: \"server.timeoutSeconds\" wants a whole number"},
      {"server.timeoutSeconds=2.5", 2, "\"server.timeoutSeconds\" wants a whole number"},
      {"http.requestTimeoutSeconds=fast", 2, "\"http.requestTimeoutSeconds\" wants a number"},
      {"host.getCheckID=yes", 2, "\"host.getCheckID\" wants true or false"},
      {"server.timeoutSeconds=3", 0, "summary: game time 1.0 s"},
      {"log.max_bytes=1e6", 0, "summary: game time 1.0 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    dir.Clear();
    const RunResult r = RunGame(Headless({"--set", c.set}));
    EXPECT_EQ(r.code, c.code) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    if (c.code == 2) {
      EXPECT_FALSE(fs::exists(dir / "data")) << "a bad command line touches nothing";
    }
  }
}

// The player's own file must not keep the game from starting: each slip is one line naming the
// file and the key (never a value), and the rest of the file still counts.
TEST_F(SettingsCommand, TheDataDirectorysSettingsAreToldAndLeftOutButTheGameStarts) {
  const struct {
    const char* name;
    const char* json;
    int code;
    std::vector<std::string> logged;
  } cases[] = {
      {"a file that does not parse", R"({"host.wechat": "hunter2:secret", )", 0,
       {"settings.json does not parse (at byte", "the game goes on with the shipped settings"}},
      {"an unknown key", R"({"nosuchkey": "hunter2"})", 0, {"\"nosuchkey\" is not a setting", "; left out"}},
      {"a value of another kind", R"({"server.timeoutSeconds": "hunter2"})", 0,
       {"\"server.timeoutSeconds\" wants a whole number; left out, its shipped value stays"}},
      {"two slips, two lines", R"({"nosuchkey": 1, "host.checkUpdate": "hunter2"})", 0,
       {"\"nosuchkey\" is not a setting", "\"host.checkUpdate\" wants true or false"}},
      // What is left is taken: here a save key of the wrong length, which stops the start.
      {"the rest of the file still counts", R"({"nosuchkey": 1, "save_key": 4711})", 1,
       {"\"nosuchkey\" is not a setting", "the setting save_key must be exactly 32 characters"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Clear();
    fs::create_directories(dir / "data");
    std::ofstream(dir / "data" / "settings.json") << c.json;
    const RunResult r = RunGame(Headless());
    EXPECT_EQ(r.code, c.code) << r.out;
    const std::string log = Read(dir / "data" / "dumpling.log");
    for (const std::string& line : c.logged) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_NE(log.find((dir / "data" / "settings.json").string()), std::string::npos) << log;
    EXPECT_EQ(log.find("hunter2"), std::string::npos) << "values are never logged";
    EXPECT_EQ(r.out.find("hunter2"), std::string::npos) << r.out;
  }
}

}  // namespace
