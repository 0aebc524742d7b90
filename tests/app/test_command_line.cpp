// The game's command line: what each option turns into, what is refused and in which words, and
// where help, the version and refusals are printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "engine/version.h"
#include "frontend_support.h"
#include "support/run.h"

namespace {

using namespace frontend_test;

// Tests the command line at two levels. In-process tests hand arguments to the parser through
// Parse, which returns the parsed result together with what went to each stream, so a table row
// can check exit code, words and options at once; durations also go straight to ParseDuration, and
// the help text is scanned line by line. The last test starts the built game through RunGame and
// checks the same promises on a real process: exit code, stdout and stderr. New behaviour is
// mostly covered by adding a row to a table.
struct Parsed {
  CommandLine line;
  std::string out;
  std::string err;
};

Parsed Parse(const std::vector<std::string>& args) {
  // The program name takes slot 0, as in a real argv, so {"--help"} arrives with a count of 2. The
  // pointers borrow from `args`, which must outlive the parse, and no null pointer closes the
  // array: the parser has to stop at the count.
  std::vector<const char*> argv = {"dumpling"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out;
  std::ostringstream err;
  Parsed p;
  p.line = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
  p.out = out.str();
  p.err = err.str();
  return p;
}

// Seconds in a day. The fractions multiplied with it in these tables, 0.5 and 1.5, are exact in
// binary, so the results can be compared with EXPECT_EQ without a tolerance.
constexpr double kDay = 86400;

// One row of the option table. `check` doubles as the statement that options are expected: leave
// it null for a refusal or for help, and set it for a run. A row with code 2 must fill `says`,
// because the loop searches for it there without testing for null.
struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  int code;             // 2: refused; 0 with `check`: a run; 0 without: stops after printing
  const char* says;     // a refusal's words on stderr, or what stdout shows
  std::function<void(const GameOptions&)> check;
};

TEST(CommandLine, EachOptionLeadsToItsRunOrItsRefusal) {
  const std::vector<OptionCase> cases = {
      {"nothing: the window on the default folder", {}, 0, nullptr,
       [](const GameOptions& o) {
         // Compared with the function's own answer instead of a fixed path, so the row holds
         // wherever the default folder lies.
         EXPECT_EQ(o.dataDir, DefaultDataDir());
         EXPECT_FALSE(o.dataDirGiven);
         EXPECT_FALSE(o.headless);
         EXPECT_FALSE(o.assetsDir.has_value());
         EXPECT_FALSE(o.simulate.has_value());
       }},
      {"help", {"--help"}, 0, "usage: dumpling", nullptr},
      {"help, short", {"-h"}, 0, "usage: dumpling", nullptr},
      {"version", {"--version"}, 0, "dumpling ", nullptr},

      {"a week in days", {"--headless", "--for", "7d"}, 0, nullptr,
       [](const GameOptions& o) { EXPECT_EQ(o.run.forSeconds, 7 * kDay); }},
      {"a week in hours", {"--for", "168h"}, 0, nullptr,
       [](const GameOptions& o) { EXPECT_EQ(o.run.forSeconds, 7 * kDay); }},
      {"part of a day", {"--for", "1.5d"}, 0, nullptr,
       [](const GameOptions& o) { EXPECT_EQ(o.run.forSeconds, 1.5 * kDay); }},
      {"just past a week in days", {"--for", "7.5d"}, 2, "--for wants a duration such as 90s, 30m, 1h or 2d, at most 168h (7d)",
       nullptr},
      {"eight days", {"--for", "8d"}, 2, "at most 168h (7d)", nullptr},
      {"a value after =", {"--for=90s"}, 0, nullptr, [](const GameOptions& o) { EXPECT_EQ(o.run.forSeconds, 90); }},
      {"the later of --after and --for counts", {"--after", "30s", "--for", "1m"}, 0, nullptr,
       [](const GameOptions& o) { EXPECT_EQ(o.run.forSeconds, 60); }},
      {"...either way round", {"--for", "1m", "--after", "30s"}, 0, nullptr,
       [](const GameOptions& o) { EXPECT_EQ(o.run.forSeconds, 30); }},
      {"a screenshot after days", {"--screenshot", "x.png", "--after", "2d", "--size", "720x1280"}, 0, nullptr,
       [](const GameOptions& o) {
         EXPECT_EQ(o.screenshotPath, "x.png");
         // --after fills the same field as --for: 2d is 2 * 86400 = 172800 seconds.
         EXPECT_EQ(o.run.forSeconds, 2 * kDay);
         EXPECT_EQ(o.shotWidth, 720);
         EXPECT_EQ(o.shotHeight, 1280);
       }},
      {"--after past a week", {"--after", "7.5d"}, 2, "--after wants a duration", nullptr},
      {"a size too small", {"--size", "12x800"}, 2, "--size wants WIDTHxHEIGHT in pixels", nullptr},

      {"a simulated week in days, the models before it", {"--player", "active,idle", "--simulate", "7d", "--seed", "3"}, 0,
       nullptr,
       [](const GameOptions& o) {
         // ASSERT leaves the lambda when there is no simulation, which keeps the lines below from
         // dereferencing an empty optional. The loop then goes on with the next row.
         ASSERT_TRUE(o.simulate.has_value());
         EXPECT_EQ(o.simulate->seconds, 7 * kDay);
         // The order of the list is kept, active before idle, and --player counts although it
         // stands before --simulate. The parentheses around the vector stop the macro from taking
         // the comma between the models as one between its own arguments.
         EXPECT_EQ(o.simulate->players, (std::vector<PlayerModel>{PlayerModel::Active, PlayerModel::Idle}));
         // With --simulate the seed is looked for in the simulation's options; the rows without it
         // look in `run.seed`.
         EXPECT_EQ(o.simulate->seed, 3u);
       }},
      {"every model by default", {"--simulate", "1h"}, 0, nullptr,
       [](const GameOptions& o) {
         ASSERT_TRUE(o.simulate.has_value());
         EXPECT_EQ(o.simulate->players.size(), 3u);
       }},
      {"a simulation of nothing", {"--simulate", "0d"}, 2, "--simulate wants a duration such as 24h", nullptr},
      {"a simulated month, the game's longest events", {"--simulate", "30d"}, 0, nullptr,
       [](const GameOptions& o) {
         ASSERT_TRUE(o.simulate.has_value());
         // 30 days are 2592000 seconds, well past the 604800 that --for accepts, so the two
         // options need separate caps.
         EXPECT_EQ(o.simulate->seconds, 30 * kDay);
       }},
      {"a simulation past two months", {"--simulate", "61d"}, 2, "--simulate wants a duration", nullptr},
      {"a headless run past a week", {"--headless", "--for", "8d"}, 2, "--for wants a duration", nullptr},
      {"models without a simulation", {"--player", "idle"}, 2, "go with --simulate DURATION", nullptr},
      {"a model list with a gap", {"--simulate", "1h", "--player", "idle,"}, 2, "--player wants idle, casual, active",
       nullptr},

      {"the largest seed", {"--seed", "4294967295"}, 0, nullptr,
       [](const GameOptions& o) { EXPECT_EQ(o.run.seed, 4294967295u); }},
      {"a seed past 32 bits", {"--seed", "4294967296"}, 2, "--seed wants a whole number from 0 to 4294967295", nullptr},
      {"a negative seed is a value, not an option", {"--seed", "-1"}, 2, "--seed wants a whole number", nullptr},
      {"fps out of range", {"--fps", "1001"}, 2, "--fps wants a whole number from 1 to 1000", nullptr},
      {"a clock", {"--clock", "2026-05-04 10:00:00"}, 0, nullptr,
       [](const GameOptions& o) {
         ASSERT_TRUE(o.run.clock.has_value());
         // Turned back into text, so the row proves the round trip and needs no knowledge of how
         // the clock is stored.
         EXPECT_EQ(engine::FormatDateTime(*o.run.clock), "2026-05-04 10:00:00");
       }},
      {"a clock without seconds", {"--clock", "2026-05-04 10:00"}, 2, "--clock wants \"yyyy-MM-dd HH:mm:ss\"", nullptr},

      {"settings in order, = in the value kept", {"--set", "a=1", "--set", "b=x=y"}, 0, nullptr,
       [](const GameOptions& o) {
         using Set = std::vector<std::pair<std::string, std::string>>;
         // The split is at the first =, so "b=x=y" gives the key b and the value x=y. Settings
         // stay a list in the order given.
         EXPECT_EQ(o.settings, (Set{{"a", "1"}, {"b", "x=y"}}));
       }},
      {"a setting without =", {"--set", "a"}, 2, "--set wants KEY=VALUE", nullptr},
      {"the data directory", {"--data-dir", "/tmp/d"}, 0, nullptr,
       [](const GameOptions& o) {
         EXPECT_EQ(o.dataDir, "/tmp/d");
         EXPECT_TRUE(o.dataDirGiven);
       }},
      {"an empty data directory", {"--data-dir", ""}, 2, "--data-dir wants a folder", nullptr},
      {"an assets folder is kept for later", {"--assets", "/nowhere"}, 0, nullptr,
       [](const GameOptions& o) { EXPECT_EQ(o.assetsDir, "/nowhere"); }},

      {"habits given apart add up", {"--headless", "--bot", "collect", "--bot", "clean"}, 0, nullptr,
       [](const GameOptions& o) {
         EXPECT_TRUE(o.headless);
         EXPECT_TRUE(o.run.botCollect);
         // The second --bot must add to the first and not replace it; otherwise botCollect would
         // be false here.
         EXPECT_TRUE(o.run.botClean);
       }},
      {"a habit list with a gap", {"--bot", "collect,,clean"}, 2, "--bot wants collect, clean or both", nullptr},
      {"standard input as the script", {"--headless", "--script", "-"}, 0, nullptr,
       [](const GameOptions& o) { EXPECT_EQ(o.run.scriptPath, "-"); }},
      {"hosts that never answer", {"--host-adverts", "never", "--report-io", "--save-trace", "t"}, 0, nullptr,
       [](const GameOptions& o) {
         EXPECT_EQ(o.run.hostAdverts, HostAdverts::Never);
         EXPECT_TRUE(o.run.reportIo);
         EXPECT_EQ(o.run.saveTrace, "t");
       }},
      {"an unknown host answer", {"--host-adverts", "maybe"}, 2, "--host-adverts wants watch, abandon or never", nullptr},

      {"an import with force", {"--import-save", "f.dhsave", "--force"}, 0, nullptr,
       [](const GameOptions& o) {
         EXPECT_EQ(o.importPath, "f.dhsave");
         EXPECT_TRUE(o.force);
       }},
      {"an export left without its file", {"--export-save"}, 2, "--export-save needs a value", nullptr},
      {"an empty import", {"--import-save", ""}, 2, "--import-save wants a file", nullptr},
      {"force alone", {"--force"}, 2, "--force goes with --import-save", nullptr},
      {"export and import at once", {"--export-save", "a", "--import-save", "b"}, 2, "go one at a time", nullptr},
      {"an export that would start the game", {"--export-save", "a", "--headless"}, 2, "do not start the game", nullptr},

      {"a flag given a value", {"--headless=yes"}, 2, "--headless takes no value", nullptr},
      {"an unknown option", {"--bogus"}, 2, "unknown option --bogus", nullptr},
      {"a stray word", {"--headless", "stray"}, 2, "unknown option stray", nullptr},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed p = Parse(c.args);
    EXPECT_EQ(p.line.exitCode, c.code);
    // Exit code 0 is shared by a run and by help, so the presence of options is what tells a
    // caller whether to go on.
    EXPECT_EQ(p.line.options.has_value(), c.check != nullptr);
    if (c.code == 2) {
      EXPECT_EQ(p.out, "") << "a refusal prints nothing on stdout";
      // Searching backwards from position 0 can match at the very start and nowhere else, which
      // makes this a prefix test.
      EXPECT_EQ(p.err.rfind("dumpling: ", 0), 0u) << p.err;
      EXPECT_NE(p.err.find(c.says), std::string::npos) << p.err;
    } else {
      EXPECT_EQ(p.err, "");
      if (c.says) {
        EXPECT_NE(p.out.find(c.says), std::string::npos) << p.out;
      }
      // The expectation on `options` above does not stop the test, so it is tested again before
      // the dereference.
      if (c.check && p.line.options) c.check(*p.line.options);
    }
  }
}

// Days count where hours do, and the week's cap is the same in either.
TEST(CommandLine, DurationsInEveryUnit) {
  // A number without a unit is seconds, so "604801" is one second past the week of 604800, and
  // "7.5d" is 648000. "infd" and "nand" are inf and nan followed by the unit d; a NaN compares
  // false with any cap, so a plain "greater than" test would let it through.
  const struct {
    const char* text;
    std::optional<double> seconds;
  } cases[] = {
      {"90s", 90}, {"30m", 1800}, {"2h", 7200}, {"2d", 2 * kDay}, {"1.5", 1.5}, {"0.5d", 0.5 * kDay},
      {"168h", 7 * kDay}, {"7d", 7 * kDay}, {"0d", 0},
      {"7.5d", std::nullopt}, {"8d", std::nullopt}, {"169h", std::nullopt}, {"604801", std::nullopt},
      {"d", std::nullopt}, {"-1d", std::nullopt}, {"2D", std::nullopt}, {"1dd", std::nullopt}, {"", std::nullopt},
      {"infd", std::nullopt}, {"nand", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Compares presence as well as value: "0d" must give a real 0, not the nullopt of a refusal.
    // Refusing zero is left to the option, as --simulate does.
    EXPECT_EQ(ParseDuration(c.text), c.seconds);
  }
}

// Each option in --help comes with what it does, and the durations say how days meet the cap.
TEST(CommandLine, HelpExplainsEveryOption) {
  const Parsed p = Parse({"--help"});
  std::istringstream lines(p.out);
  std::vector<std::string> text;
  // The lines are gathered first because the check below also looks at the line after an option.
  for (std::string line; std::getline(lines, line);) text.push_back(line);
  int options = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const std::string& line = text[i];
    if (!line.starts_with("  -")) continue;
    ++options;
    // Skips the indent, then finds the space that ends the option's first word. For a line holding
    // just "  --x" there is none, and the result is npos.
    const size_t name = line.find(' ', line.find_first_not_of(' '));
    const bool explainedHere = name != std::string::npos && line.find_first_not_of(' ', name) != std::string::npos;
    // A deeper indent of six spaces marks a continuation line; the bounds test covers an option on
    // the last line.
    const bool explainedBelow = i + 1 < text.size() && text[i + 1].starts_with("      ");
    EXPECT_TRUE(explainedHere || explainedBelow) << line;
  }
  // Without this floor, a help text laid out differently would match no line, and the loop would
  // pass having checked nothing.
  EXPECT_GE(options, 20) << p.out;
  // The line break is part of the expected text, so wrapping the help differently fails here.
  EXPECT_NE(p.out.find("at most\n168h, which is 7d"), std::string::npos) << p.out;
  EXPECT_NE(p.out.find("Exit codes: 0"), std::string::npos) << p.out;
}

// ---- the built game ---------------------------------------------------------------------------

using test_support::Args;

// Without a display to open, whatever the desktop running the tests has.
test_support::RunResult RunGame(const Args& args) {
  test_support::RunOptions o;
  // Both go, since either one could lead the game to a desktop: DISPLAY for X11, WAYLAND_DISPLAY
  // for Wayland.
  o.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
  return test_support::Run(DUMPLING_BIN, args, o);
}

// Help and the version are asked for, so they go to stdout and the run ends well; a refusal goes
// to stderr; days count in the script's wait as in the options.
TEST(CommandLine, TheGameAnswersOnTheRightStreamWithTheRightCode) {
  TempDir dir("cmdline");
  // 0.001 of 86400 seconds is the 86.4 s expected in the summary. The temporary stream closes at
  // the end of the statement, so the text is on disk before the game starts.
  std::ofstream(dir.File("day.txt")) << "wait 0.001d\n";
  std::ofstream(dir.File("long.txt")) << "wait 7.5d\n";
  const auto headless = [](Args more) {
    // The shared options go in front of the row's own, on a copy. Seed and clock are pinned so
    // that a run does not depend on when it is made.
    more.insert(more.begin(), {"--headless", "--seed", "7", "--clock", "2026-05-04 10:00:00"});
    return more;
  };
  struct Case {
    Args args;
    int code;
    std::string out;  // a part of stdout; empty: nothing at all
    std::string err;  // likewise for stderr
  };
  // 0.0001d is 8.64 seconds, shown with one decimal as 8.6. The wait of 7.5d is 180 hours, over
  // the cap; its refusal is expected on stdout with code 2 and an empty stderr, unlike that of a
  // bad option.
  const std::vector<Case> cases = {
      {{"--help"}, 0, "--data-dir DIR", ""},
      {{"--version"}, 0, std::string("dumpling ") + engine::Version() + "\n", ""},
      {{"--for", "soon"}, 2, "", "dumpling: --for wants a duration"},
      {{"--bogus"}, 2, "", "dumpling: unknown option --bogus"},
      {headless({"--script", dir.File("day.txt")}), 0, "summary: game time 86.4 s", ""},
      {headless({"--for", "0.0001d"}), 0, "summary: game time 8.6 s", ""},
      {headless({"--script", dir.File("long.txt")}), 2, "wait wants a duration such as 5s, 2m, 1h or 1d, at most 168h (7d)", ""},
  };
  for (const Case& c : cases) {
    // These rows carry no name, so the arguments themselves label a failure.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const test_support::RunResult r = RunGame(c.args);
    // Both streams go into the message, because a wrong code is often explained on the stream the
    // row expects to be empty.
    EXPECT_EQ(r.code, c.code) << r.out << r.err;
    if (c.out.empty()) {
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    }
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
  }
}

}  // namespace
