// The log file as an operator reads it: repeats folded into a count, the size capped, outside text
// escaped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/log.h"
#include "support/control_text.h"

namespace {

namespace fs = std::filesystem;
using engine::Log;
using engine::LogLevel;

std::vector<std::string> Lines(const fs::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class LogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("dumpling-log-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = dir / "dumpling.log";
    engine::Clock::Set(*engine::ParseDateTime("2026-05-04 10:00:00"));
    Log::SetEchoLevel(static_cast<LogLevel>(99));  // keep stderr quiet; the file is what is read
  }
  void TearDown() override {
    Log::OpenFile("");
    Log::SetFileLimit(Log::kDefaultFileLimit);
    Log::SetEchoLevel(LogLevel::Error);
    engine::Clock::UseSystem();
    fs::remove_all(dir);
  }
  // Everything written so far, counts of held-back lines included.
  std::vector<std::string> Written() {
    Log::Flush();
    return Lines(file);
  }
  fs::path dir;
  fs::path file;
};

struct Step {
  double after;  // game seconds since the previous step
  LogLevel level;
  const char* text;
};

struct FoldCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> file;
};

TEST_F(LogFile, ALineRepeatedWithinASecondIsWrittenOnceWithACount) {
  const std::vector<Step> hundred(100, Step{0.001, LogLevel::Error, "no table ConfigTbl"});
  std::vector<Step> broken = hundred;
  broken.push_back({0.0, LogLevel::Info, "income 5"});
  const std::vector<FoldCase> cases = {
      {"a burst, then another line",
       broken,
       {"[error] no table ConfigTbl", "[info] income 5",
        "[error] no table ConfigTbl (repeated 99 more times within a second)"}},
      {"the second ends at the next copy",
       {{0, LogLevel::Error, "x"}, {0.5, LogLevel::Error, "x"}, {0.5, LogLevel::Error, "x"}},
       {"[error] x", "[error] x (repeated 1 more time within a second)", "[error] x"}},
      {"interleaved lines each fold",
       {{0, LogLevel::Warn, "a"}, {0, LogLevel::Warn, "b"}, {0.1, LogLevel::Warn, "a"}, {0.1, LogLevel::Warn, "b"}},
       {"[warn] a", "[warn] b", "[warn] a (repeated 1 more time within a second)",
        "[warn] b (repeated 1 more time within a second)"}},
      {"the same text at another level is another line",
       {{0, LogLevel::Info, "same"}, {0, LogLevel::Error, "same"}},
       {"[info] same", "[error] same"}},
      {"a clock set back ends the second",
       {{0, LogLevel::Error, "x"}, {-30, LogLevel::Error, "x"}},
       {"[error] x", "[error] x"}},
      {"lines a second apart are not folded",
       {{0, LogLevel::Error, "x"}, {1.0, LogLevel::Error, "x"}, {1.0, LogLevel::Error, "x"}},
       {"[error] x", "[error] x", "[error] x"}},
  };
  for (const FoldCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file);
    Log::OpenFile(file.string());
    engine::LogCapture capture;
    for (const Step& s : c.steps) {
      if (s.after >= 0) engine::Clock::Advance(s.after);
      else engine::Clock::Set(engine::Clock::Now().AddSeconds(s.after));
      Log::Write(s.level, s.text);
    }
    EXPECT_EQ(Written(), c.file);
    // Tests read every line as it was written.
    ASSERT_EQ(Log::Captured().size(), c.steps.size());
    for (size_t i = 0; i < c.steps.size(); ++i) EXPECT_EQ(Log::Captured()[i].text, c.steps[i].text);
    Log::OpenFile("");
    engine::Clock::Advance(5);
  }
}

TEST_F(LogFile, TheFileIsCappedAndOneOlderCopyKept) {
  Log::SetFileLimit(1000);
  Log::OpenFile(file.string());
  for (int i = 0; i < 100; ++i) Log::Info("line " + std::to_string(i) + " of a long and chatty session");
  const auto current = Written();
  const auto older = Lines(dir / "dumpling.log.1");
  EXPECT_LE(fs::file_size(file), 1000u);
  EXPECT_LE(fs::file_size(dir / "dumpling.log.1"), 1000u);
  EXPECT_FALSE(fs::exists(dir / "dumpling.log.2"));
  ASSERT_FALSE(current.empty());
  ASSERT_FALSE(older.empty());
  EXPECT_EQ(current.back(), "[info] line 99 of a long and chatty session");
  // Nothing is lost where the two files meet.
  const int lastOlder = std::stoi(older.back().substr(12));
  const int firstCurrent = std::stoi(current.front().substr(12));
  EXPECT_EQ(firstCurrent, lastOlder + 1);
}

TEST_F(LogFile, AFileAlreadyOverTheCapIsMovedAsideAtTheFirstLine) {
  std::ofstream(file) << std::string(5000, 'o') << '\n';
  Log::SetFileLimit(1000);
  Log::OpenFile(file.string());
  Log::Error("fresh");
  EXPECT_EQ(Written(), std::vector<std::string>{"[error] fresh"});
  EXPECT_EQ(fs::file_size(dir / "dumpling.log.1"), 5001u);
}

// Each character that could forge a line or drive a terminal comes out as its escape, on its own
// and between ordinary text; everything printable, Chinese included, stays as it is.
TEST(LogOutside, ControlCharactersBecomeEscapesAndPrintableTextStays) {
  for (const ControlChar& c : ControlChars()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Log::Outside(c.raw), c.shown);
    EXPECT_EQ(Log::Outside("A" + c.raw + "B"), "A" + c.shown + "B");
    EXPECT_EQ(Log::Outside(c.raw + c.raw), c.shown + c.shown);
  }
  for (const char* kept : {"", "China", "中国 (CN) 127.0.0.1", "name=\"x\"; 50% off!", "é ü ß €", "🍜"}) {
    SCOPED_TRACE(kept);
    EXPECT_EQ(Log::Outside(kept), kept);
  }
}

}  // namespace
