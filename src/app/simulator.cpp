#include "app/simulator.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "app/game_session.h"
#include "app/headless_host.h"
#include "cashout/withdraw_tables.h"
#include "core/tables/table_manager.h"
#include "core/util/money.h"
#include "engine/data_dir.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/resources.h"
#include "engine/settings.h"
#include "player/data_manager.h"
#include "ui/main_page.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

int UnlockedTables(const PlayerData& p) {
  int n = 0;
  for (const TableData& t : p.RestaurantData.TableList) n += t.Unlock ? 1 : 0;
  return n;
}

// A negative `played` is the mark for not reached, so both times are filled in together when the
// milestone is met.
struct Milestone {
  std::string name;
  double played = -1;   // hours played when reached; -1: not reached
  double calendar = -1;  // days since the start
};

// What the simulation tracks of one player, minute by minute.
class Tracker {
 public:
  // The order of these entries is a contract with Observe, which addresses them by number: 0 to 2
  // are the levels, 3 and 4 the tables, and 5 + t the tier at _tiers[t]. The design tables have to
  // be loaded by now, which is why Run builds the tracker after the first boot.
  explicit Tracker(PlayerModel model) : _model(model) {
    for (int level : {5, 10, 20}) _milestones.push_back({"level " + std::to_string(level)});
    _milestones.push_back({"second table"});
    _milestones.push_back({"all tables"});
    if (const auto* tiers = TableManager::GetTable<WithDrawTbl>()) {
      for (const WithDrawConfig& tier : tiers->list) {
        // A tier left out here is left out of both lists, which keeps 5 + t pointing at the right
        // milestone.
        if (tier.maxCount == 0) continue;
        _milestones.push_back({"withdrawal " + MoneyUnits::YuanText(MoneyUnits::FromYuan(tier.amount)) + " yuan"});
        _tiers.push_back(tier);
      }
    }
  }

  void Observe(const PlayerData& p, double playedHours, double days) {
    // The first time counts: a balance that drops again later neither clears a milestone nor moves
    // its time.
    auto reach = [&](size_t i, bool reached) {
      if (reached && _milestones[i].played < 0) _milestones[i] = {_milestones[i].name, playedHours, days};
    };
    reach(0, p.PlayerLevel >= 5);
    reach(1, p.PlayerLevel >= 10);
    reach(2, p.PlayerLevel >= 20);
    const int tables = UnlockedTables(p);
    reach(3, tables >= 2);
    // Without the empty check, a list with no tables would pass as 0 == 0 and be reported as fully
    // unlocked.
    reach(4, !p.RestaurantData.TableList.empty() && tables == static_cast<int>(p.RestaurantData.TableList.size()));
    // A tier is within reach when the player's balances meet its first withdrawal, whatever the
    // tiers below it: what the design data asks of the player, not the order it is taken in.
    const WithDrawData fresh;
    for (size_t t = 0; t < _tiers.size(); ++t) {
      const WithDrawConfig& tier = _tiers[t];
      const auto& levels = tier.SongList();
      // A tier without levels is never reached, and testing that first keeps front() off an empty
      // list.
      reach(5 + t, !levels.empty() && p.Money >= MoneyUnits::FromYuan(tier.amount) &&
                       p.AdCoin >= tier.GetCostAdCoin(fresh) && p.PlayerLevel >= levels.front());
    }
  }

  void Print(std::ostream& out) const {
    for (const Milestone& m : _milestones) {
      // Tier names come from the design data, so a long one is cut at the buffer's size rather
      // than written past it.
      char line[160];
      if (m.played < 0) {
        std::snprintf(line, sizeof line, "  %-7s %-24s not reached", PlayerModelName(_model), m.name.c_str());
      } else {
        std::snprintf(line, sizeof line, "  %-7s %-24s %8.2f h played   day %6.2f", PlayerModelName(_model),
                      m.name.c_str(), m.played, m.calendar);
      }
      out << line << "\n";
    }
  }

 private:
  PlayerModel _model;
  std::vector<Milestone> _milestones;
  std::vector<WithDrawConfig> _tiers;
};

class Simulation {
 public:
  // The options are held by reference and must outlive the run. fps has to be above zero, as it is
  // the divisor here and sets the length of a minute in Play.
  Simulation(const SimulateOptions& o, PlayerModel model, std::ostream* csv)
      : _o(o), _model(model), _csv(csv), _dt(1.0f / static_cast<float>(o.fps)) {}

  // False when the game did not start.
  bool Run(std::ostream& report) {
    const engine::DateTime start = _o.clock ? *_o.clock : engine::Clock::Now();
    const engine::DateTime end = start.AddSeconds(_o.seconds);
    engine::Random::Seed(_o.seed.value_or(1));
    engine::Clock::Set(start);

    std::string error;
    const std::string prefix = std::string("dumpling-simulate-") + PlayerModelName(_model) + "-";
    const fs::path dir = engine::DataDirectory::MakeTemporary(prefix, error);
    if (dir.empty()) {
      std::cout << "error: no data directory for the simulated player: " << error << "\n";
      return false;
    }
    bool ok = true;
    {
      HeadlessHost host(HostAdverts::Watch);
      GameSession session(dir.string(), &host);
      std::optional<Tracker> tracker;
      for (engine::DateTime day = start.Date(); day < end && ok; day = day.AddDays(1)) {
        for (const PlaySession& slot : DailySessions(_model)) {
          const engine::DateTime open = day.AddSeconds(slot.startMinute * 60.0);
          if (open < start) continue;
          if (open >= end) break;
          engine::Clock::Set(open);
          if (!session.Start(true) || !Boot(session, _dt)) {
            ok = false;
            break;
          }
          if (!tracker) tracker.emplace(_model);
          const double seconds = std::min(slot.minutes * 60.0, SecondsBetween(open, end));
          Play(session, host, *tracker, seconds, start);
          session.Stop();
          ++_sessions;
        }
      }
      if (tracker) tracker->Print(report);
    }
    fs::remove_all(dir);
    char line[200];
    std::snprintf(line, sizeof line, "simulated %s: %d sessions, %.1f h played, %lld adverts watched",
                  PlayerModelName(_model), _sessions, _playedSeconds / 3600.0, static_cast<long long>(_adverts));
    std::cout << line << std::endl;
    return ok;
  }

 private:
  static double SecondsBetween(engine::DateTime a, engine::DateTime b) {
    return static_cast<double>(b.ToUnixMilliseconds() - a.ToUnixMilliseconds()) / 1000.0;
  }

  // The start scene runs its flow (version, tables, region, connect) up to the floor.
  static bool Boot(GameSession& session, float dt) {
    // Reaching the main scene is not enough: Play dereferences the session's data without a check,
    // so it has to exist here.
    if (session.RunStartFlow(dt) == GameSession::StartOutcome::MainScene && MainPage::Instance() != nullptr &&
        session.Data() != nullptr)
      return true;
    std::cout << "error: the game did not reach the floor from its start scene\n";
    return false;
  }

  void Play(GameSession& session, HeadlessHost& host, Tracker& tracker, double seconds, engine::DateTime start) {
    // The player is new for each session, so its round of the screens starts again from the first
    // one every time the game is opened.
    SimPlayer player(_model);
    // Frames are counted from 1 so that a full minute has passed when the remainder is zero. Ten
    // minutes at 60 fps are 36000 frames, and the rows fall on 3600, 7200 and so on.
    const int64_t frames = std::llround(seconds * _o.fps);
    const int64_t perMinute = static_cast<int64_t>(_o.fps) * 60;
    for (int64_t i = 1; i <= frames; ++i) {
      session.GetEngine()->Tick(_dt);
      // What the frame sent is answered before the next one, so a run is the same however fast
      // the server is.
      session.AwaitAnswers();
      player.Frame(_dt);
      if (i % perMinute != 0) continue;
      // The host keeps every call; a week of them is counted and let go each minute.
      _adverts += host.Count("playVideoAd");
      host.Clear();
      _playedSeconds += 60;
      const PlayerData& p = *session.Data()->PlayerData();
      const double days = SecondsBetween(start, engine::Clock::Now()) / 86400.0;
      tracker.Observe(p, _playedSeconds / 3600.0, days);
      if (_csv != nullptr) {
        char row[320];
        std::snprintf(row, sizeof row, "%s,%.4f,%s,%.0f,%lld,%s,%d,%d,%d,%lld\n", PlayerModelName(_model), days,
                      engine::FormatDateTime(engine::Clock::Now()).c_str(), _playedSeconds / 60.0,
                      static_cast<long long>(p.Gold), MoneyUnits::YuanText(p.Money).c_str(), p.PlayerLevel,
                      UnlockedTables(p), p.TotalExp(), static_cast<long long>(_adverts));
        *_csv << row;
      }
    }
    // The seconds after the last full minute count as played but get no row and no milestone
    // check. At 60 fps, 90 seconds are 5400 frames, of which 1800 are left over and add 30
    // seconds.
    _playedSeconds += static_cast<double>(frames % perMinute) / _o.fps;
    _adverts += host.Count("playVideoAd");
    host.Clear();
  }

  const SimulateOptions& _o;
  PlayerModel _model;
  std::ostream* _csv;
  float _dt;
  int _sessions = 0;
  double _playedSeconds = 0;
  int64_t _adverts = 0;
};

// The plotting tool: tools/plot_economy.py inside the assets folder (an installed tree) or beside it
// (a checkout), run by the interpreter the setting "sim.python" names; no shell is involved.
std::string PlotScript() {
  const fs::path root = fs::weakly_canonical(fs::path(engine::Resources::Root()));
  std::error_code ec;
  for (const fs::path& p : {root / "tools" / "plot_economy.py", root.parent_path() / "tools" / "plot_economy.py"})
    if (fs::is_regular_file(p, ec)) return p.string();
  return (root.parent_path() / "tools" / "plot_economy.py").string();
}

bool Plot(const std::string& csv, const std::string& png) {
  std::string script = engine::Settings::Get("sim.plot_script");
  if (script.empty()) script = PlotScript();
  const std::string python = engine::Settings::Get("sim.python", "/usr/bin/python3");
  std::vector<std::string> args = {python, script, "--out", png, csv};
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, python.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    std::cout << "error: the plot could not be drawn: " << python << " cannot be started\n";
    return false;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cout << "error: the plot could not be drawn (" << script << " failed)\n";
    return false;
  }
  std::cout << "plot: " << png << std::endl;
  return true;
}

}  // namespace

// Openings must be listed in rising order, because Run stops a day at the first one past the end.
// A new PlayerModel needs an entry here, or at() throws.
const std::vector<PlaySession>& DailySessions(PlayerModel model) {
  // Opening times and lengths of a day's play; the first opening after midnight takes the daily
  // refresh, the gaps between openings are the time away the game pays offline income for.
  static const std::map<PlayerModel, std::vector<PlaySession>> kDays = {
      {PlayerModel::Idle, {{9 * 60, 10}, {21 * 60, 10}}},
      {PlayerModel::Casual, {{8 * 60, 20}, {12 * 60 + 30, 15}, {20 * 60, 30}}},
      {PlayerModel::Active, {{7 * 60 + 30, 45}, {12 * 60, 30}, {18 * 60, 60}, {21 * 60, 60}}},
  };
  return kDays.at(model);
}

int RunSimulation(const SimulateOptions& options) {
  std::string csvPath = options.csvPath;
  fs::path tempFolder;  // for the table a plot is drawn from when no --csv keeps it
  if (csvPath.empty() && !options.plotPath.empty()) {
    std::string error;
    tempFolder = engine::DataDirectory::MakeTemporary("dumpling-simulate-", error);
    if (tempFolder.empty()) {
      std::cout << "error: no folder for the plot's table: " << error << "\n";
      return 1;
    }
    csvPath = (tempFolder / "milestones.csv").string();
  }
  std::ofstream csv;
  if (!csvPath.empty()) {
    csv.open(csvPath, std::ios::trunc);
    if (!csv) {
      std::cout << "error: cannot write " << csvPath << "\n";
      return 1;
    }
    csv << "player,day,clock,played_minutes,coins,cash_yuan,level,tables,served,adverts\n";
  }
  // The game's own lines go to the log file and stderr as ever; a week of them is not kept.
  engine::Log::StopCapture();
  std::ostringstream report;
  int code = 0;
  for (PlayerModel model : options.players) {
    Simulation run(options, model, csv.is_open() ? &csv : nullptr);
    if (!run.Run(report)) code = 1;
  }
  std::cout << "milestones (hours played, days since the start):\n" << report.str();
  if (csv.is_open()) {
    csv.close();
    if (!csv) {
      std::cout << "error: cannot write " << csvPath << "\n";
      code = 1;
    } else if (!options.csvPath.empty()) {
      std::cout << "csv: " << csvPath << std::endl;
    }
  }
  if (code == 0 && !options.plotPath.empty() && !Plot(csvPath, options.plotPath)) code = 1;
  if (!tempFolder.empty()) fs::remove_all(tempFolder);
  return code;
}
