// The log file as an operator reads it: each line with its time, repeats folded into a count, the
// size capped, outside text escaped, and every line in the file soon after it is written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/clock.h"
#include "engine/log.h"
#include "support/control_text.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using engine::Log;
using engine::LogLevel;

// The file's lines as written, each with its time.
std::vector<std::string> StampedLines(const fs::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The file's lines without the time each starts with (which must be there).
std::vector<std::string> Lines(const fs::path& file) {
  static const std::regex stamped(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (.*))");
  std::vector<std::string> out;
  for (const std::string& line : StampedLines(file)) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, stamped)) << "no time: " << line;
    out.push_back(m.size() == 2 ? m[1].str() : line);
  }
  return out;
}

// What the file holds right now, without asking the log to write anything out first.
std::string Raw(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class LogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    file = dir / "dumpling.log";
    engine::Clock::Set(*engine::ParseDateTime("2026-05-04 10:00:00"));
    Log::SetEchoLevel(static_cast<LogLevel>(99));  // keep stderr quiet; the file is what is read
  }
  void TearDown() override {
    Log::OpenFile("");
    Log::SetFileLimit(Log::kDefaultFileLimit);
    Log::SetEchoLevel(LogLevel::Error);
    engine::Clock::UseSystem();
  }
  // Everything written so far, counts of held-back lines included.
  std::vector<std::string> Written() {
    Log::Flush();
    return Lines(file);
  }
  test_support::TempDir dir{"log"};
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
  // The copies are a millisecond apart, so first and last lie 99 ms apart, inside one second: one
  // is written and 99 are counted.
  const std::vector<Step> hundred(100, Step{0.001, LogLevel::Error, "no table ConfigTbl"});
  std::vector<Step> broken = hundred;
  broken.push_back({0.0, LogLevel::Info, "income 5"});
  // A count is written when a copy arrives after the second has ended, or at Flush. So with x at
  // 0, 0.5 and 1.0 the count of one comes before the third x, while in the burst "income 5" comes
  // before the count, which waits for the Flush in Written.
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
    // Each case begins without a file, so Written returns the lines of this case alone.
    fs::remove(file);
    Log::OpenFile(file.string());
    engine::LogCapture capture;
    for (const Step& s : c.steps) {
      // Only forward steps use Advance; a step of -30 sets the clock to half a minute before its
      // present time.
      if (s.after >= 0) engine::Clock::Advance(s.after);
      else engine::Clock::Set(engine::Clock::Now().AddSeconds(s.after));
      Log::Write(s.level, s.text);
    }
    EXPECT_EQ(Written(), c.file);
    // Tests read every line as it was written.
    ASSERT_EQ(Log::Captured().size(), c.steps.size());
    for (size_t i = 0; i < c.steps.size(); ++i) EXPECT_EQ(Log::Captured()[i].text, c.steps[i].text);
    Log::OpenFile("");
    // Several cases log the same x at the same level; five seconds between cases keep one from
    // folding into the next.
    engine::Clock::Advance(5);
  }
}

// A hundred lines of about 44 bytes make some 4400 bytes against a limit of 1000, so the file is
// moved aside several times and each move must replace the older copy. The lines differ in their
// number, so none is folded although the clock stands still.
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
  // The 12 characters of "[info] line " are skipped, and stoi stops at the space after the number.
  const int firstCurrent = std::stoi(current.front().substr(12));
  EXPECT_EQ(firstCurrent, lastOlder + 1);
}

TEST_F(LogFile, AFileAlreadyOverTheCapIsMovedAsideAtTheFirstLine) {
  std::ofstream(file) << std::string(5000, 'o') << '\n';
  Log::SetFileLimit(1000);
  Log::OpenFile(file.string());
  Log::Error("fresh");
  EXPECT_EQ(Written(), std::vector<std::string>{"[error] fresh"});
  // The old file is moved whole, not trimmed to the limit: 5000 letters and the newline.
  EXPECT_EQ(fs::file_size(dir / "dumpling.log.1"), 5001u);
}

// The time is the device clock's, to the millisecond (cut, never rounded up into the next second),
// at the moment the line goes out: a held-back count when it is told, a line after the player moved
// the clock back at that earlier time.
TEST_F(LogFile, EachLineInTheFileStartsWithTheDeviceClocksTime) {
  Log::OpenFile(file.string());
  Log::SetEchoLevel(LogLevel::Info);
  testing::internal::CaptureStderr();
  engine::Clock::Advance(0.25);
  Log::Info("opened");
  engine::Clock::Advance(0.7504);
  Log::Warn("slow frame");
  Log::Warn("slow frame");
  engine::Clock::Advance(0.7);
  Log::Error("gone");
  engine::Clock::Set(*engine::ParseDateTime("2026-05-04 09:00:00"));
  Log::Info("clock moved back");
  engine::Clock::Set(*engine::ParseDateTime("2026-12-31 23:59:59"));
  engine::Clock::Advance(0.9996);
  Log::Info("last of the year");
  Log::Flush();
  const std::string echoed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(StampedLines(file), (std::vector<std::string>{
                                    "2026-05-04 10:00:00.250 [info] opened",
                                    "2026-05-04 10:00:01.000 [warn] slow frame",
                                    "2026-05-04 10:00:01.700 [error] gone",
                                    "2026-05-04 09:00:00.000 [warn] slow frame (repeated 1 more time within a second)",
                                    "2026-05-04 09:00:00.000 [info] clock moved back",
                                    "2026-12-31 23:59:59.999 [info] last of the year",
                                }));
  // stderr shows the lines as the game wrote them, with no time.
  EXPECT_EQ(echoed,
            "[info] opened\n[warn] slow frame\n[error] gone\n"
            "[warn] slow frame (repeated 1 more time within a second)\n[info] clock moved back\n"
            "[info] last of the year\n");
}

// A game may be killed at any moment: a warning or an error is in the file the moment it is
// written, an info line within a second, with nothing asking for it.
TEST_F(LogFile, LinesReachTheFileWithoutAFlush) {
  struct Case {
    LogLevel level;
    const char* text;
    bool atOnce;
  };
  for (const Case& c : {Case{LogLevel::Error, "store damaged", true}, Case{LogLevel::Warn, "cannot lock", true},
                        Case{LogLevel::Info, "income 5", false}}) {
    SCOPED_TRACE(c.text);
    fs::remove(file);
    Log::OpenFile(file.string());
    Log::Write(c.level, c.text);
    if (c.atOnce) {
      EXPECT_NE(Raw(file).find(c.text), std::string::npos);
    } else {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (Raw(file).find(c.text) == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_NE(Raw(file).find(c.text), std::string::npos) << "not in the file after 5 s";
    }
    Log::OpenFile("");
    engine::Clock::Advance(5);
  }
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
