#include "app/tools/simulator.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>

#include "app/embedded_server.h"
#include "app/game_session.h"
#include "app/headless/headless_host.h"
#include "cashout/withdraw_tables.h"
#include "core/tables/table_manager.h"
#include "core/util/money.h"
#include "engine/data_dir.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/resources.h"
#include "engine/settings.h"
#include "player/data_manager.h"
#include "server/game_server.h"
#include "server/player_store.h"
#include "ui/main_page.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The advert kinds as the host is asked for them, and the setting of each one's revenue.
struct AdvertKind {
  const char* hostCall;
  const char* name;  // of the setting sim.revenue.<name> and the CSV column <name>_ads
};
constexpr std::array<AdvertKind, 5> kAdvertKinds = {{{"playVideoAd", "video"},
                                                     {"playFullScreen", "fullscreen"},
                                                     {"showInteractionAd", "interstitial"},
                                                     {"showBannerAd", "banner"},
                                                     {"showFeedAd", "feed"}}};
using AdvertCounts = std::array<int64_t, kAdvertKinds.size()>;

// Yuan per thousand views of each kind.
std::array<double, kAdvertKinds.size()> RevenueRates() {
  std::array<double, kAdvertKinds.size()> rates{};
  for (size_t k = 0; k < kAdvertKinds.size(); ++k)
    rates[k] = std::max(0.0, engine::Settings::GetDouble(std::string("sim.revenue.") + kAdvertKinds[k].name, 0.0));
  return rates;
}

double SecondsBetween(engine::DateTime a, engine::DateTime b) {
  return static_cast<double>(b.ToUnixMilliseconds() - a.ToUnixMilliseconds()) / 1000.0;
}

int UnlockedTables(const PlayerData& p) {
  int n = 0;
  for (const TableData& t : p.RestaurantData.TableList) n += t.Unlock ? 1 : 0;
  return n;
}

struct Milestone {
  std::string name;
  double played = -1;   // hours played when reached; -1: not reached
  double calendar = -1;  // days since the start
};

// What one minute of play showed.
struct MinuteRow {
  double days = 0;
  engine::DateTime clock;
  double playedMinutes = 0;
  int64_t coins = 0;
  int64_t cash = 0;  // ten-thousandths of a yuan
  int level = 0;
  int tables = 0;
  int served = 0;
  AdvertCounts adverts{};  // cumulative, per kind
  int adCoin = 0;
  // From the server's ledger once the run is over.
  int64_t paid = 0;  // ten-thousandths of a yuan
  int adCoinsEarned = 0;
};

// One player's run, from its first minute to the ledger read at the end.
struct PlayerRun {
  PlayerModel model = PlayerModel::Idle;
  std::string variant;
  uint32_t seed = 0;
  bool ok = true;
  std::vector<Milestone> milestones;
  std::vector<MinuteRow> rows;
  int sessions = 0;
  double playedSeconds = 0;
};

// What the simulation tracks of one player, minute by minute.
class Tracker {
 public:
  Tracker() {
    for (int level : {5, 10, 20}) _milestones.push_back({"level " + std::to_string(level)});
    _milestones.push_back({"second table"});
    _milestones.push_back({"all tables"});
    if (const auto* tiers = TableManager::GetTable<WithDrawTbl>()) {
      for (const WithDrawConfig& tier : tiers->list) {
        if (tier.maxCount == 0) continue;
        _milestones.push_back({"withdrawal " + MoneyUnits::YuanText(MoneyUnits::FromYuan(tier.amount)) + " yuan"});
        _tiers.push_back(tier);
      }
    }
  }

  // What the player's withdrawals took so far counts as had: a tier is within reach of what was
  // earned, whether or not the player spent it on a tier below.
  struct Spent {
    int64_t cash = 0;
    int adCoins = 0;
  };
  static Spent SpentOnWithdrawals(const PlayerData& p) {
    Spent spent;
    const auto* tiers = TableManager::GetTable<WithDrawTbl>();
    if (tiers == nullptr) return spent;
    for (const WithDrawLimitItem& taken : p.WithDrawData.WithDrawList) {
      const WithDrawConfig* tier = tiers->GetDrawItemById(taken.id);
      if (tier == nullptr) continue;
      spent.cash += taken.count * MoneyUnits::FromYuan(tier->amount);
      const std::vector<int>& costs = tier->CostList();
      for (int k = 0; k < taken.count && !costs.empty(); ++k)
        spent.adCoins += costs[std::min(static_cast<size_t>(k), costs.size() - 1)];
    }
    return spent;
  }

  void Observe(const PlayerData& p, double playedHours, double days) {
    const Spent spent = SpentOnWithdrawals(p);
    auto reach = [&](size_t i, bool reached) {
      if (reached && _milestones[i].played < 0) _milestones[i] = {_milestones[i].name, playedHours, days};
    };
    reach(0, p.PlayerLevel >= 5);
    reach(1, p.PlayerLevel >= 10);
    reach(2, p.PlayerLevel >= 20);
    const int tables = UnlockedTables(p);
    reach(3, tables >= 2);
    reach(4, !p.RestaurantData.TableList.empty() && tables == static_cast<int>(p.RestaurantData.TableList.size()));
    // A tier is within reach when the player's balances meet its first withdrawal, whatever the
    // tiers below it: what the design data asks of the player, not the order it is taken in.
    const WithDrawData fresh;
    for (size_t t = 0; t < _tiers.size(); ++t) {
      const WithDrawConfig& tier = _tiers[t];
      const auto& levels = tier.SongList();
      reach(5 + t, !levels.empty() && p.Money + spent.cash >= MoneyUnits::FromYuan(tier.amount) &&
                       p.AdCoin + spent.adCoins >= tier.GetCostAdCoin(fresh) && p.PlayerLevel >= levels.front());
    }
  }

  const std::vector<Milestone>& Milestones() const { return _milestones; }

 private:
  std::vector<Milestone> _milestones;
  std::vector<WithDrawConfig> _tiers;
};

// The payouts the embedded server's ledger holds for the player: when and how much.
struct Payout {
  engine::DateTime at;
  int64_t amount = 0;
};

std::vector<Payout> ReadLedger(const fs::path& gameDir, const std::string& playerId) {
  std::vector<Payout> out;
  const ServerOptions server = ServerOptions::FromSettings();
  StoreOptions store = server.StoreSettings();
  store.log = nullptr;
  std::string error;
  const std::unique_ptr<PlayerStore> ledger =
      OpenPlayerStore(server.db, (gameDir / EmbeddedServer::kFolderName).string(),
                      (fs::path(engine::Resources::Root()) / "server").string(), store, error);
  if (!ledger) {
    std::cout << "error: the server's ledger cannot be read: " << error << "\n";
    return out;
  }
  const auto entries = ledger->Ledger(playerId);
  if (!entries.Ok()) {
    std::cout << "error: the server's ledger cannot be read\n";
    return out;
  }
  for (const LedgerEntry& e : entries.value) {
    if (e.outcome != kLedgerPaid) continue;
    if (auto at = engine::ParseDateTime(e.at)) out.push_back({*at, e.amount});
  }
  std::sort(out.begin(), out.end(), [](const Payout& a, const Payout& b) { return a.at < b.at; });
  return out;
}

// Whether what a player has reached so far decides all of its targets (hours played, days).
using Decided = std::function<bool(const std::vector<Milestone>&, double, double)>;

class Simulation {
 public:
  Simulation(const SimulateOptions& o, double seconds, engine::DateTime start, uint32_t seed, PlayerRun& run,
             Decided decided)
      : _o(o), _seconds(seconds), _start(start), _seed(seed), _run(run), _decided(std::move(decided)),
        _dt(1.0f / static_cast<float>(o.fps)) {}

  void Run() {
    engine::DateTime end = _start.AddSeconds(_seconds);
    engine::Random::Seed(_seed);
    engine::Clock::Set(_start);
    const PlayerModel model = _run.model;

    std::string error;
    const std::string prefix = std::string("dumpling-simulate-") + PlayerModelName(model) + "-";
    const fs::path dir = engine::DataDirectory::MakeTemporary(prefix, error);
    if (dir.empty()) {
      std::cout << "error: no data directory for the simulated player: " << error << "\n";
      _run.ok = false;
      return;
    }
    std::string playerId;
    {
      HeadlessHost host(HostAdverts::Watch);
      GameSession session(dir.string(), &host, engine::StoreDurability::Throwaway);
      std::optional<Tracker> tracker;
      for (engine::DateTime day = _start.Date(); day < end && _run.ok; day = day.AddDays(1)) {
        for (const PlaySession& slot : DailySessions(model)) {
          const engine::DateTime open = day.AddSeconds(slot.startMinute * 60.0);
          if (open < _start) continue;
          if (open >= end) break;
          engine::Clock::Set(open);
          if (!session.Start(true) || !Boot(session, _dt)) {
            _run.ok = false;
            break;
          }
          if (!tracker) tracker.emplace();
          playerId = session.Data()->PlayerData()->GUID;
          const double seconds = std::min(slot.minutes * 60.0, SecondsBetween(open, end));
          Play(session, host, *tracker, seconds);
          session.Stop();
          ++_run.sessions;
          // A run for targets ends once they are all decided, met or missed.
          if (_decided && _decided(tracker->Milestones(), _run.playedSeconds / 3600.0,
                                   SecondsBetween(_start, engine::Clock::Now()) / 86400.0)) {
            end = engine::Clock::Now();
            break;
          }
        }
      }
      if (tracker) _run.milestones = tracker->Milestones();
    }
    // The server has stopped with the session: its ledger is read as its operator reads it.
    if (!playerId.empty()) AddLedger(ReadLedger(dir, playerId));
    fs::remove_all(dir);
    char line[200];
    std::snprintf(line, sizeof line, "simulated %s: %d sessions, %.1f h played, %lld adverts watched",
                  PlayerModelName(model), _run.sessions, _run.playedSeconds / 3600.0,
                  static_cast<long long>(_adverts[0]));
    std::cout << line << std::endl;
  }

 private:
  // The start scene runs its flow (version, tables, region, connect) up to the floor.
  static bool Boot(GameSession& session, float dt) {
    if (session.RunStartFlow(dt) == GameSession::StartOutcome::MainScene && MainPage::Instance() != nullptr &&
        session.Data() != nullptr)
      return true;
    std::cout << "error: the game did not reach the floor from its start scene\n";
    return false;
  }

  void CountAdverts(HeadlessHost& host) {
    // The host keeps every call; a month of them is counted and let go each minute.
    for (size_t k = 0; k < kAdvertKinds.size(); ++k) _adverts[k] += host.Count(kAdvertKinds[k].hostCall);
    host.Clear();
  }

  void Play(GameSession& session, HeadlessHost& host, Tracker& tracker, double seconds) {
    SimPlayer player(_run.model, _o.withdraw);
    const int64_t frames = std::llround(seconds * _o.fps);
    const int64_t perMinute = static_cast<int64_t>(_o.fps) * 60;
    for (int64_t i = 1; i <= frames; ++i) {
      session.GetEngine()->Tick(_dt);
      // What the frame sent is answered before the next one, so a run is the same however fast
      // the server is.
      session.AwaitAnswers();
      player.Frame(_dt);
      if (i % perMinute != 0) continue;
      CountAdverts(host);
      _run.playedSeconds += 60;
      const PlayerData& p = *session.Data()->PlayerData();
      const engine::DateTime now = engine::Clock::Now();
      const double days = SecondsBetween(_start, now) / 86400.0;
      tracker.Observe(p, _run.playedSeconds / 3600.0, days);
      MinuteRow row;
      row.days = days;
      row.clock = now;
      row.playedMinutes = _run.playedSeconds / 60.0;
      row.coins = p.Gold;
      row.cash = p.Money;
      row.level = p.PlayerLevel;
      row.tables = UnlockedTables(p);
      row.served = p.TotalExp();
      row.adverts = _adverts;
      row.adCoin = p.AdCoin;
      row.adCoinsEarned = p.AdCoin + Tracker::SpentOnWithdrawals(p).adCoins;
      _run.rows.push_back(row);
    }
    _run.playedSeconds += static_cast<double>(frames % perMinute) / _o.fps;
    CountAdverts(host);
  }

  void AddLedger(const std::vector<Payout>& payouts) {
    size_t next = 0;
    int64_t paid = 0;
    for (MinuteRow& row : _run.rows) {
      for (; next < payouts.size() && !(row.clock < payouts[next].at); ++next) paid += payouts[next].amount;
      row.paid = paid;
    }
  }

  const SimulateOptions& _o;
  double _seconds;
  engine::DateTime _start;
  uint32_t _seed;
  PlayerRun& _run;
  Decided _decided;
  float _dt;
  AdvertCounts _adverts{};
};

// The median and the other values of a milestone over seeds; not reached counts as later than all.
double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  for (double& x : v)
    if (x < 0) x = INFINITY;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  const double m = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return std::isfinite(m) ? m : -1;
}

// The runs of one player and variant (one per seed).
using RunGroup = std::vector<const PlayerRun*>;

std::vector<Milestone> MedianMilestones(const RunGroup& runs) {
  std::vector<Milestone> out;
  if (runs.empty()) return out;
  out = runs.front()->milestones;
  for (size_t i = 0; i < out.size(); ++i) {
    std::vector<double> played, days;
    for (const PlayerRun* r : runs) {
      if (i >= r->milestones.size()) continue;
      played.push_back(r->milestones[i].played);
      days.push_back(r->milestones[i].calendar);
    }
    out[i].played = Median(played);
    out[i].calendar = out[i].played < 0 ? -1 : Median(days);
  }
  return out;
}

std::string MilestoneLine(PlayerModel model, const Milestone& m) {
  char line[160];
  if (m.played < 0) {
    std::snprintf(line, sizeof line, "  %-7s %-24s not reached", PlayerModelName(model), m.name.c_str());
  } else {
    std::snprintf(line, sizeof line, "  %-7s %-24s %8.2f h played   day %6.2f", PlayerModelName(model), m.name.c_str(),
                  m.played, m.calendar);
  }
  return line;
}

// The cumulative figures of a row: revenue at the rates, the payouts, the margin between them.
struct Economy {
  AdvertCounts adverts{};
  double revenue = 0;
  double paid = 0;
  double adCoins = 0;
  double Margin() const { return revenue - paid; }
};

Economy EconomyOf(const MinuteRow& row, const std::array<double, kAdvertKinds.size()>& rates) {
  Economy e;
  e.adverts = row.adverts;
  for (size_t k = 0; k < kAdvertKinds.size(); ++k) e.revenue += static_cast<double>(row.adverts[k]) * rates[k] / 1000.0;
  e.paid = static_cast<double>(row.paid) / static_cast<double>(MoneyUnits::kPerYuan);
  e.adCoins = row.adCoinsEarned;
  return e;
}

// The last minute played by `days` since the start; nothing before the first.
const MinuteRow* RowAt(const PlayerRun& run, double days) {
  const MinuteRow* found = nullptr;
  for (const MinuteRow& row : run.rows) {
    if (row.days > days) break;
    found = &row;
  }
  return found;
}

void PrintEconomy(std::ostream& out, const std::vector<std::pair<PlayerModel, RunGroup>>& groups, double runDays,
                  const std::array<double, kAdvertKinds.size()>& rates) {
  out << "economy (cumulative; yuan; revenue at the sim.revenue.* rates, paid out from the server's ledger):\n";
  char line[240];
  std::snprintf(line, sizeof line, "  %-7s %6s %7s %7s %7s %7s %7s %9s %9s %8s %9s\n", "player", "day", "video",
                "fullscr", "interst", "banner", "feed", "revenue", "paid", "adcoins", "margin");
  out << line;
  std::vector<double> days;
  for (double d : {1.0, 7.0, 30.0})
    if (d < runDays + 1e-9) days.push_back(d);
  if (days.empty() || days.back() < runDays - 1e-9) days.push_back(runDays);
  for (const auto& [model, runs] : groups) {
    for (double d : days) {
      // The median of each figure over the seeds.
      std::vector<std::vector<double>> figures(kAdvertKinds.size() + 4);
      for (const PlayerRun* r : runs) {
        const MinuteRow* row = RowAt(*r, d);
        const Economy e = row != nullptr ? EconomyOf(*row, rates) : Economy{};
        for (size_t k = 0; k < kAdvertKinds.size(); ++k) figures[k].push_back(static_cast<double>(e.adverts[k]));
        figures[kAdvertKinds.size()].push_back(e.revenue);
        figures[kAdvertKinds.size() + 1].push_back(e.paid);
        figures[kAdvertKinds.size() + 2].push_back(e.adCoins);
        figures[kAdvertKinds.size() + 3].push_back(e.Margin());
      }
      auto med = [&](size_t i) {
        std::vector<double>& v = figures[i];
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : (v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
      };
      std::snprintf(line, sizeof line, "  %-7s %6.2f %7.0f %7.0f %7.0f %7.0f %7.0f %9.4f %9.4f %8.0f %9.4f\n",
                    PlayerModelName(model), d, med(0), med(1), med(2), med(3), med(4), med(5), med(6), med(7),
                    med(8));
      out << line;
    }
  }
}

// The plotting tool, tools/plot_economy.py, where the program's own layout keeps it: beside the
// assets an installed tree holds (<prefix>/share/dumpling/tools), or in the checkout a build
// tree's assets link leads to. The --assets folder plays no part: a copy of the assets holds no
// tools. The setting sim.plot_script names another.
std::string PlotScript() {
  std::error_code ec;
  std::vector<fs::path> tried;
  for (const std::string& root : engine::Resources::DefaultRoots()) {
    tried.push_back(fs::path(root) / "tools" / "plot_economy.py");
    const fs::path real = fs::weakly_canonical(fs::path(root), ec);
    if (!ec) tried.push_back(real.parent_path() / "tools" / "plot_economy.py");
  }
  for (const fs::path& p : tried)
    if (fs::is_regular_file(p, ec)) return p.string();
  return tried.empty() ? std::string("plot_economy.py") : tried.front().string();
}

bool Plot(const std::string& csv, const std::string& png) {
  std::string script = engine::Settings::Get("sim.plot_script");
  if (script.empty()) script = PlotScript();
  // The interpreter the setting names, never whichever python3 comes first on the PATH: the tool
  // needs Debian's matplotlib.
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

constexpr const char* kCsvHeader =
    "player,day,clock,played_minutes,coins,cash_yuan,level,tables,served,adverts,fullscreen_ads,interstitial_ads,"
    "banner_ads,feed_ads,revenue_yuan,paid_yuan,ad_coins,margin_yuan,variant,seed\n";

void WriteRows(std::ostream& csv, const PlayerRun& run, const std::array<double, kAdvertKinds.size()>& rates) {
  for (const MinuteRow& row : run.rows) {
    const Economy e = EconomyOf(row, rates);
    char line[480];
    std::snprintf(line, sizeof line,
                  "%s,%.4f,%s,%.0f,%lld,%s,%d,%d,%d,%lld,%lld,%lld,%lld,%lld,%.4f,%.4f,%d,%.4f,%s,%u\n",
                  PlayerModelName(run.model), row.days, engine::FormatDateTime(row.clock).c_str(), row.playedMinutes,
                  static_cast<long long>(row.coins), MoneyUnits::YuanText(row.cash).c_str(), row.level, row.tables,
                  row.served, static_cast<long long>(row.adverts[0]), static_cast<long long>(row.adverts[1]),
                  static_cast<long long>(row.adverts[2]), static_cast<long long>(row.adverts[3]),
                  static_cast<long long>(row.adverts[4]), e.revenue, e.paid, row.adCoinsEarned, e.Margin(),
                  run.variant.c_str(), run.seed);
    csv << line;
  }
}

std::vector<std::string> SplitCsvLine(const std::string& line) {
  std::vector<std::string> cells;
  std::istringstream in(line);
  for (std::string cell; std::getline(in, cell, ',');) {
    const size_t a = cell.find_first_not_of(" \t\r");
    const size_t b = cell.find_last_not_of(" \t\r");
    cells.push_back(a == std::string::npos ? std::string() : cell.substr(a, b - a + 1));
  }
  if (!line.empty() && line.back() == ',') cells.emplace_back();
  return cells;
}

bool ReadNumber(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return *end == '\0' && std::isfinite(out) && out >= 0;
}

}  // namespace

std::optional<std::vector<SimTarget>> ParseTargets(const std::string& text, std::string& why) {
  std::vector<SimTarget> targets;
  std::istringstream in(text);
  int number = 0;
  bool header = false;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    const std::vector<std::string> cells = SplitCsvLine(line);
    auto refuse = [&](const std::string& reason) {
      why = "line " + std::to_string(number) + ": " + reason;
      return std::nullopt;
    };
    if (!header) {
      if (cells != std::vector<std::string>{"player", "milestone", "measure", "from", "to"})
        return refuse("the heading must be player,milestone,measure,from,to");
      header = true;
      continue;
    }
    if (cells.size() != 5) return refuse("wants 5 fields: player,milestone,measure,from,to");
    SimTarget t;
    t.line = number;
    const auto model = ParsePlayerModel(cells[0]);
    if (!model) return refuse("the player is idle, casual or active");
    t.player = *model;
    if (cells[1].empty()) return refuse("no milestone");
    t.milestone = cells[1];
    if (cells[2] == "hours") t.measure = SimTarget::Measure::Hours;
    else if (cells[2] == "days") t.measure = SimTarget::Measure::Days;
    else if (cells[2] == "never") t.measure = SimTarget::Measure::Never;
    else return refuse("the measure is hours (played), days (since the start) or never");
    if (t.measure == SimTarget::Measure::Never) {
      if (!cells[3].empty() || !ReadNumber(cells[4], t.to) || t.to <= 0 || t.to * 86400.0 > kMaxSimulateSeconds)
        return refuse(std::string("never leaves from empty and wants to in days, up to ") + kMaxSimulateText);
    } else if (!ReadNumber(cells[3], t.from) || !ReadNumber(cells[4], t.to) || t.from > t.to) {
      return refuse("from and to are numbers, from no more than to");
    } else if (t.measure == SimTarget::Measure::Days && t.to * 86400.0 > kMaxSimulateSeconds) {
      return refuse(std::string("a window ends by ") + kMaxSimulateText);
    }
    targets.push_back(t);
  }
  if (!header || targets.empty()) {
    why = "no targets (a heading player,milestone,measure,from,to and a row per target)";
    return std::nullopt;
  }
  return targets;
}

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
  // What the command line could not judge without the assets: the table changes and the targets.
  std::vector<SimVariant> variants = {{"base", options.vary}};
  for (const SimVariant& v : options.compare) {
    SimVariant all = v;
    all.overrides.insert(all.overrides.begin(), options.vary.begin(), options.vary.end());
    variants.push_back(std::move(all));
  }
  for (const SimVariant& v : variants) {
    for (const TableOverride& o : v.overrides) {
      if (auto why = TableOverrides::Check(o)) {
        std::cerr << "dumpling: " << (v.name == "base" ? "--vary " : "--compare " + v.name + ": ") << o.text << ": "
                  << *why << std::endl;
        return 2;
      }
    }
  }
  std::vector<SimTarget> targets;
  if (!options.checkPath.empty()) {
    std::ifstream in(options.checkPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string why;
    auto parsed = in ? ParseTargets(text.str(), why) : std::nullopt;
    if (!in) why = "cannot be read";
    if (!parsed) {
      std::cerr << "dumpling: --check " << options.checkPath << ": " << why << std::endl;
      return 2;
    }
    targets = std::move(*parsed);
  }

  // How long each player plays: the run's length, or what its targets need.
  std::vector<std::pair<PlayerModel, double>> players;
  std::vector<PlayerModel> models = options.players;
  if (models.empty() && options.seconds <= 0) {
    for (const SimTarget& t : targets)
      if (std::find(models.begin(), models.end(), t.player) == models.end()) models.push_back(t.player);
    std::sort(models.begin(), models.end());
  }
  if (models.empty()) models = {PlayerModel::Idle, PlayerModel::Casual, PlayerModel::Active};
  for (PlayerModel m : models) {
    double seconds = options.seconds;
    if (seconds <= 0) {
      for (const SimTarget& t : targets) {
        if (t.player != m) continue;
        // A window in hours played closes within the first days of these models; a run is at least
        // a day, the first day's openings.
        const double days = t.measure == SimTarget::Measure::Hours ? std::ceil(t.to / 2) : t.to;
        seconds = std::max(seconds, 86400.0);
        seconds = std::max(seconds, days * 86400.0);
      }
    }
    if (seconds > 0) players.emplace_back(m, seconds);
  }
  double runDays = 0;
  for (const auto& [m, seconds] : players) runDays = std::max(runDays, seconds / 86400.0);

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
    csv << kCsvHeader;
  }
  // The game's own lines go to the log file and stderr as ever; a month of them is not kept.
  engine::Log::StopCapture();
  const auto rates = RevenueRates();
  // One calendar for every player, variant and seed: each starts where the first did, not where
  // the one before it left the clock.
  // Without --clock it is the machine's time, cut to the whole second and said, so that the same
  // run can be played again (`--clock`) and a run can be compared with another of its calendar.
  engine::DateTime start = engine::Clock::Now();
  start = engine::DateTime::FromTicks(start.Ticks() - start.Ticks() % engine::kTicksPerSecond);
  if (options.clock) {
    start = *options.clock;
  } else {
    std::cout << "calendar: from " << engine::FormatDateTime(start) << ", the machine's clock (--clock \""
              << engine::FormatDateTime(start) << "\" plays the same days again)" << std::endl;
  }
  const uint32_t firstSeed = options.seed.value_or(1);
  const int seeds = std::max(1, options.seeds);

  // Without --simulate a player plays until its targets are decided.
  auto decidedFor = [&targets](PlayerModel model) -> Decided {
    return [&targets, model](const std::vector<Milestone>& reached, double hours, double days) {
      for (const SimTarget& t : targets) {
        if (t.player != model) continue;
        auto m = std::find_if(reached.begin(), reached.end(), [&](const Milestone& x) { return x.name == t.milestone; });
        if (m == reached.end() || m->played >= 0) continue;
        const double at = t.measure == SimTarget::Measure::Hours ? hours : days;
        if (at < t.to) return false;
      }
      return true;
    };
  };
  std::vector<std::unique_ptr<PlayerRun>> runs;
  int code = 0;
  for (const SimVariant& v : variants) {
    TableOverrides::Set(v.overrides);
    for (const auto& [model, seconds] : players) {
      for (int s = 0; s < seeds; ++s) {
        auto run = std::make_unique<PlayerRun>();
        run->model = model;
        run->variant = v.name;
        run->seed = firstSeed + static_cast<uint32_t>(s);
        Simulation(options, seconds, start, run->seed, *run, options.seconds > 0 ? Decided() : decidedFor(model)).Run();
        if (!run->ok) code = 1;
        if (csv.is_open()) WriteRows(csv, *run, rates);
        runs.push_back(std::move(run));
      }
    }
  }
  TableOverrides::Set({});

  // The runs of each variant and player, in the order they were played.
  auto groupsOf = [&](const std::string& variant) {
    std::vector<std::pair<PlayerModel, RunGroup>> groups;
    for (const auto& [model, seconds] : players) {
      RunGroup g;
      for (const auto& r : runs)
        if (r->variant == variant && r->model == model) g.push_back(r.get());
      groups.emplace_back(model, g);
    }
    return groups;
  };
  std::ostringstream report;
  const std::string over = seeds > 1 ? ", the median of " + std::to_string(seeds) + " seeds" : std::string();
  report << "milestones (hours played, days since the start" << over << "):\n";
  const auto base = groupsOf("base");
  std::map<PlayerModel, std::vector<Milestone>> baseMilestones;
  for (const auto& [model, g] : base) {
    baseMilestones[model] = MedianMilestones(g);
    for (const Milestone& m : baseMilestones[model]) report << MilestoneLine(model, m) << "\n";
  }
  for (size_t i = 1; i < variants.size(); ++i) {
    report << "variant " << variants[i].name << " (";
    for (size_t k = options.vary.size(); k < variants[i].overrides.size(); ++k)
      report << (k > options.vary.size() ? " " : "") << variants[i].overrides[k].text;
    report << "), each milestone against the base run:\n";
    for (const auto& [model, g] : groupsOf(variants[i].name)) {
      const std::vector<Milestone>& was = baseMilestones[model];
      for (const Milestone& m : MedianMilestones(g)) {
        std::string line = MilestoneLine(model, m);
        auto before = std::find_if(was.begin(), was.end(), [&](const Milestone& b) { return b.name == m.name; });
        char diff[96];
        if (before == was.end()) {
          std::snprintf(diff, sizeof diff, "   (not in the base run)");
        } else if (m.played < 0 || before->played < 0) {
          std::snprintf(diff, sizeof diff, "   (base: %s)", before->played < 0 ? "not reached" : "reached");
        } else {
          std::snprintf(diff, sizeof diff, "   %+8.2f h %+7.2f d", m.played - before->played,
                        m.calendar - before->calendar);
        }
        report << line << diff << "\n";
      }
    }
  }
  for (size_t i = 0; i < variants.size(); ++i) {
    if (variants.size() > 1) report << "variant " << variants[i].name << ": ";
    PrintEconomy(report, groupsOf(variants[i].name), runDays, rates);
  }
  std::cout << report.str();

  if (!targets.empty()) {
    int missed = 0;
    for (const SimTarget& t : targets) {
      const auto found = baseMilestones.find(t.player);
      const Milestone* m = nullptr;
      if (found != baseMilestones.end())
        for (const Milestone& x : found->second)
          if (x.name == t.milestone) m = &x;
      char line[240];
      const char* player = PlayerModelName(t.player);
      if (m == nullptr) {
        std::snprintf(line, sizeof line, "check: line %d: %s has no milestone \"%s\" in this run", t.line, player,
                      t.milestone.c_str());
        ++missed;
      } else if (t.measure == SimTarget::Measure::Never) {
        const bool ok = m->played < 0 || m->calendar > t.to;
        std::snprintf(line, sizeof line, "check: %-4s %-7s %-24s not by day %.2f: %s", ok ? "ok" : "MISS", player,
                      m->name.c_str(), t.to, m->played < 0 ? "not reached" : ("day " + std::to_string(m->calendar)).c_str());
        missed += ok ? 0 : 1;
      } else {
        const bool hours = t.measure == SimTarget::Measure::Hours;
        const double at = hours ? m->played : m->calendar;
        const bool ok = m->played >= 0 && at >= t.from && at <= t.to;
        char got[64];
        if (m->played < 0) std::snprintf(got, sizeof got, "not reached");
        else std::snprintf(got, sizeof got, hours ? "%.2f h played" : "day %.2f", at);
        std::snprintf(line, sizeof line, "check: %-4s %-7s %-24s %s, the window %s %.2f to %.2f", ok ? "ok" : "MISS",
                      player, m->name.c_str(), got, hours ? "hours played" : "days", t.from, t.to);
        missed += ok ? 0 : 1;
      }
      std::cout << line << "\n";
    }
    std::cout << "check: " << targets.size() - static_cast<size_t>(missed) << " of " << targets.size()
              << " targets met" << std::endl;
    if (missed > 0 && code == 0) code = 1;
  }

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
