// The save path, whole and step by step, and the table loading at start-up.
//   build/release/bench_save --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "player/data_manager.h"
#include "core/tables/table_manager.h"
#include "engine/clock.h"
#include "engine/crypto.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/prefs_store.h"
#include "engine/random.h"
#include "engine/settings.h"
#include "management/manage_tables.h"

namespace {

namespace fs = std::filesystem;

// A store on a temp file and a record owner holding a mid-game record: every list populated.
struct SaveRig {
  SaveRig() {
    dir = fs::temp_directory_path() / ("dumpling-bench-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    store = std::make_unique<engine::SqlitePrefsStore>((dir / "prefs.db").string());
    engine::PrefsStore::SetCurrent(store.get());
    engine::Clock::Set(*engine::ParseDateTime("2026-05-04 10:00:00"));
    engine::Random::Seed(5);
    TableManager::Init();
    game = std::make_unique<engine::Engine>();
    data = game->CreateNode("Services")->AddComponent<DataManager>();
    data->Init();
    MakeMidGame(*data->PlayerData());
    data->SavePlayerData();
  }
  ~SaveRig() {
    game.reset();
    engine::PrefsStore::SetCurrent(nullptr);
    store.reset();
    fs::remove_all(dir);
  }

  static void MakeMidGame(PlayerData& p) {
    p.PlayerLevel = 18;
    p.Exp = 37;
    p.Gold = 1234567;
    p.Money = 23456;
    if (auto* decorations = TableManager::GetTable<DecorationTbl>())
      for (const auto& row : decorations->list)
        if (!p.ManageData.DecorationData.IsUnlock(row.id)) {
          p.UnlockDecoration(row);
          p.ManageData.DecorationData.ChangeUsing(row);
        }
    if (auto* menus = TableManager::GetTable<MenuTbl>())
      for (const auto& row : menus->list)
        if (!p.ManageData.MenuData.IsUnlock(row.id)) p.ManageData.MenuData.Unlock(row);
    for (int i = 0; i < 6; ++i) p.ManageData.StaffData.Upgrade(p.ManageData.StaffData.NowStaffType);
    for (int i = 0; i < 110; ++i)
      p.AddMoney(100 + i, i % 2 ? EGetMoneyType::Eating : EGetMoneyType::Board);
    for (int i = 0; i < 40; ++i) p.AddAdCount();
    for (int i = 0; i < 30; ++i) p.AddExp(1);
  }

  fs::path dir;
  std::unique_ptr<engine::SqlitePrefsStore> store;
  std::unique_ptr<engine::Engine> game;
  DataManager* data = nullptr;
};

SaveRig& Rig() {
  static SaveRig rig;
  return rig;
}

void BM_SavePlayerData(benchmark::State& state) {
  SaveRig& rig = Rig();
  for (auto _ : state) {
    rig.data->PlayerData()->Gold += 1;
    rig.data->SavePlayerData();
    rig.store->Idle();  // the frame loop's quiet moment, outside the save
  }
  state.counters["json_bytes"] = static_cast<double>(DataManager::PlayerDataToText(*rig.data->PlayerData()).size());
}
BENCHMARK(BM_SavePlayerData);

void BM_RecordToText(benchmark::State& state) {
  SaveRig& rig = Rig();
  for (auto _ : state) benchmark::DoNotOptimize(DataManager::PlayerDataToText(*rig.data->PlayerData()));
}
BENCHMARK(BM_RecordToText);

void BM_Encipher(benchmark::State& state) {
  SaveRig& rig = Rig();
  const std::string text = DataManager::PlayerDataToText(*rig.data->PlayerData());
  engine::AesEcb aes(engine::Settings::Get("save_key"));
  for (auto _ : state) benchmark::DoNotOptimize(aes.Encrypt(text));
}
BENCHMARK(BM_Encipher);

void BM_Base64(benchmark::State& state) {
  SaveRig& rig = Rig();
  engine::AesEcb aes(engine::Settings::Get("save_key"));
  const std::string bytes = *aes.Encrypt(DataManager::PlayerDataToText(*rig.data->PlayerData()));
  for (auto _ : state) benchmark::DoNotOptimize(engine::Base64Encode(bytes));
}
BENCHMARK(BM_Base64);

void BM_StoreAndCommit(benchmark::State& state) {
  SaveRig& rig = Rig();
  std::string stored = rig.data->encrypt(DataManager::PlayerDataToText(*rig.data->PlayerData()));
  for (auto _ : state) {
    stored[0] = stored[0] == 'A' ? 'B' : 'A';
    rig.store->SetString(DataManager::kPlayerKey, stored);
    rig.store->Flush();
    rig.store->Idle();
  }
  state.counters["stored_bytes"] = static_cast<double>(stored.size());
}
BENCHMARK(BM_StoreAndCommit);

void BM_TableManagerInit(benchmark::State& state) {
  Rig();
  for (auto _ : state) TableManager::Init();
}
BENCHMARK(BM_TableManagerInit);

// p50 and p99 of single saves over 10,000, timed one by one: the tail is what a player feels.
void BM_SaveTail(benchmark::State& state) {
  SaveRig& rig = Rig();
  std::vector<double> us;
  us.reserve(10000);
  for (auto _ : state) {
    us.clear();
    for (int i = 0; i < 10000; ++i) {
      rig.data->PlayerData()->Gold += 1;
      const auto t0 = std::chrono::steady_clock::now();
      rig.data->SavePlayerData();
      const auto t1 = std::chrono::steady_clock::now();
      rig.store->Idle();
      us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
  }
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
  state.counters["max_us"] = us.back();
}
BENCHMARK(BM_SaveTail)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
