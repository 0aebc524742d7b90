// The restaurant floor: one frame of a full floor, and an hour of headless play with a player who
// collects every pickup.
//   build/release/bench_floor --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "core/storage/data_manager.h"
#include "core/tables/config.h"
#include "core/tables/table_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/node.h"
#include "engine/prefs_store.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "floor/customer.h"
#include "floor/eating_money.h"
#include "floor/restaurant_manager.h"
#include "management/manage_tables.h"
#include "online/bridge/sdk_manager.h"

namespace {

void SetConfigRow(const std::string& key, const std::string& value) {
  std::vector<ConfigConfig> rows = TableManager::GetTable<ConfigTbl>()->list;
  rows.push_back({key, value, ""});
  TableManager::RefreshTbl("Config", engine::ToJsonText(rows));
}

// A game with the main scene loaded, on an in-memory store (the hour benchmark measures the real
// store separately through its saves).
struct Floor {
  explicit Floor(bool fullHouse) {
    engine::PrefsStore::SetCurrent(&store);
    engine::Clock::Set(*engine::ParseDateTime("2026-05-04 10:00:00"));
    engine::Random::Seed(11);
    TableManager::Init();
    if (fullHouse) {
      // Customers pour in, never finish eating and tables never get dirty: every seat and queue
      // slot stays taken while the frame is timed.
      SetConfigRow("CustomerMinGenerateTime", "1");
      SetConfigRow("CustomerMaxGenerateTime", "1");
      SetConfigRow("DirtyLimit", "1000000");
      std::vector<MenuConfig> menus = TableManager::GetTable<MenuTbl>()->list;
      for (MenuConfig& m : menus) m.eatTime = 1000000;
      TableManager::RefreshTbl("Menu", engine::ToJsonText(menus));
    }
    game = std::make_unique<engine::Engine>();
    engine::Node* services = game->CreateNode("Services");
    services->AddComponent<SDKManager>();
    data = services->AddComponent<DataManager>();
    data->Init();
    if (fullHouse)
      for (TableData& t : data->PlayerData()->RestaurantData.TableList) t.Unlock = true;
    scene = engine::SceneLoader::Load("main");
    floor = RestaurantManager::Instance();
  }
  ~Floor() {
    game.reset();
    engine::PrefsStore::SetCurrent(nullptr);
  }

  engine::MemoryPrefsStore store;
  std::unique_ptr<engine::Engine> game;
  DataManager* data = nullptr;
  engine::Node* scene = nullptr;
  RestaurantManager* floor = nullptr;
};

void BM_FullFloorFrame(benchmark::State& state) {
  Floor f(true);
  const float dt = 1.0f / 60.0f;
  // Fill the house: sixteen seats, a full queue, and a pickup waiting on both sides of every table.
  for (int i = 0; i < 60 * 120; ++i) f.game->Tick(dt);
  const MenuConfig& dish = TableManager::GetTable<MenuTbl>()->list.front();
  for (int t = 0; t < static_cast<int>(f.floor->Tables.size()); ++t) {
    f.floor->AddEatingMoney(t, true, dish);
    f.floor->AddEatingMoney(t, false, dish);
  }
  int seated = 0;
  for (Character* c : f.floor->Characters())
    if (c->State() == CharacterState::HangUp || c->State() == CharacterState::Eat) ++seated;
  for (auto _ : state) f.game->Tick(dt);
  state.counters["seated"] = seated;
  state.counters["waiting"] = static_cast<double>(f.floor->Waitings().size());
  state.counters["pickups"] = static_cast<double>(f.floor->EatingMoneys().size());
  state.counters["figures"] = static_cast<double>(f.floor->Characters().size());
}
BENCHMARK(BM_FullFloorFrame);

// The pickups that are out are the active ones of the manager's pool.
void Collect(RestaurantManager* floor) {
  for (EatingMoney* m : floor->EatingMoneys())
    if (m->node()->ActiveInHierarchy()) m->OnClick();
}

// An hour at 60 fps with a player who collects every pickup as soon as it appears; every meal is
// saved, as in play.
void BM_HourOfPlay(benchmark::State& state) {
  double wall = 0;
  for (auto _ : state) {
    Floor f(false);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 60 * 3600; ++i) {
      f.game->Tick(1.0f / 60.0f);
      Collect(f.floor);
    }
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["game_s_per_wall_s"] = 3600.0 / wall;
}
BENCHMARK(BM_HourOfPlay)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
