// The economy simulator as a designer runs it: the built binary, its CSV, its milestone table and
// its plot.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using test_support::Args;
using test_support::RunResult;
using test_support::Words;
using test_support::operator+;

// The game with `args`, standard output and error together.
RunResult Game(const Args& args) {
  test_support::RunOptions both;
  both.errorsIntoOutput = true;
  return test_support::Run(DUMPLING_BIN, args, both);
}

RunResult Simulate(const Args& args) { return Game(Args{"--seed", "5", "--clock", "2026-05-04 07:00:00"} + args); }

bool HaveMatplotlib() { return test_support::Run("/usr/bin/python3", {"-c", "import matplotlib"}).code == 0; }

// The printed lines that start with `prefix`, in order.
std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(prefix)) out.push_back(line);
  return out;
}

// Binary mode keeps the bytes as written, which the PNG signature check needs. A file that cannot
// be opened gives an empty string and no error, so callers must check for content.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

constexpr const char* kHeader =
    "player,day,clock,played_minutes,coins,cash_yuan,level,tables,served,adverts,fullscreen_ads,interstitial_ads,"
    "banner_ads,feed_ads,revenue_yuan,paid_yuan,ad_coins,margin_yuan,variant,seed";

struct Row {
  std::string player;
  double day = 0;
  long long playedMinutes = 0, coins = 0;
  double cash = 0;
  int level = 0, tables = 0;
  long long served = 0, adverts = 0;
  long long fullscreen = 0, interstitial = 0, banner = 0, feed = 0;
  double revenue = 0, paid = 0;
  long long adCoins = 0;
  double margin = 0;
  std::string variant;
  unsigned seed = 0;
  std::string line;  // as written, without the variant and the seed
};

std::vector<Row> ParseCsv(const std::string& text, std::string& header) {
  std::vector<Row> rows;
  std::istringstream in(text);
  std::getline(in, header);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) f.push_back(cell);
    if (f.size() != 20) {
      ADD_FAILURE() << "a row of " << f.size() << " fields: " << line;
      continue;
    }
    rows.push_back({f[0], std::stod(f[1]), std::stoll(f[3]), std::stoll(f[4]), std::stod(f[5]), std::stoi(f[6]),
                    std::stoi(f[7]), std::stoll(f[8]), std::stoll(f[9]), std::stoll(f[10]), std::stoll(f[11]),
                    std::stoll(f[12]), std::stoll(f[13]), std::stod(f[14]), std::stod(f[15]), std::stoll(f[16]),
                    std::stod(f[17]), f[18], static_cast<unsigned>(std::stoul(f[19])),
                    line.substr(0, line.rfind(',', line.rfind(',') - 1))});
  }
  return rows;
}

class Simulator : public ::testing::Test {
 protected:
  test_support::TempDir dir{"simulate-test"};
};

// A day of each player: the rows are the minutes each one played at its hours, the models keep
// their habits (the idle player never watches an advert, the active one watches the most) and no
// balance moves backwards without a purchase to explain it.
TEST_F(Simulator, ADayOfEachPlayerIsPlayedAtItsHours) {
  const fs::path csv = dir / "day.csv";
  const RunResult r = Simulate({"--simulate", "24h", "--csv", csv.string()});
  ASSERT_EQ(r.code, 0) << r.out;
  std::string header;
  const std::vector<Row> rows = ParseCsv(ReadFile(csv), header);
  EXPECT_EQ(header, kHeader);

  std::map<std::string, std::vector<Row>> by;
  for (const Row& row : rows) by[row.player].push_back(row);
  // Minutes a day, from the models' openings: 10 + 10, 20 + 15 + 30, 45 + 30 + 60 + 60.
  const std::map<std::string, long long> minutes = {{"idle", 20}, {"casual", 65}, {"active", 195}};
  for (const auto& [player, want] : minutes) {
    SCOPED_TRACE(player);
    ASSERT_EQ(static_cast<long long>(by[player].size()), want);
    for (size_t i = 1; i < by[player].size(); ++i) {
      const Row& a = by[player][i - 1];
      const Row& b = by[player][i];
      EXPECT_EQ(b.playedMinutes, a.playedMinutes + 1);
      EXPECT_GE(b.day, a.day);
      EXPECT_GE(b.level, a.level);
      EXPECT_GE(b.served, a.served);
      EXPECT_GE(b.adverts, a.adverts);
      EXPECT_GE(b.tables, a.tables);
      for (auto [later, earlier] : {std::pair{b.fullscreen, a.fullscreen}, {b.interstitial, a.interstitial},
                                    {b.banner, a.banner}, {b.feed, a.feed}, {b.adCoins, a.adCoins}})
        EXPECT_GE(later, earlier);
      EXPECT_GE(b.revenue, a.revenue);
      EXPECT_GE(b.paid, a.paid);
      EXPECT_EQ(b.variant, "base");
      EXPECT_EQ(b.seed, 5u);
    }
  }
  EXPECT_EQ(by["idle"].back().adverts, 0);
  EXPECT_GT(by["active"].back().adverts, by["casual"].back().adverts);
  // Cleaning and buying pay: the more engaged player is further along.
  EXPECT_GT(by["casual"].back().served, by["idle"].back().served);
  EXPECT_GT(by["active"].back().level, by["idle"].back().level);
  EXPECT_GT(by["casual"].back().tables, by["idle"].back().tables);

  for (const char* line : {"milestones (hours played, days since the start):", "idle    level 5",
                           "casual  second table", "active  withdrawal 0.30 yuan", "simulated active: 4 sessions"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
}

TEST_F(Simulator, TheSameSeedAndClockGiveTheSameCurves) {
  const fs::path a = dir / "a.csv", b = dir / "b.csv";
  ASSERT_EQ(Simulate({"--simulate", "10h", "--player", "casual", "--csv", a.string()}).code, 0);
  ASSERT_EQ(Simulate({"--simulate", "10h", "--player", "casual", "--csv", b.string()}).code, 0);
  const std::string text = ReadFile(a);
  EXPECT_GT(text.size(), 100u);
  EXPECT_EQ(text, ReadFile(b));
}

// The night between two days is time away: the next morning's first minute is a new day and the
// record carries over (the coins the offline income paid are kept, not reset).
TEST_F(Simulator, TheGameIsClosedAtNightAndOpenedAgainInTheMorning) {
  const fs::path csv = dir / "two.csv";
  ASSERT_EQ(Simulate({"--simulate", "36h", "--player", "idle", "--csv", csv.string()}).code, 0);
  std::string header;
  const std::vector<Row> rows = ParseCsv(ReadFile(csv), header);
  ASSERT_EQ(rows.size(), 30u);  // two days' openings, and the first of the third day
  EXPECT_LT(rows[19].day, 1.0);
  EXPECT_GT(rows[20].day, 1.0);
  EXPECT_GE(rows[20].coins, rows[19].coins);
}

TEST_F(Simulator, ThePlotIsAPicture) {
  if (!HaveMatplotlib())
    GTEST_SKIP() << "python3-matplotlib is not installed (scripts/install-deps installs it)";
  for (const char* args : {"--simulate 12h", "--simulate 6h --player casual --seeds 2 --compare slow:Menu.1.eatTime=20"}) {
    SCOPED_TRACE(args);
    const fs::path png = dir / "economy.png";
    fs::remove(png);
    const RunResult r = Simulate(Words(args) + Args{"--plot", png.string()});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(ReadFile(png).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << r.out;
  }
}

TEST_F(Simulator, AToolThatCannotRunIsReported) {
  const RunResult r = Simulate({"--simulate", "1h", "--player", "idle", "--plot", (dir / "x.png").string(), "--set",
                                "sim.python=" + (dir / "no-such-python").string()});
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("the plot could not be drawn"), std::string::npos) << r.out;
}

// The table a plot is drawn from lives in a temporary of the run's own: a link planted where a
// name made of the process id would go leaves what it leads to alone.
TEST_F(Simulator, ThePlotsTableFollowsNoPlantedLink) {
  const fs::path victim = dir / "victim";
  std::ofstream(victim) << "someone else's file\n";
  const std::string guessed = (fs::temp_directory_path() / "dumpling-simulate-").string();
  // The shell says its process id first; `exec` keeps it for the game, whose file the link guesses.
  test_support::RunOptions both;
  both.errorsIntoOutput = true;
  const RunResult r = test_support::Run(
      "/bin/sh",
      {"-c", "echo $$; victim=$1; guessed=$2; shift 2; ln -s \"$victim\" \"$guessed$$.csv\" && exec \"$@\"", "sh",
       victim.string(), guessed, DUMPLING_BIN, "--seed", "5", "--simulate", "1h", "--player", "idle", "--plot",
       (dir / "x.png").string(), "--set", "sim.python=" + (dir / "no-such-python").string()},
      both);
  std::error_code ec;
  fs::remove(guessed + r.out.substr(0, r.out.find('\n')) + ".csv", ec);
  EXPECT_EQ(ReadFile(victim), "someone else's file\n") << r.out;
  EXPECT_NE(r.out.find("the plot could not be drawn"), std::string::npos) << r.out;
}

TEST(SimulatorCommandLine, BadOptionsAreUsageErrors) {
  struct Case {
    const char* args;
    const char* says;
    Args after = {};  // words that hold a space, or nothing at all
  };
  for (const Case& c : {Case{"--simulate 0", "--simulate wants a duration"},
                        Case{"--simulate 61d", "--simulate wants a duration such as 24h or 30d, at most 60d"},
                        Case{"--simulate 1441h", "at most 60d"},
                        Case{"--for 8d --headless", "at most 168h (7d)"},
                        Case{"--simulate soon", "--simulate wants a duration"},
                        Case{"--simulate 1h --player lazy", "--player wants idle, casual, active"},
                        Case{"--simulate 1h --player idle,", "--player wants idle, casual, active"},
                        Case{"--player idle", "go with --simulate DURATION"},
                        Case{"--csv out.csv", "go with --simulate DURATION"},
                        Case{"--simulate 1h --csv", "--csv wants a file", {""}},
                        Case{"--simulate 1h --withdraw sometimes", "--withdraw wants every, first or never"},
                        Case{"--withdraw never", "go with --simulate DURATION"},
                        Case{"--simulate 1h --vary Menu.gold", "--vary wants TABLE.ID.MEMBER=VALUE"},
                        Case{"--simulate 1h --vary Menu.1.gold", "--vary wants TABLE.ID.MEMBER=VALUE"},
                        Case{"--simulate 1h --vary Config.Key.value.x=1", "--vary wants TABLE.ID.MEMBER=VALUE"},
                        Case{"--simulate 1h --compare Menu.1.gold=9", "--compare wants NAME:VARY"},
                        Case{"--simulate 1h --compare base:Menu.1.gold=9", "a name of its own, other than base"},
                        Case{"--simulate 1h --compare a:Menu.1.gold=9 --compare a:Menu.1.gold=8", "a name of its own"},
                        Case{"--simulate 1h --compare", "--compare wants NAME:VARY", {"a b:Menu.1.gold=9"}},
                        Case{"--simulate 1h --compare a:", "--compare wants NAME:VARY"},
                        Case{"--simulate 1h --compare a:Menu.1.gold=9,", "a change after the last comma is missing"},
                        Case{"--simulate 1h --seeds 0", "--seeds wants a whole number from 1 to 50"},
                        Case{"--simulate 1h --check", "--check wants a file", {""}}}) {
    SCOPED_TRACE(c.args);
    const RunResult r = Simulate(Words(c.args) + c.after);
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

// A table change the tables do not take is a usage error once the assets are read, before anything
// is played: the table, the row and the member must exist, the value must be of the member's kind
// and the table's own row checks must keep the row.
TEST(SimulatorCommandLine, TableChangesTheTablesDoNotTakeAreUsageErrors) {
  struct Case {
    const char* args;
    const char* says;
  };
  for (const Case& c : {Case{"--vary Nope.1.gold=1", "the game has no table Nope"},
                        Case{"--vary Menu.99.gold=1", "Menu has no row id 99"},
                        Case{"--vary Menu.1.goldd=1", "Menu row 1 has no member goldd"},
                        Case{"--vary Menu.1.gold=lots", "Menu.1.gold wants a whole number"},
                        Case{"--vary Menu.1.gold=1.5", "Menu.1.gold wants a whole number"},
                        Case{"--vary WithDraw.1.amount=x", "WithDraw.1.amount wants a number"},
                        Case{"--vary Menu.1.gold=-5", "gold: -5 (at least 0)"},
                        Case{"--vary Menu.3.fullAdPro=150", "fullAdPro: 150"},
                        Case{"--vary LevelUp.99999.LevelUpExp=5", "LevelUp has no row Level 99999"},
                        Case{"--vary SevenGoal.1.count=3", "name one alone"},
                        Case{"--vary Config.NoSuchSetting=1", "Config has no row key NoSuchSetting"},
                        Case{"--vary Config.CustomerMenuTime=soon", "wants a whole number"},
                        Case{"--compare fast:Menu.1.gold=40,Menu.1.nope=2", "--compare fast: Menu.1.nope=2"}}) {
    SCOPED_TRACE(c.args);
    const RunResult r = Simulate(Words("--simulate 1h --player idle") + Words(c.args));
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("simulated "), std::string::npos) << r.out;
  }
}

// Without --clock every player starts where the first did: the active player of a run of all
// three plays the day it plays alone.
TEST_F(Simulator, EveryPlayerStartsOnTheSameCalendarWithoutAClock) {
  // The combined run takes the machine's clock and says which; the single-type run is given that
  // moment: the active player of the combined run must play the very days it plays alone.
  const Args game = {"--seed", "5", "--simulate", "24h"};
  const RunResult all = Game(game + Args{"--csv", (dir / "all.csv").string()});
  ASSERT_EQ(all.code, 0) << all.out;
  const std::vector<std::string> said = LinesStarting(all.out, "calendar: from ");
  ASSERT_EQ(said.size(), 1u) << all.out;
  const std::string clock = said[0].substr(std::string("calendar: from ").size(), 19);
  const RunResult single =
      Game(game + Args{"--clock", clock, "--player", "active", "--csv", (dir / "alone.csv").string()});
  ASSERT_EQ(single.code, 0) << single.out;
  EXPECT_TRUE(LinesStarting(single.out, "calendar: from ").empty()) << "a run given its clock says none";
  const std::vector<std::string> milestones = LinesStarting(single.out, "  active  ");
  ASSERT_FALSE(milestones.empty()) << single.out;
  EXPECT_EQ(LinesStarting(all.out, "  active  "), milestones) << all.out;
  auto played = [](const Row& row) {
    return std::to_string(row.playedMinutes) + " " + std::to_string(row.coins) + " " + std::to_string(row.level) +
           " " + std::to_string(row.served) + " " + std::to_string(row.adverts);
  };
  std::string header;
  std::vector<std::string> inAll, alone;
  for (const Row& row : ParseCsv(ReadFile(dir / "all.csv"), header))
    if (row.player == "active") inAll.push_back(played(row));
  for (const Row& row : ParseCsv(ReadFile(dir / "alone.csv"), header)) alone.push_back(played(row));
  ASSERT_FALSE(alone.empty());
  EXPECT_EQ(inAll, alone);
}

// The players withdraw through the screens (WeChat bound through the host's login first) and the
// server pays: the CSV's payouts come from its ledger. The cash a payout takes leaves the record as
// the ledger books it, so cash and payouts together never fall.
TEST_F(Simulator, PlayersWithdrawTheirWayAndTheLedgerSaysWhatWasPaid) {
  struct Case {
    const char* args;
    double paidAtLeast, paidAtMost;
  };
  for (const Case& c : {Case{"--player active", 0.8, 100},
                        Case{"--player active --withdraw first", 0.3, 0.3},
                        Case{"--player active --withdraw first --vary WithDraw.1.amount=0.2", 0.2, 0.2},
                        Case{"--player active --withdraw never", 0, 0},
                        Case{"--player casual", 0.3, 100},
                        Case{"--player casual --withdraw never", 0, 0}}) {
    SCOPED_TRACE(c.args);
    const fs::path csv = dir / "paid.csv";
    // The first morning: both openings of the casual player, the first two of the active one.
    const RunResult r = Simulate(Args{"--simulate", "6h", "--csv", csv.string()} + Words(c.args));
    ASSERT_EQ(r.code, 0) << r.out;
    std::string header;
    const std::vector<Row> rows = ParseCsv(ReadFile(csv), header);
    ASSERT_FALSE(rows.empty());
    EXPECT_GE(rows.back().paid, c.paidAtLeast - 1e-9);
    EXPECT_LE(rows.back().paid, c.paidAtMost + 1e-9);
    for (size_t i = 1; i < rows.size(); ++i) {
      // Cash is shown cut to the cent.
      EXPECT_GE(rows[i].cash + rows[i].paid, rows[i - 1].cash + rows[i - 1].paid - 0.01) << rows[i].line;
      EXPECT_NEAR(rows[i].margin, rows[i].revenue - rows[i].paid, 1e-4) << rows[i].line;
    }
  }
}

// Each advert kind is paid at its own rate: with rates far apart the revenue of every row is the
// sum of each kind's views at its rate, so a kind counted in another's column shows.
TEST_F(Simulator, AdvertRevenueIsEachKindAtItsRate) {
  const fs::path csv = dir / "revenue.csv";
  const RunResult r = Simulate(Args{"--simulate", "6h", "--player", "active", "--csv", csv.string()} +
                               Words("--set sim.revenue.video=1000.0 --set sim.revenue.fullscreen=2000.0"
                                     " --set sim.revenue.interstitial=4000.0 --set sim.revenue.banner=8000.0"
                                     " --set sim.revenue.feed=16000.0"));
  ASSERT_EQ(r.code, 0) << r.out;
  std::string header;
  const std::vector<Row> rows = ParseCsv(ReadFile(csv), header);
  ASSERT_FALSE(rows.empty());
  const Row& last = rows.back();
  for (long long kind : {last.adverts, last.fullscreen, last.interstitial, last.banner, last.feed})
    EXPECT_GT(kind, 0) << last.line;
  for (const Row& row : rows) {
    const double want = static_cast<double>(row.adverts + 2 * row.fullscreen + 4 * row.interstitial +
                                            8 * row.banner + 16 * row.feed);
    ASSERT_NEAR(row.revenue, want, 1e-6) << row.line;
  }
  // The summary's last line is the last row's.
  const std::vector<std::string> economy = LinesStarting(r.out, "  active    0.25");
  ASSERT_EQ(economy.size(), 1u) << r.out;
  char revenue[32];
  std::snprintf(revenue, sizeof revenue, "%.4f", last.revenue);
  EXPECT_NE(economy[0].find(revenue), std::string::npos) << economy[0];
}

// The summary gives the cumulative figures at day 1 (and 7 and 30 when the run is that long) and
// at the end of a run of another length.
TEST_F(Simulator, TheSummaryAddsUpTheDays) {
  const RunResult r = Simulate(Words("--simulate 36h --player idle,casual"));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("economy (cumulative"), std::string::npos) << r.out;
  for (const char* player : {"idle", "casual"}) {
    std::vector<std::string> days;
    for (const std::string& line : LinesStarting(r.out, std::string("  ") + player + " "))
      if (line.find(" h played") == std::string::npos && line.find("not reached") == std::string::npos)
        days.push_back(line.substr(10, 6));
    EXPECT_EQ(days, (std::vector<std::string>{"  1.00", "  1.50"})) << r.out;
  }
}

// A comparison plays the base run exactly as a run without one, then each variant on the same
// players, seed and clock; the CSV tells the variants apart and the summary each milestone's change.
TEST_F(Simulator, VariantsArePlayedBesideTheBaseRun) {
  const fs::path plain = dir / "plain.csv", compared = dir / "compared.csv";
  ASSERT_EQ(Simulate({"--simulate", "10h", "--player", "casual", "--csv", plain.string()}).code, 0);
  const RunResult r = Simulate({"--simulate", "10h", "--player", "casual", "--csv", compared.string(), "--compare",
                                "rich:Menu.1.gold=300,Menu.2.gold=400"});
  ASSERT_EQ(r.code, 0) << r.out;
  std::string header;
  const std::vector<Row> base = ParseCsv(ReadFile(plain), header);
  std::vector<std::string> baseLines, againLines;
  for (const Row& row : base) baseLines.push_back(row.line);
  std::vector<Row> rich;
  for (const Row& row : ParseCsv(ReadFile(compared), header)) {
    if (row.variant == "base") againLines.push_back(row.line);
    else if (row.variant == "rich") rich.push_back(row);
    else ADD_FAILURE() << row.variant;
  }
  EXPECT_EQ(againLines, baseLines);
  ASSERT_EQ(rich.size(), base.size());
  EXPECT_GT(rich.back().coins + rich.back().tables * 100000LL, base.back().coins + base.back().tables * 100000LL);
  EXPECT_NE(r.out.find("variant rich (Menu.1.gold=300 Menu.2.gold=400), each milestone against the base run:"),
            std::string::npos)
      << r.out;
  const std::vector<std::string> changes = LinesStarting(r.out, "  casual  second table");
  ASSERT_EQ(changes.size(), 2u) << r.out;
  EXPECT_NE(changes[1].find(" h "), std::string::npos) << changes[1];
}

// Seeds follow one another from --seed: each run is the run that seed alone gives.
TEST_F(Simulator, SeedsRunOneAfterAnother) {
  const fs::path two = dir / "two.csv", six = dir / "six.csv";
  const RunResult r = Simulate({"--simulate", "6h", "--player", "casual", "--seeds", "2", "--csv", two.string()});
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("the median of 2 seeds"), std::string::npos) << r.out;
  ASSERT_EQ(Game({"--seed", "6", "--clock", "2026-05-04 07:00:00", "--simulate", "6h", "--player", "casual", "--csv",
                 six.string()}).code, 0);
  std::string header;
  std::map<unsigned, std::vector<std::string>> bySeed;
  for (const Row& row : ParseCsv(ReadFile(two), header)) bySeed[row.seed].push_back(row.line);
  std::vector<std::string> alone;
  for (const Row& row : ParseCsv(ReadFile(six), header)) alone.push_back(row.line);
  ASSERT_EQ(bySeed.size(), 2u);
  EXPECT_EQ(bySeed[5].size(), alone.size());
  EXPECT_EQ(bySeed[6], alone);
}

// A targets table holds the milestones to their windows: a table change that moves the first hour
// out of its window fails the check, a table out of form is a usage error.
TEST_F(Simulator, TargetsAreChecked) {
  struct Case {
    const char* targets;
    const char* args;
    int code;
    const char* says;
  };
  const std::string head = "# the first hour\nplayer,milestone,measure,from,to\n";
  for (const Case& c : {
           Case{"active,level 5,hours,0.35,0.65\nactive,level 20,never,,1\n", "", 0, "check: 2 of 2 targets met"},
           Case{"active,level 5,hours,0.35,0.65\n", "--vary LevelUp.5.LevelUpExp=900", 1, "check: MISS active  level 5"},
           Case{"active,level 5,never,,1\n", "", 1, "check: MISS active  level 5"},
           Case{"active,second table,days,0,0.01\n", "", 1, "check: MISS"},
           Case{"active,level 55,days,0,1\n", "", 1, "has no milestone \"level 55\""},
           Case{"lazy,level 5,days,0,1\n", "", 2, "line 3: the player is idle, casual or active"},
           Case{"active,level 5,weeks,0,1\n", "", 2, "line 3: the measure is hours"},
           Case{"active,level 5,days,2,1\n", "", 2, "from no more than to"},
           Case{"active,level 5,days,0,61\n", "", 2, "a window ends by 60d"},
           Case{"active,level 5,never,1,2\n", "", 2, "never leaves from empty"},
           Case{"active,level 5,days,0\n", "", 2, "wants 5 fields"},
       }) {
    SCOPED_TRACE(c.targets);
    const fs::path file = dir / "targets.csv";
    std::ofstream(file) << head << c.targets;
    const RunResult r = Simulate(Args{"--check", file.string()} + Words(c.args));
    EXPECT_EQ(r.code, c.code) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  std::ofstream(dir / "empty.csv") << "player,milestone\n";
  const RunResult r = Simulate({"--check", (dir / "empty.csv").string()});
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find("the heading must be player,milestone,measure,from,to"), std::string::npos) << r.out;
}

// The plot tool is the program's own, wherever the assets come from: a copy of the assets folder
// holds no tools.
TEST_F(Simulator, ThePlotToolIsFoundBesideTheProgramWithOtherAssets) {
  if (!HaveMatplotlib())
    GTEST_SKIP() << "python3-matplotlib is not installed (scripts/install-deps installs it)";
  const fs::path copy = dir / "elsewhere" / "assets";
  fs::create_directories(copy.parent_path());
  fs::copy(DUMPLING_ASSETS_DIR, copy, fs::copy_options::recursive);
  const fs::path png = dir / "elsewhere.png";
  const RunResult r = Simulate({"--assets", copy.string(), "--simulate", "3h", "--player", "idle", "--plot", png.string()});
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(ReadFile(png).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << r.out;
}

}  // namespace
