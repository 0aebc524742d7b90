// The economy simulator as a designer runs it: the built binary, its CSV, its milestone table and
// its plot.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct RunResult {
  int code = -1;
  std::string out;
};

RunResult Shell(const std::string& cmd) {
  RunResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

RunResult Simulate(const std::string& args) {
  return Shell(std::string(DUMPLING_BIN) + " --seed 5 --clock \"2026-05-04 07:00:00\" " + args + " 2>&1");
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Row {
  std::string player;
  double day = 0;
  long long playedMinutes = 0, coins = 0;
  double cash = 0;
  int level = 0, tables = 0;
  long long served = 0, adverts = 0;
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
    if (f.size() != 10) {
      ADD_FAILURE() << "a row of " << f.size() << " fields: " << line;
      continue;
    }
    rows.push_back({f[0], std::stod(f[1]), std::stoll(f[3]), std::stoll(f[4]), std::stod(f[5]), std::stoi(f[6]),
                    std::stoi(f[7]), std::stoll(f[8]), std::stoll(f[9])});
  }
  return rows;
}

class Simulator : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("dumpling-simulate-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// A day of each player: the rows are the minutes each one played at its hours, the models keep
// their habits (the idle player never watches an advert, the active one watches the most) and no
// balance moves backwards without a purchase to explain it.
TEST_F(Simulator, ADayOfEachPlayerIsPlayedAtItsHours) {
  const fs::path csv = dir / "day.csv";
  const RunResult r = Simulate("--simulate 24h --csv " + csv.string());
  ASSERT_EQ(r.code, 0) << r.out;
  std::string header;
  const std::vector<Row> rows = ParseCsv(ReadFile(csv), header);
  EXPECT_EQ(header, "player,day,clock,played_minutes,coins,cash_yuan,level,tables,served,adverts");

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
  ASSERT_EQ(Simulate("--simulate 10h --player casual --csv " + a.string()).code, 0);
  ASSERT_EQ(Simulate("--simulate 10h --player casual --csv " + b.string()).code, 0);
  const std::string text = ReadFile(a);
  EXPECT_GT(text.size(), 100u);
  EXPECT_EQ(text, ReadFile(b));
}

// The night between two days is time away: the next morning's first minute is a new day and the
// record carries over (the coins the offline income paid are kept, not reset).
TEST_F(Simulator, TheGameIsClosedAtNightAndOpenedAgainInTheMorning) {
  const fs::path csv = dir / "two.csv";
  ASSERT_EQ(Simulate("--simulate 36h --player idle --csv " + csv.string()).code, 0);
  std::string header;
  const std::vector<Row> rows = ParseCsv(ReadFile(csv), header);
  ASSERT_EQ(rows.size(), 30u);  // two days' openings, and the first of the third day
  EXPECT_LT(rows[19].day, 1.0);
  EXPECT_GT(rows[20].day, 1.0);
  EXPECT_GE(rows[20].coins, rows[19].coins);
}

TEST_F(Simulator, ThePlotIsAPicture) {
  if (std::system("/usr/bin/python3 -c 'import matplotlib' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-matplotlib is not installed (scripts/install-deps installs it)";
  const fs::path png = dir / "economy.png";
  const RunResult r = Simulate("--simulate 12h --plot " + png.string());
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(ReadFile(png).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << r.out;
}

TEST_F(Simulator, AToolThatCannotRunIsReported) {
  const RunResult r = Simulate("--simulate 1h --player idle --plot " + (dir / "x.png").string() +
                               " --set sim.python=" + (dir / "no-such-python").string());
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("the plot could not be drawn"), std::string::npos) << r.out;
}

// The table a plot is drawn from lives in a temporary of the run's own: a link planted where a
// name made of the process id would go leaves what it leads to alone.
TEST_F(Simulator, ThePlotsTableFollowsNoPlantedLink) {
  const fs::path victim = dir / "victim";
  std::ofstream(victim) << "someone else's file\n";
  const std::string guessed = (fs::temp_directory_path() / "dumpling-simulate-").string();
  const std::string game = std::string(DUMPLING_BIN) + " --seed 5 --simulate 1h --player idle --plot " +
                           (dir / "x.png").string() + " --set sim.python=" + (dir / "no-such-python").string();
  // The shell says its process id first; `exec` keeps it for the game, whose file the link guesses.
  const RunResult r =
      Shell("sh -c 'echo $$; ln -s " + victim.string() + " " + guessed + "$$.csv && exec " + game + "' 2>&1");
  std::error_code ec;
  fs::remove(guessed + r.out.substr(0, r.out.find('\n')) + ".csv", ec);
  EXPECT_EQ(ReadFile(victim), "someone else's file\n") << r.out;
  EXPECT_NE(r.out.find("the plot could not be drawn"), std::string::npos) << r.out;
}

TEST(SimulatorCommandLine, BadOptionsAreUsageErrors) {
  struct Case {
    const char* args;
    const char* says;
  };
  for (const Case& c : {Case{"--simulate 0", "--simulate wants a duration"},
                        Case{"--simulate 200h", "--simulate wants a duration"},
                        Case{"--simulate soon", "--simulate wants a duration"},
                        Case{"--simulate 1h --player lazy", "--player wants idle, casual, active"},
                        Case{"--simulate 1h --player idle,", "--player wants idle, casual, active"},
                        Case{"--player idle", "go with --simulate DURATION"},
                        Case{"--csv out.csv", "go with --simulate DURATION"},
                        Case{"--simulate 1h --csv ''", "--csv wants a file"}}) {
    SCOPED_TRACE(c.args);
    const RunResult r = Simulate(c.args);
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

}  // namespace
