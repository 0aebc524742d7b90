// The save path at three sizes of the player record, each made by playing through the headless
// player with the habits of bench/busy_day.sh (every pickup collected, tables kept clean): a new
// record, one busy hour and 24 busy hours. For each: the whole save (median, p99 and max of single
// saves), the unavoidable floor of the same bytes (encipher, Base64, upsert and commit), and the
// steps one by one. Then the table loading at start-up.
//   build/release/bench_save --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
// Playing the 24 hours takes most of the run's time (the record is made afresh in every run, so it
// is the one the game makes today); --benchmark_filter='/(new|hour)' leaves it out.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_session.h"
#include "app/headless/headless.h"
#include "bench_main.h"
#include "core/tables/table_manager.h"
#include "engine/clock.h"
#include "engine/crypto.h"
#include "engine/log.h"
#include "engine/prefs_store.h"
#include "engine/settings.h"
#include "player/data_manager.h"
#include "player/player_data.h"

namespace {

namespace fs = std::filesystem;

struct RecordSize {
  const char* name;
  double hours;
};
constexpr RecordSize kSizes[] = {{"new", 0}, {"hour", 1}, {"day", 24}};
// Single saves timed one by one, so that the median and the tail are those of one save.
constexpr int kSaves = 2000;
// Where the floor benchmark writes: a key of its own in the same table, so the record stays whole.
constexpr const char* kFloorKey = "bench_floor_record";

fs::path BenchDir() { return fs::temp_directory_path() / ("dumpling-bench-" + std::to_string(::getpid())); }

// The data directory of a record played to that size; played once a run.
const fs::path& PlayedDir(const RecordSize& size) {
  static std::map<std::string, fs::path> made;
  auto it = made.find(size.name);
  if (it != made.end()) return it->second;
  const fs::path dir = BenchDir() / size.name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  HeadlessOptions play;
  play.dataDir = dir.string();
  play.seed = 7;
  play.clock = engine::ParseDateTime("2026-05-04 10:00:00");
  play.forSeconds = size.hours * 3600;
  play.botCollect = true;
  play.botClean = true;
  // The player's summary line stays out of the table of figures.
  std::ostringstream summary;
  std::streambuf* out = std::cout.rdbuf(summary.rdbuf());
  const int code = RunHeadless(play);
  std::cout.rdbuf(out);
  engine::Log::StopCapture();  // the headless player keeps every line; the benchmarks need none
  engine::Log::ClearCaptured();
  if (code != 0) engine::Log::Error("bench_save: playing the " + std::string(size.name) + " record failed: " + summary.str());
  return made.emplace(size.name, dir).first->second;
}

// The game started on a played record, without the scene: the store, the backup store, the
// services and the record owner of a real start.
struct SaveRig {
  explicit SaveRig(const RecordSize& size) : name(size.name), session(PlayedDir(size).string(), nullptr) {
    session.Start(false);
    data = session.Data();
  }
  PlayerData& Player() { return *data->PlayerData(); }
  // The frame loop's housekeeping of both stores, outside any save.
  static void Idle() {
    engine::PrefsStore::Current().Idle();
    if (&engine::PrefsStore::Backup() != &engine::PrefsStore::Current()) engine::PrefsStore::Backup().Idle();
  }
  // Saves in play are frames apart, and the background checkpoint asked for by one has finished
  // long before the next: waiting for it between repetitions keeps its cost out of the next save
  // (and out of its many requests while it runs). Returns the wait, reported on its own.
  static double SettleCheckpoints() {
    const auto t0 = std::chrono::steady_clock::now();
    if (auto* sqlite = dynamic_cast<engine::SqlitePrefsStore*>(&engine::PrefsStore::Current()))
      sqlite->WaitForCheckpoints();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count();
  }
  void Describe(benchmark::State& state) {
    const std::string text = DataManager::PlayerDataToText(Player());
    state.counters["json_bytes"] = static_cast<double>(text.size());
    state.counters["stored_bytes"] = static_cast<double>(data->encrypt(text).size());
    state.counters["cash_log"] = static_cast<double>(Player().RedRecordList.size());
  }

  std::string name;
  GameSession session;
  DataManager* data = nullptr;
};

// One record owner at a time: the store and the services are the process's.
std::unique_ptr<SaveRig> g_rig;

SaveRig& RigFor(const RecordSize& size) {
  if (!g_rig || g_rig->name != size.name) {
    g_rig.reset();
    g_rig = std::make_unique<SaveRig>(size);
  }
  return *g_rig;
}

double Microseconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::micro>(b - a).count();
}

// The nearest-rank p99 and the largest of the repetitions: the tail is what a player feels.
double P99(const std::vector<double>& v) {
  if (v.empty()) return 0;
  std::vector<double> s(v);
  std::sort(s.begin(), s.end());
  return s[static_cast<size_t>(std::ceil(0.99 * static_cast<double>(s.size()))) - 1];
}
double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// Base64 as OpenSSL writes it: the reference for "as fast as it gets".
std::string OpenSslBase64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// One repetition is one save of the record, changed by a coin as a meal would change it.
void Save(benchmark::State& state, const RecordSize* size) {
  SaveRig& rig = RigFor(*size);
  for (auto _ : state) {
    rig.Player().Gold += 1;
    const auto t0 = std::chrono::steady_clock::now();
    rig.data->SavePlayerData();
    const auto t1 = std::chrono::steady_clock::now();
    SaveRig::Idle();
    const auto t2 = std::chrono::steady_clock::now();
    state.SetIterationTime(Microseconds(t0, t1) / 1e6);
    state.counters["idle_us"] = Microseconds(t1, t2);
    state.counters["checkpoint_us"] = SaveRig::SettleCheckpoints();
  }
  rig.Describe(state);
}

// The unavoidable part of a save of the same bytes: encipher, Base64 (OpenSSL's), upsert and commit.
// The text changes where a save changes it (the coin, the save time, the save count), so the store
// rewrites the same pages a save does; making the text is left out of the timing.
void SaveFloor(benchmark::State& state, const RecordSize* size) {
  SaveRig& rig = RigFor(*size);
  PlayerData record = rig.Player();
  engine::AesEcb aes(engine::Settings::Get("save_key"));
  engine::PrefsStore& store = engine::PrefsStore::Current();
  for (auto _ : state) {
    record.Gold += 1;
    record.EndTime = engine::Clock::Now().Ticks();
    record.SaveCount += 1;
    const std::string text = DataManager::PlayerDataToText(record);
    const auto t0 = std::chrono::steady_clock::now();
    const std::string stored = OpenSslBase64(*aes.Encrypt(text));
    store.SetString(kFloorKey, stored);
    store.Flush();
    const auto t1 = std::chrono::steady_clock::now();
    SaveRig::Idle();
    state.SetIterationTime(Microseconds(t0, t1) / 1e6);
    state.counters["checkpoint_us"] = SaveRig::SettleCheckpoints();
  }
  rig.Describe(state);
}

void RecordToText(benchmark::State& state, const RecordSize* size) {
  SaveRig& rig = RigFor(*size);
  for (auto _ : state) benchmark::DoNotOptimize(DataManager::PlayerDataToText(rig.Player()));
}

void Encipher(benchmark::State& state, const RecordSize* size) {
  const std::string text = DataManager::PlayerDataToText(RigFor(*size).Player());
  engine::AesEcb aes(engine::Settings::Get("save_key"));
  for (auto _ : state) benchmark::DoNotOptimize(aes.Encrypt(text));
}

void Base64(benchmark::State& state, const RecordSize* size) {
  engine::AesEcb aes(engine::Settings::Get("save_key"));
  const std::string bytes = *aes.Encrypt(DataManager::PlayerDataToText(RigFor(*size).Player()));
  for (auto _ : state) benchmark::DoNotOptimize(engine::Base64Encode(bytes));
}

void Base64OpenSsl(benchmark::State& state, const RecordSize* size) {
  engine::AesEcb aes(engine::Settings::Get("save_key"));
  const std::string bytes = *aes.Encrypt(DataManager::PlayerDataToText(RigFor(*size).Player()));
  for (auto _ : state) benchmark::DoNotOptimize(OpenSslBase64(bytes));
}

void StoreAndCommit(benchmark::State& state, const RecordSize* size) {
  SaveRig& rig = RigFor(*size);
  std::string stored = rig.data->encrypt(DataManager::PlayerDataToText(rig.Player()));
  engine::PrefsStore& store = engine::PrefsStore::Current();
  for (auto _ : state) {
    stored[0] = stored[0] == 'A' ? 'B' : 'A';
    const auto t0 = std::chrono::steady_clock::now();
    store.SetString(kFloorKey, stored);
    store.Flush();
    const auto t1 = std::chrono::steady_clock::now();
    SaveRig::Idle();  // the checkpoints are the frame's housekeeping, as in Save
    state.SetIterationTime(Microseconds(t0, t1) / 1e6);
  }
  state.counters["stored_bytes"] = static_cast<double>(stored.size());
}

void TableManagerInit(benchmark::State& state) {
  RigFor(kSizes[0]);
  for (auto _ : state) TableManager::Rebuild();
}

// The start flow's second and third rebuild, with nothing changed since the first.
void TableManagerInitUnchanged(benchmark::State& state) {
  RigFor(kSizes[0]);
  TableManager::Rebuild();
  for (auto _ : state) TableManager::Init();
}

// Registered size by size, so each record is played and opened once.
const bool kRegistered = [] {
  benchmark::RegisterBenchmark("TableManagerInit", TableManagerInit)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("TableManagerInitUnchanged", TableManagerInitUnchanged)->Unit(benchmark::kMillisecond);
  for (const RecordSize& size : kSizes) {
    const std::string at = std::string("/") + size.name;
    using Timed = void (*)(benchmark::State&, const RecordSize*);
    const std::pair<const char*, Timed> timed[] = {{"Save", Save}, {"SaveFloor", SaveFloor}};
    for (const auto& [name, fn] : timed)
      benchmark::RegisterBenchmark((name + at).c_str(), fn, &size)
          ->Iterations(1)
          ->Repetitions(kSaves)
          ->UseManualTime()
          ->ComputeStatistics("p99", P99)
          ->ComputeStatistics("max", Max)
          ->ReportAggregatesOnly(true)
          ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("RecordToText" + at).c_str(), RecordToText, &size)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Encipher" + at).c_str(), Encipher, &size)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Base64" + at).c_str(), Base64, &size)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Base64OpenSsl" + at).c_str(), Base64OpenSsl, &size)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("StoreAndCommit" + at).c_str(), StoreAndCommit, &size)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

// The game goes, and the played folders with it, when the run is over.
const bool kAtEnd = [] {
  bench::atEnd = [] {
    g_rig.reset();
    std::error_code ec;
    fs::remove_all(BenchDir(), ec);
  };
  return true;
}();

}  // namespace

DH_BENCHMARK_MAIN();
