// server_load: many players against dumpling-server on loopback, each connecting and then
// counting watched adverts for a while, the way the game does ("connect" once, "addadcount" after
// every video, over one kept-alive connection), and with --payouts binding WeChat and asking for a
// payout every few counts. Reports the latency of every request (median, p99, max) and checks, once
// the run is over, that the database holds for every player exactly the counts and payouts the
// server acknowledged. Exits 1 on any failed request or anything the database holds otherwise.
//
//   server_load [--players N] [--seconds S] [--interval-ms MS] [--db URL] [--threads N] [--set KEY=VALUE]...
//               [--payouts] [--payout-every N] [--url http://127.0.0.1:PORT]
//               [--kill PID --kill-at S [--kill-grace S]] [--server-log FILE]... [--floor | --plain-floor]
//
// Defaults: 200 players for 30 s, each sending one count every 100 ms (2,000 counts a second in
// all), against a server started in this process on 127.0.0.1 with SQLite in a fresh folder, or
// with --db on that database (a PostgreSQL address too). The server's cap on one player's videos
// a minute is set to twice what the run sends, so every count is checked against it and passes.
// --url aims the players at a server (or a
// balancer in front of several) that runs already, on a loopback address; --db then names the
// database it uses, which the run checks. --kill sends SIGKILL to that process --kill-at seconds
// into the run: a request that fails within --kill-grace seconds of it (2) is no failure, and may
// or may not have been done (the checks allow both), and the latencies are reported for before and
// after the kill. --server-log names the servers' logs (their standard output): a payout
// answered "paid" in them more often than the ledger holds it was paid twice.
// --floor plays the same players against the transport's floor instead (bench/floor_server.h:
// the same listener answering every request with a constant), in this process or at --url
// (floor_server behind a balancer), and --plain-floor against the library's own server answering
// the constant; any answer 200 is then a success and there is no database to check.
// Bounded in time and count: every player stops at the end of the run, and no request waits longer
// than the client's time-out.
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/storage/cryption.h"
#include "engine/random.h"
#include "floor_server.h"
#include "engine/resources.h"
#include "engine/settings.h"
#include "online/network/net_messages.h"
#include "server/game_server.h"
#include "server/payouts.h"
#include "server/player_store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
  int players = 200;
  double seconds = 30;
  int intervalMs = 100;
  std::string db;
  int threads = 0;  // 0: the setting server.threads
  std::vector<std::pair<std::string, std::string>> settings;  // --set KEY=VALUE, over the shipped ones
  bool payouts = false;
  int payoutEvery = 10;  // counts between two payouts of a player
  std::string url;       // empty: a server of this process
  int killPid = 0;
  double killAt = 0;
  double killGrace = 2;
  std::vector<std::string> serverLogs;
  bool floor = false;
  bool plainFloor = false;
};

bool ParseInt(const std::string& text, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < 0 || v > 1000000) return false;
  out = static_cast<int>(v);
  return true;
}

bool ParseSeconds(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && out >= 0 && out <= 3600;
}

int Usage(const std::string& why) {
  std::fprintf(stderr, "server_load: %s\n", why.c_str());
  std::fprintf(stderr,
               "usage: server_load [--players N] [--seconds S] [--interval-ms MS] [--db URL] [--threads N] "
               "[--set KEY=VALUE]\n"
               "                   [--payouts] [--payout-every N] [--url http://127.0.0.1:PORT]\n"
               "                   [--kill PID --kill-at S [--kill-grace S]] [--server-log FILE]... [--floor | --plain-floor]\n");
  return 2;
}

// "http://HOST:PORT" on loopback; false when it is anything else.
bool ParseUrl(const std::string& url, std::string& host, int& port) {
  const std::string scheme = "http://";
  if (url.rfind(scheme, 0) != 0) return false;
  std::string rest = url.substr(scheme.size());
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  const size_t colon = rest.rfind(':');
  if (colon == std::string::npos) return false;
  host = rest.substr(0, colon);
  if (!ParseInt(rest.substr(colon + 1), port) || port == 0 || port > 65535) return false;
  return host == "localhost" || host.rfind("127.", 0) == 0;
}

enum class Kind : uint8_t { Count, Payout };

// One request as the player saw it: when it went (seconds into the run) and came back.
struct Sample {
  float sent = 0;
  float answered = 0;
  float latencyUs = 0;
  Kind kind = Kind::Count;
  bool ok = false;
};

struct PlayerRun {
  std::string id;
  std::string address;  // the player's own address on the loopback network
  int acknowledged = 0;  // counts the server answered with success
  int unanswered = 0;    // counts sent since the last answer that did not come back (done or not)
  int failures = 0;      // failures that count against the run
  int excused = 0;       // failures at the kill
  std::string firstFailure;
  std::vector<Sample> samples;
  float connectUs = 0;
  // Payouts: the ids acknowledged, the ids asked without an answer, the refusals.
  std::set<std::string> paid;
  std::set<std::string> maybePaid;
  int refusedPayouts = 0;
};

struct Run {
  Clock::time_point start;
  double killAt = -1;  // seconds into the run; < 0: no kill
  double killGrace = 0;
  bool floor = false;  // against a floor: any answer 200 is a success
  bool Excused(double answered) const { return killAt >= 0 && answered >= killAt && answered <= killAt + killGrace; }
};

void Fail(PlayerRun& p, const Run& run, double answered, const std::string& why) {
  if (run.Excused(answered)) {
    ++p.excused;
    return;
  }
  if (p.failures++ == 0) p.firstFailure = why;
}

// The payouts a player asks for, in an order in which each may be paid: the shipped cash tables'
// ids that the server places, those that the counts can earn first (the new-player tiers, then the
// withdrawal tiers with the coins the counts bring). The daily benefits and the seven-day goals
// come last: their videos and days are not what the load sends, so the server refuses them (for
// now), and a player asks for them again and again.
std::vector<PayoutOrder> PayoutPlan(const PayoutTables& tables) {
  std::vector<int64_t> ids;
  for (const WithDrawNewPlayerConfig& row : tables.newPlayer.list) ids.push_back(kNewPlayerIdBase + int64_t{row.id} * 100 + 1);
  std::vector<WithDrawConfig> tiers = tables.withdraw.list;
  std::sort(tiers.begin(), tiers.end(), [](const WithDrawConfig& a, const WithDrawConfig& b) { return a.id < b.id; });
  for (const WithDrawConfig& row : tiers)
    for (int n = 1; n <= (row.maxCount == -1 ? 1 : row.maxCount); ++n) ids.push_back(int64_t{row.id} * 100 + n);
  for (const WithDrawVideoConfig& row : tables.daily.list)
    for (int k = 0; k < row.number; ++k) ids.push_back(int64_t{row.id} * 100 + 1 + k);
  for (const SevenGoalWithDrawItemConfig& row : tables.sevenDay.list) ids.push_back(kSevenDayIdBase + int64_t{row.id} * 100 + 1);
  std::vector<PayoutOrder> plan;
  for (int64_t id : ids) {
    std::string why;
    if (auto order = PlacePayout(tables, std::to_string(id), why)) plan.push_back(*order);
  }
  return plan;
}

// Players connect together at `start` (the morning rush) and then count at their own moments: the
// i-th of n first counts i/n of an interval after the start, so the counts do not all arrive at
// once every interval, which no crowd of real players does.
void Play(PlayerRun& p, const std::string& host, int port, const std::string& textKey, const Run& run,
          Clock::time_point end, std::chrono::milliseconds interval, Clock::duration phase,
          const std::vector<PayoutOrder>* plan, int payoutEvery) {
  httplib::Client client(host, port);
  client.set_interface(p.address);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);  // as the game's client does
  client.set_connection_timeout(std::chrono::seconds(5));
  client.set_read_timeout(std::chrono::seconds(5));
  client.set_write_timeout(std::chrono::seconds(5));
  const auto at = [&](Clock::time_point t) { return std::chrono::duration<float>(t - run.start).count(); };

  const auto post = [&](const char* id, const std::string& body, const std::string& token) {
    httplib::Headers headers{{net_header::kToken, token}};
    return client.Post((std::string("/") + id).c_str(), headers, body, net_header::kJsonContentType);
  };
  const auto success = [](const httplib::Result& r, const std::string& key, auto& record) {
    if (!r || r->status != 200) return false;
    const auto plain = Cryption(key).ConductDecrypt(r->body);
    Response envelope;
    return plain && engine::ParseRecord(*plain, envelope) && envelope.status == kResponseSuccess &&
           engine::ParseRecord(envelope.msg, record);
  };
  const auto failure = [](const char* what, const httplib::Result& r) {
    return r ? std::string(what) + " answered " + std::to_string(r->status) : std::string(what) + ": " + httplib::to_string(r.error());
  };

  std::this_thread::sleep_until(run.start);
  const auto connectStart = Clock::now();
  if (run.floor) {
    const std::string body = Cryption(textKey).ConductEncryption(engine::ToJsonText(ConnectReq{p.id, "load"}));
    if (const auto r = post(net_id::kConnect, body, ""); !r || r->status != 200) {
      Fail(p, run, at(Clock::now()), failure("connect", r));
      return;
    }
    p.connectUs = std::chrono::duration<float, std::micro>(Clock::now() - connectStart).count();
    for (auto next = std::max(Clock::now(), run.start + phase); next < end; next = std::max(next + interval, Clock::now())) {
      std::this_thread::sleep_until(next);
      const auto sent = Clock::now();
      const auto r = post(net_id::kAddAdCount, body, "t");
      const auto answered = Clock::now();
      Sample sample;
      sample.sent = at(sent);
      sample.answered = at(answered);
      sample.ok = r && r->status == 200;
      sample.latencyUs = std::chrono::duration<float, std::micro>(answered - sent).count();
      if (!sample.ok) Fail(p, run, sample.answered, failure("addadcount", r));
      p.samples.push_back(sample);
    }
    return;
  }
  ConnectResp session;
  if (!success(post(net_id::kConnect, Cryption(textKey).ConductEncryption(engine::ToJsonText(ConnectReq{p.id, "load"})), ""),
               textKey, session)) {
    Fail(p, run, at(Clock::now()), "connect failed");
    return;
  }
  p.connectUs = std::chrono::duration<float, std::micro>(Clock::now() - connectStart).count();
  if (plan) {
    BindWeChatResp bound;
    const std::string bind = engine::ToJsonText(BindWeChatReq{"u-" + p.id, "o-" + p.id});
    if (!success(post(net_id::kBindWeChat, Cryption(session.signKey).ConductEncryption(bind), session.token), session.signKey,
                 bound) ||
        !bound.success) {
      Fail(p, run, at(Clock::now()), "bindwechat failed");
      return;
    }
  }

  const std::string countBody = Cryption(session.signKey).ConductEncryption(engine::ToJsonText(AddAdCountReq{}));
  size_t nextPayout = 0;
  int sinceLastPayout = 0;
  std::string repeat;  // a paid id asked once more, as a client that missed the answer would
  auto next = std::max(Clock::now(), run.start + phase);
  while (next < end) {
    std::this_thread::sleep_until(next);
    const auto sent = Clock::now();
    Sample sample;
    sample.sent = at(sent);
    if (plan && (nextPayout < plan->size() || !repeat.empty()) && sinceLastPayout >= payoutEvery) {
      sinceLastPayout = 0;
      sample.kind = Kind::Payout;
      const std::string withdrawId = !repeat.empty() ? repeat : (*plan)[nextPayout].withdrawId;
      WithdrawResp answer;
      const auto r = post(net_id::kWithdraw,
                          Cryption(session.signKey).ConductEncryption(engine::ToJsonText(WithdrawReq{withdrawId})),
                          session.token);
      const auto answered = Clock::now();
      sample.answered = at(answered);
      if (!repeat.empty()) {
        // A repeat is told its first yes again, and pays nothing (the ledger and the logs show it).
        if (!success(r, session.signKey, answer)) {
          Fail(p, run, sample.answered, failure("withdraw (a repeat)", r));
        } else if (!answer.success) {
          if (p.failures++ == 0) p.firstFailure = "the repeat of paid payout " + repeat + " was refused";
        } else {
          sample.ok = true;
          repeat.clear();
        }
      } else if (!success(r, session.signKey, answer)) {
        // Paid or not, it is asked again next time: the repeat is told its first yes.
        p.maybePaid.insert(withdrawId);
        Fail(p, run, sample.answered, failure("withdraw", r));
      } else if (answer.success) {
        sample.ok = true;
        p.paid.insert(withdrawId);
        p.maybePaid.erase(withdrawId);
        if (++nextPayout % 3 == 0) repeat = withdrawId;
      } else {
        sample.ok = true;  // a refusal is an answer: not yet coins enough; asked again later
        ++p.refusedPayouts;
      }
      sample.latencyUs = std::chrono::duration<float, std::micro>(answered - sent).count();
    } else {
      ++sinceLastPayout;
      SyncAdCountResp counts;
      const auto r = post(net_id::kAddAdCount, countBody, session.token);
      const auto answered = Clock::now();
      sample.answered = at(answered);
      if (!success(r, session.signKey, counts)) {
        ++p.unanswered;
        Fail(p, run, sample.answered, failure("addadcount", r));
      } else if (counts.adCount < p.acknowledged + 1 || counts.adCount > p.acknowledged + 1 + p.unanswered) {
        // Never excused: a count lost or doubled is what the run is there to find.
        if (p.failures++ == 0)
          p.firstFailure = "addadcount answered count " + std::to_string(counts.adCount) + " after " +
                           std::to_string(p.acknowledged) + " (and " + std::to_string(p.unanswered) + " unanswered)";
        p.acknowledged = counts.adCount;
        p.unanswered = 0;
      } else {
        sample.ok = true;
        p.acknowledged = counts.adCount;
        p.unanswered = 0;
      }
      sample.latencyUs = std::chrono::duration<float, std::micro>(answered - sent).count();
    }
    p.samples.push_back(sample);
    // The next request is due one interval after the last was due; a player who fell behind sends
    // at once rather than making up for lost time with a burst.
    next = std::max(next + interval, Clock::now());
  }
}

double Percentile(std::vector<float>& sorted, double q) {
  if (sorted.empty()) return 0;
  const size_t at = std::min(sorted.size() - 1, static_cast<size_t>(q * static_cast<double>(sorted.size())));
  return sorted[at];
}

// The latencies (ms) of the answered requests of `kind` sent in [from, to).
std::vector<float> Latencies(const std::vector<PlayerRun>& players, Kind kind, double from, double to) {
  std::vector<float> out;
  for (const PlayerRun& p : players)
    for (const Sample& s : p.samples)
      if (s.ok && s.kind == kind && s.sent >= from && s.sent < to) out.push_back(s.latencyUs / 1000);
  std::sort(out.begin(), out.end());
  return out;
}

// The "paid" answers to each player's payouts, from the servers' logs.
std::map<std::string, int> PaidLines(const std::vector<std::string>& logs, bool& readable) {
  std::map<std::string, int> paid;
  readable = true;
  for (const std::string& path : logs) {
    std::ifstream in(path);
    if (!in) readable = false;
    for (std::string line; std::getline(in, line);) {
      const auto j = nlohmann::json::parse(line, nullptr, false);
      if (!j.is_object() || j.value("endpoint", "") != net_id::kWithdraw) continue;
      const std::string outcome = j.value("outcome", "");
      if (outcome == "paid" || outcome.rfind("paid ", 0) == 0) ++paid[j.value("player", "")];
    }
  }
  return paid;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Usage("many players against one server on loopback");
      return 0;
    }
    if (arg == "--payouts") {
      o.payouts = true;
      continue;
    }
    if (arg == "--floor" || arg == "--plain-floor") {
      o.floor = true;
      o.plainFloor = arg == "--plain-floor";
      continue;
    }
    if (i + 1 >= argc) return Usage("missing value for " + arg);
    const std::string value = argv[++i];
    if (arg == "--players") {
      if (!ParseInt(value, o.players) || o.players == 0) return Usage("--players wants a positive number");
    } else if (arg == "--seconds") {
      if (!ParseSeconds(value, o.seconds) || o.seconds == 0) return Usage("--seconds wants 0 < S <= 3600");
    } else if (arg == "--interval-ms") {
      if (!ParseInt(value, o.intervalMs)) return Usage("--interval-ms wants a number");
    } else if (arg == "--threads") {
      if (!ParseInt(value, o.threads)) return Usage("--threads wants a number");
    } else if (arg == "--db") {
      o.db = value;
    } else if (arg == "--set") {
      const size_t eq = value.find('=');
      if (eq == std::string::npos || eq == 0) return Usage("--set wants KEY=VALUE");
      o.settings.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    } else if (arg == "--payout-every") {
      if (!ParseInt(value, o.payoutEvery)) return Usage("--payout-every wants a number");
    } else if (arg == "--url") {
      o.url = value;
    } else if (arg == "--kill") {
      if (!ParseInt(value, o.killPid) || o.killPid <= 1) return Usage("--kill wants a process id");
    } else if (arg == "--kill-at") {
      if (!ParseSeconds(value, o.killAt)) return Usage("--kill-at wants seconds");
    } else if (arg == "--kill-grace") {
      if (!ParseSeconds(value, o.killGrace)) return Usage("--kill-grace wants seconds");
    } else if (arg == "--server-log") {
      o.serverLogs.push_back(value);
    } else {
      return Usage("unknown option " + arg);
    }
  }
  std::string host = "127.0.0.1";
  int port = 0;
  if (!o.url.empty()) {
    if (!ParseUrl(o.url, host, port)) return Usage("--url wants http://HOST:PORT on loopback");
    if (o.db.empty() && !o.floor)
      return Usage("--url wants --db too: the run checks the database against what was acknowledged");
  }
  if (o.killPid != 0 && (o.url.empty() || o.killAt <= 0 || o.killAt >= o.seconds))
    return Usage("--kill wants --url and --kill-at within the run");

  const fs::path dir = fs::temp_directory_path() / ("dumpling-load-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  engine::Settings::Load(dir.string());
  // Every player counts far faster than anyone watches videos: the server's cap on a player's
  // videos a minute is what the run sends, twice over, unless --set names another.
  engine::Settings::Set("server.adverts_per_minute", std::to_string(2 * 60000 / std::max(1, o.intervalMs) + 1));
  for (const auto& [key, value] : o.settings) engine::Settings::Set(key, value);
  engine::Random::SeedFromSystem();

  ServerOptions options = ServerOptions::FromSettings();
  options.host = "127.0.0.1";
  options.port = 0;
  options.dataDir = dir.string();
  if (!o.db.empty()) options.db = o.db;
  if (o.threads > 0) options.threads = o.threads;
  // The server writes its request lines as it would to its standard output, into a file.
  const std::string ownLog = (dir / "server.log").string();
  FILE* log = std::fopen(ownLog.c_str(), "w");
  std::mutex logMutex;
  std::atomic<int> databaseErrors{0};
  options.logSink = [&](const std::string& line) {
    if (line.find("\"database_error\"") != std::string::npos) ++databaseErrors;
    std::lock_guard lock(logMutex);
    std::fwrite(line.data(), 1, line.size(), log);
    std::fputc('\n', log);
    std::fflush(log);
  };
  const std::string textKey = options.textKey;
  const std::string db = options.db;
  const std::string schemaDir = options.schemaDir;
  const int dailyCap = options.adCoinDailyCap;

  PayoutTables tables;
  std::vector<PayoutOrder> plan;
  std::map<std::string, int> costOf;
  if (o.payouts) {
    std::vector<std::string> missing;
    std::string why;
    if (!tables.Load(options.tablesDir, missing, why)) {
      std::fprintf(stderr, "server_load: the cash tables do not load: %s\n", why.c_str());
      return 1;
    }
    plan = PayoutPlan(tables);
    for (const PayoutOrder& order : plan) costOf[order.withdrawId] = order.adCoinCost;
  }

  std::unique_ptr<GameServer> server;
  FloorServer floor;
  if (o.floor && o.url.empty()) {
    port = floor.Start(options, o.plainFloor);
    if (port == 0) {
      std::fprintf(stderr, "server_load: the floor server does not start\n");
      return 1;
    }
  } else if (o.url.empty()) {
    server = std::make_unique<GameServer>(options);
    std::string error;
    if (!server->Start(error)) {
      std::fprintf(stderr, "server_load: the server does not start: %s\n", error.c_str());
      return 1;
    }
    port = server->Port();
    o.serverLogs.push_back(ownLog);
  }

  // Player ids of this run's own, so that runs on one database do not meet.
  const std::string runId = engine::Random::NewGuid().substr(0, 8);
  std::vector<PlayerRun> players(static_cast<size_t>(o.players));
  for (size_t i = 0; i < players.size(); ++i) {
    players[i].id = "load-" + runId + "-" + std::to_string(i);
    // Each from an address of its own, as players come from their own phones: the server caps the
    // connections of one address. 127.1.0.1 onwards, all of it loopback.
    players[i].address = "127." + std::to_string(1 + i / (256 * 254)) + "." + std::to_string(i / 254 % 256) + "." +
                         std::to_string(i % 254 + 1);
  }

  Run run;
  run.start = Clock::now() + std::chrono::milliseconds(200);
  run.killAt = o.killPid != 0 ? o.killAt : -1;
  run.killGrace = o.killGrace;
  run.floor = o.floor;
  const auto end = run.start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
  std::thread killer;
  double killedAt = -1;
  if (o.killPid != 0) {
    killer = std::thread([&] {
      std::this_thread::sleep_until(run.start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.killAt)));
      if (::kill(o.killPid, SIGKILL) == 0) killedAt = std::chrono::duration<double>(Clock::now() - run.start).count();
    });
  }
  std::vector<std::thread> threads;
  threads.reserve(players.size());
  const auto interval = std::chrono::milliseconds(o.intervalMs);
  for (size_t i = 0; i < players.size(); ++i)
    threads.emplace_back([&, i] {
      Play(players[i], host, port, textKey, run, end, interval, interval * static_cast<long>(i) / o.players,
           o.payouts ? &plan : nullptr, o.payoutEvery);
    });
  for (auto& t : threads) t.join();
  if (killer.joinable()) killer.join();
  const double wall = std::chrono::duration<double>(Clock::now() - run.start).count();
  server.reset();
  floor.Stop();
  std::fclose(log);

  // What the database holds, read with the players done (and this process's server gone).
  StoreOptions storeOptions;
  storeOptions.poolSize = 1;
  std::string error;
  auto store = o.floor ? nullptr : OpenPlayerStore(db, dir.string(), schemaDir, storeOptions, error);
  bool logsRead = true;
  const std::map<std::string, int> paidLines = PaidLines(o.serverLogs, logsRead);
  int failures = 0, excused = 0, mismatches = 0, payoutMismatches = 0, coinMismatches = 0, paidTwice = 0;
  long sent = 0, stored = 0, unanswered = 0, payoutsAcknowledged = 0, payoutsStored = 0, payoutsRefused = 0;
  bool coinsChecked = true;
  std::vector<float> connects;
  std::string firstProblem;
  const auto problem = [&](const std::string& what) {
    if (firstProblem.empty()) firstProblem = what;
  };
  for (auto& p : players) {
    failures += p.failures;
    excused += p.excused;
    if (!p.firstFailure.empty()) problem(p.id + ": " + p.firstFailure);
    sent += p.acknowledged;
    unanswered += p.unanswered;
    if (p.connectUs > 0) connects.push_back(p.connectUs);
    if (o.floor) continue;
    const auto row = store ? store->FindPlayer(p.id) : StoreResult<StoredPlayer>{};
    const int held = row.Ok() ? row.value.adCount : -1;
    stored += std::max(held, 0);
    // Every acknowledged count is there once; one that went unanswered may or may not be.
    if (held < p.acknowledged || held > p.acknowledged + p.unanswered) {
      ++mismatches;
      problem(p.id + ": " + std::to_string(p.acknowledged) + " counts acknowledged (" + std::to_string(p.unanswered) +
              " unanswered), " + std::to_string(held) + " stored");
    }
    if (!o.payouts || !store) continue;
    payoutsAcknowledged += static_cast<long>(p.paid.size());
    payoutsRefused += p.refusedPayouts;
    const auto ledger = store->Ledger(p.id);
    std::set<std::string> inLedger;
    int costs = 0;
    for (const LedgerEntry& e : ledger.value) {
      inLedger.insert(e.withdrawId);
      costs += e.adCoinCost;
    }
    payoutsStored += static_cast<long>(ledger.value.size());
    for (const std::string& id : p.paid)
      if (!inLedger.count(id)) {
        ++payoutMismatches;
        problem(p.id + ": payout " + id + " acknowledged and not in the ledger");
      }
    for (const std::string& id : inLedger)
      if (!p.paid.count(id) && !p.maybePaid.count(id)) {
        ++payoutMismatches;
        problem(p.id + ": payout " + id + " in the ledger and never acknowledged or asked unanswered");
      }
    // Every coin earned is either still held or spent on a payout of the ledger: a payout whose
    // coins were taken twice would leave fewer. Earned is one a count while the day's cap is
    // not reached.
    if (held > dailyCap) {
      coinsChecked = false;
    } else if (row.Ok() && row.value.adCoin + costs != held) {
      ++coinMismatches;
      problem(p.id + ": " + std::to_string(row.value.adCoin) + " coins held and " + std::to_string(costs) +
              " spent in the ledger, for " + std::to_string(held) + " counts");
    }
    const auto lines = paidLines.find(p.id);
    if (lines != paidLines.end() && lines->second > static_cast<int>(ledger.value.size())) {
      ++paidTwice;
      problem(p.id + ": " + std::to_string(lines->second) + " payouts answered \"paid\" for " +
              std::to_string(ledger.value.size()) + " in the ledger");
    }
  }
  std::sort(connects.begin(), connects.end());
  std::vector<float> all = Latencies(players, Kind::Count, 0, 1e9);
  std::vector<float> payoutLatencies = Latencies(players, Kind::Payout, 0, 1e9);

  std::printf("backend       %s%s\n",
              o.floor ? (o.plainFloor ? "floor (the library's own server, a constant answer)" : "floor (the same listener, a constant answer)")
              : db.rfind("postgres", 0) == 0 ? "postgresql" : "sqlite",
              o.url.empty() ? "" : (", servers behind " + o.url).c_str());
  std::printf("players       %d, one request every %d ms each, %.1f s\n", o.players, o.intervalMs, o.seconds);
  std::printf("requests      %zu addadcount (%.0f a second), %zu connect%s\n", all.size(),
              static_cast<double>(all.size()) / wall, connects.size(),
              o.payouts ? (", " + std::to_string(payoutLatencies.size()) + " withdraw").c_str() : "");
  std::printf("addadcount    median %.3f ms, p90 %.3f ms, p99 %.3f ms, p99.9 %.3f ms, max %.3f ms\n",
              Percentile(all, 0.5), Percentile(all, 0.9), Percentile(all, 0.99), Percentile(all, 0.999),
              all.empty() ? 0.0 : all.back());
  if (o.payouts)
    std::printf("withdraw      median %.3f ms, p99 %.3f ms, max %.3f ms\n", Percentile(payoutLatencies, 0.5),
                Percentile(payoutLatencies, 0.99), payoutLatencies.empty() ? 0.0 : payoutLatencies.back());
  std::printf("connect       median %.3f ms, p99 %.3f ms\n", Percentile(connects, 0.5) / 1000,
              Percentile(connects, 0.99) / 1000);
  // Once the morning rush is over: the counts sent from one interval after the last connect was
  // answered, when every player is connected and counting at its own pace.
  const double rushOver = static_cast<double>(connects.empty() ? 0 : connects.back()) / 1e6 + o.intervalMs / 1000.0;
  if (rushOver < o.seconds) {
    std::vector<float> steady = Latencies(players, Kind::Count, rushOver, o.seconds);
    std::printf("after rush    addadcount from %.1f s on: median %.3f ms, p90 %.3f ms, p99 %.3f ms, max %.3f ms\n",
                rushOver, Percentile(steady, 0.5), Percentile(steady, 0.9), Percentile(steady, 0.99),
                steady.empty() ? 0.0 : steady.back());
  }
  // Before the kill, and once the grace after it is over: the servers left carry the load.
  bool carried = true;
  if (o.killPid != 0) {
    const double after = o.killAt + o.killGrace;
    std::vector<float> before = Latencies(players, Kind::Count, 0.5, o.killAt);
    std::vector<float> later = Latencies(players, Kind::Count, after, o.seconds);
    const double beforeRate = static_cast<double>(before.size()) / (o.killAt - 0.5);
    const double laterRate = static_cast<double>(later.size()) / (o.seconds - after);
    std::printf("killed        process %d at %.2f s%s\n", o.killPid, killedAt, killedAt < 0 ? " (the kill failed)" : "");
    std::printf("before kill   addadcount median %.3f ms, p99 %.3f ms, %.0f a second\n", Percentile(before, 0.5),
                Percentile(before, 0.99), beforeRate);
    std::printf("after kill    addadcount median %.3f ms, p99 %.3f ms, %.0f a second (from %.1f s on); failures within "
                "%.1f s of the kill: %d\n",
                Percentile(later, 0.5), Percentile(later, 0.99), laterRate, after, o.killGrace, excused);
    carried = killedAt >= 0 && laterRate >= 0.8 * beforeRate;
    if (!carried) problem("the servers left did not carry the load");
  }
  std::printf("errors        %d failed requests, %d database errors\n", failures, databaseErrors.load());
  if (!o.floor)
    std::printf("database      %ld counts acknowledged (%ld unanswered), %ld stored, %d players differ%s\n", sent,
              unanswered, stored, mismatches, store ? "" : " (the database does not open)");
  if (o.payouts)
    std::printf("payouts       %ld acknowledged, %ld refused for now, %ld in the ledger, %d players differ; coins %s; "
                "answered paid twice: %d%s\n",
                payoutsAcknowledged, payoutsRefused, payoutsStored, payoutMismatches,
                !coinsChecked ? "not checked (the day's cap was reached)"
                : coinMismatches == 0 ? "all accounted for"
                                      : (std::to_string(coinMismatches) + " players differ").c_str(),
                paidTwice, logsRead ? "" : " (a server log does not read)");
  if (!firstProblem.empty()) std::printf("first problem %s\n", firstProblem.c_str());
  fs::remove_all(dir);
  const bool ok = (store || o.floor) && failures == 0 && mismatches == 0 && databaseErrors == 0 && !all.empty() &&
                  payoutMismatches == 0 && coinMismatches == 0 && paidTwice == 0 && logsRead && carried &&
                  (!o.payouts || payoutsAcknowledged > 0);
  std::printf("result        %s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}
