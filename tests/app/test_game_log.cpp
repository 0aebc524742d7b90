// dumpling.log as it stands when the game is killed outright: what the game said up to a second
// before the kill is in the file, each line with its time.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits for `fragment` in `file`, up to `seconds` of real time.
bool Appears(const fs::path& file, const std::string& fragment, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (Read(file).find(fragment) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The game on a script read from a pipe: once the lines written so far are played, it waits on
// the pipe, as a game waits on its player, and writes nothing more of its own accord.
test_support::Child::Options Piped(const fs::path& output) {
  test_support::Child::Options o;
  o.output = output;
  o.errorsIntoOutput = true;
  o.pipedInput = true;
  return o;
}

TEST(GameLog, AGameKilledAfterSecondsOfPlayLeavesItsInfoLinesInTheFile) {
  const test_support::TempDir dir("killed-log");
  const fs::path data = dir / "data", output = dir / "output.txt", log = data / "dumpling.log";
  {
    test_support::Child game(DUMPLING_BIN,
                             {"--headless", "--seed", "7", "--clock", "2026-05-04 10:00:00", "--data-dir",
                              data.string(), "--script", "-"},
                             Piped(output));
    ASSERT_TRUE(game.Started());
    ASSERT_TRUE(game.Send("wait 5s\nprint node Main\n"));
    // The start and five seconds of play are over, and the game waits for the next line.
    ASSERT_TRUE(Appears(output, "node Main:", 30)) << Read(output);
    // No warning or error comes to write them out: the info lines get there on their own.
    EXPECT_TRUE(Appears(log, "[info] ", 5)) << "dumpling.log holds " << Read(log).size() << " bytes";
    ASSERT_TRUE(game.Running()) << Read(output);
    EXPECT_EQ(game.Kill(), SIGKILL);
  }
  const std::string text = Read(log);
  std::istringstream lines(text);
  const std::regex stamped(R"(2026-05-04 10:00:0\d\.\d{3} \[(info|warn|error)\] .+)");
  int info = 0;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(std::regex_match(line, stamped)) << line;
    if (line.find("[info] ") != std::string::npos) ++info;
  }
  EXPECT_NE(text.find("[info] game server: embedded on 127.0.0.1:"), std::string::npos) << text;
  // ...and lines from the play itself, not only from the start.
  EXPECT_NE(text.find("[info] 离线时间为"), std::string::npos) << text;
  EXPECT_GE(info, 5) << text;
  EXPECT_TRUE(text.empty() || text.back() == '\n') << "a line was cut: " << text;
}

}  // namespace
