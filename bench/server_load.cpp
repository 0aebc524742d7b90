// server_load: many players against one dumpling-server on loopback, each connecting and then
// counting watched adverts for a while, the way the game does ("connect" once, "addadcount" after
// every video, over one kept-alive connection). Reports the latency of every request (median, p99,
// max) and checks, after the server has stopped, that the database holds for every player exactly
// the count the server acknowledged. Exits 1 on any failed request or any count that differs.
//
//   server_load [--players N] [--seconds S] [--interval-ms MS] [--db URL] [--threads N] [--set KEY=VALUE]...
//
// Defaults: 200 players for 30 s, each sending one count every 100 ms (2,000 counts a second in
// all), against a server started in this process on 127.0.0.1 with SQLite in a fresh folder, or
// with --db on that database (a PostgreSQL address too). The server's cap on one player's videos
// a minute is set to twice what the run sends, so every count is checked against it and passes.
// Bounded in time and count: every player stops at the end of the run, and no request waits longer
// than the client's time-out.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/storage/cryption.h"
#include "engine/random.h"
#include "engine/settings.h"
#include "online/network/net_messages.h"
#include "server/game_server.h"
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
};

bool ParseInt(const std::string& text, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < 0 || v > 1000000) return false;
  out = static_cast<int>(v);
  return true;
}

int Usage(const std::string& why) {
  std::fprintf(stderr, "server_load: %s\n", why.c_str());
  std::fprintf(stderr, "usage: server_load [--players N] [--seconds S] [--interval-ms MS] [--db URL] [--threads N] [--set KEY=VALUE]\n");
  return 2;
}

struct PlayerRun {
  std::string id;
  std::string address;  // the player's own address on the loopback network
  int acknowledged = 0;  // counts the server answered with success
  int failures = 0;
  std::string firstFailure;
  std::vector<float> latencyUs;  // every addadcount, send to answer
  float connectUs = 0;
};

void Fail(PlayerRun& p, const std::string& why) {
  if (p.failures++ == 0) p.firstFailure = why;
}

// Players connect together at `start` (the morning rush) and then count at their own moments: the
// i-th of n first counts i/n of an interval after the start, so the counts do not all arrive at
// once every interval, which no crowd of real players does.
void Play(PlayerRun& p, int port, const std::string& textKey, Clock::time_point start, Clock::time_point end,
          std::chrono::milliseconds interval, Clock::duration phase) {
  httplib::Client client("127.0.0.1", port);
  client.set_interface(p.address);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);  // as libcurl, the game's client, does
  client.set_connection_timeout(std::chrono::seconds(5));
  client.set_read_timeout(std::chrono::seconds(5));
  client.set_write_timeout(std::chrono::seconds(5));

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

  std::this_thread::sleep_until(start);
  const auto connectStart = Clock::now();
  ConnectResp session;
  if (!success(post(net_id::kConnect, Cryption(textKey).ConductEncryption(engine::ToJsonText(ConnectReq{p.id, "load"})), ""),
               textKey, session)) {
    Fail(p, "connect failed");
    return;
  }
  p.connectUs = std::chrono::duration<float, std::micro>(Clock::now() - connectStart).count();

  const std::string body = Cryption(session.signKey).ConductEncryption(engine::ToJsonText(AddAdCountReq{}));
  auto next = std::max(Clock::now(), start + phase);
  while (next < end) {
    std::this_thread::sleep_until(next);
    const auto sent = Clock::now();
    SyncAdCountResp counts;
    const auto r = post(net_id::kAddAdCount, body, session.token);
    const auto answered = Clock::now();
    if (!success(r, session.signKey, counts)) {
      Fail(p, r ? "addadcount answered " + std::to_string(r->status) : "addadcount: " + httplib::to_string(r.error()));
    } else if (counts.adCount != p.acknowledged + 1) {
      Fail(p, "addadcount answered count " + std::to_string(counts.adCount) + " after " + std::to_string(p.acknowledged));
      p.acknowledged = counts.adCount;
    } else {
      p.acknowledged = counts.adCount;
    }
    p.latencyUs.push_back(std::chrono::duration<float, std::micro>(answered - sent).count());
    // The next count is due one interval after the last was due; a player who fell behind sends at
    // once rather than making up for lost time with a burst.
    next = std::max(next + interval, answered);
  }
}

double Percentile(std::vector<float>& sorted, double q) {
  if (sorted.empty()) return 0;
  const size_t at = std::min(sorted.size() - 1, static_cast<size_t>(q * static_cast<double>(sorted.size())));
  return sorted[at];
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
    if (i + 1 >= argc) return Usage("missing value for " + arg);
    const std::string value = argv[++i];
    if (arg == "--players") {
      if (!ParseInt(value, o.players) || o.players == 0) return Usage("--players wants a positive number");
    } else if (arg == "--seconds") {
      char* end = nullptr;
      o.seconds = std::strtod(value.c_str(), &end);
      if (*end != '\0' || !(o.seconds > 0 && o.seconds <= 3600)) return Usage("--seconds wants 0 < S <= 3600");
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
    } else {
      return Usage("unknown option " + arg);
    }
  }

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
  FILE* log = std::fopen((dir / "server.log").c_str(), "w");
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

  auto server = std::make_unique<GameServer>(options);
  std::string error;
  if (!server->Start(error)) {
    std::fprintf(stderr, "server_load: the server does not start: %s\n", error.c_str());
    return 1;
  }

  // Player ids of this run's own, so that runs on one database do not meet.
  const std::string run = engine::Random::NewGuid().substr(0, 8);
  std::vector<PlayerRun> players(static_cast<size_t>(o.players));
  for (size_t i = 0; i < players.size(); ++i) {
    players[i].id = "load-" + run + "-" + std::to_string(i);
    // Each from an address of its own, as players come from their own phones: the server caps the
    // connections of one address. 127.1.0.1 onwards, all of it loopback.
    players[i].address = "127." + std::to_string(1 + i / (256 * 254)) + "." + std::to_string(i / 254 % 256) + "." +
                         std::to_string(i % 254 + 1);
  }

  const auto start = Clock::now() + std::chrono::milliseconds(200);
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
  std::vector<std::thread> threads;
  threads.reserve(players.size());
  const auto interval = std::chrono::milliseconds(o.intervalMs);
  for (size_t i = 0; i < players.size(); ++i)
    threads.emplace_back([&, i] {
      Play(players[i], server->Port(), textKey, start, end, interval, interval * static_cast<long>(i) / o.players);
    });
  for (auto& t : threads) t.join();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  server.reset();
  std::fclose(log);

  // What the database holds, read with the server gone.
  StoreOptions storeOptions;
  storeOptions.poolSize = 1;
  auto store = OpenPlayerStore(db, dir.string(), schemaDir, storeOptions, error);
  int failures = 0, mismatches = 0;
  long sent = 0, stored = 0;
  std::vector<float> all, connects;
  std::string firstProblem;
  for (auto& p : players) {
    failures += p.failures;
    if (firstProblem.empty() && !p.firstFailure.empty()) firstProblem = p.id + ": " + p.firstFailure;
    sent += p.acknowledged;
    all.insert(all.end(), p.latencyUs.begin(), p.latencyUs.end());
    if (p.connectUs > 0) connects.push_back(p.connectUs);
    const auto row = store ? store->FindPlayer(p.id) : StoreResult<StoredPlayer>{};
    const int held = row.Ok() ? row.value.adCount : -1;
    stored += std::max(held, 0);
    if (held != p.acknowledged) {
      ++mismatches;
      if (firstProblem.empty())
        firstProblem = p.id + ": " + std::to_string(p.acknowledged) + " acknowledged, " + std::to_string(held) + " stored";
    }
  }
  std::sort(all.begin(), all.end());
  std::sort(connects.begin(), connects.end());

  std::printf("backend       %s\n", db.rfind("postgres", 0) == 0 ? "postgresql" : "sqlite");
  std::printf("players       %d, one count every %d ms each, %.1f s\n", o.players, o.intervalMs, o.seconds);
  std::printf("requests      %zu addadcount (%.0f a second), %zu connect\n", all.size(),
              static_cast<double>(all.size()) / wall, connects.size());
  std::printf("addadcount    median %.3f ms, p90 %.3f ms, p99 %.3f ms, p99.9 %.3f ms, max %.3f ms\n",
              Percentile(all, 0.5) / 1000, Percentile(all, 0.9) / 1000, Percentile(all, 0.99) / 1000,
              Percentile(all, 0.999) / 1000, (all.empty() ? 0.0 : all.back()) / 1000);
  std::printf("connect       median %.3f ms, p99 %.3f ms\n", Percentile(connects, 0.5) / 1000,
              Percentile(connects, 0.99) / 1000);
  std::printf("errors        %d failed requests, %d database errors\n", failures, databaseErrors.load());
  std::printf("database      %ld counts acknowledged, %ld stored, %d players differ%s\n", sent, stored, mismatches,
              store ? "" : " (the database does not open)");
  if (!firstProblem.empty()) std::printf("first problem %s\n", firstProblem.c_str());
  fs::remove_all(dir);
  const bool ok = store && failures == 0 && mismatches == 0 && databaseErrors == 0 && !all.empty();
  std::printf("result        %s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}
