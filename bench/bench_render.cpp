// One frame of the busiest floor drawn off-screen with the software renderer, at the window's
// default 450 x 800: all eight tables unlocked, every seat taken, a full queue and a pickup
// waiting on both sides of every table.
//   build/release/bench_render --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// --benchmark_out is not needed for the picture: BENCH_RENDER_PNG=FILE saves the measured frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "app/screenshot.h"
#include "core/storage/data_manager.h"
#include "core/tables/config.h"
#include "core/tables/table_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/log.h"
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

// A seeded game whose record has every table unlocked, played until the house is full.
struct FullHouse {
  FullHouse() {
    engine::PrefsStore::SetCurrent(&store);
    engine::Clock::Set(*engine::ParseDateTime("2026-05-04 10:00:00"));
    engine::Random::Seed(11);
    TableManager::Init();
    // Customers pour in and never finish eating, and tables never get dirty, so every seat and
    // queue slot stays taken while the frame is timed.
    SetConfigRow("CustomerMinGenerateTime", "1");
    SetConfigRow("CustomerMaxGenerateTime", "1");
    SetConfigRow("DirtyLimit", "1000000");
    std::vector<MenuConfig> menus = TableManager::GetTable<MenuTbl>()->list;
    for (MenuConfig& m : menus) m.eatTime = 1000000;
    TableManager::RefreshTbl("Menu", engine::ToJsonText(menus));
    game = std::make_unique<engine::Engine>();
    engine::Node* services = game->CreateNode("Services");
    services->AddComponent<SDKManager>();
    data = services->AddComponent<DataManager>();
    data->Init();
    for (TableData& t : data->PlayerData()->RestaurantData.TableList) t.Unlock = true;
    engine::SceneLoader::Load("main");
    floor = RestaurantManager::Instance();
    // Every seat first, then the queue behind them, which takes a few more minutes of arrivals.
    for (int i = 0; i < 60 * 600 && floor->Waitings().size() < 10; ++i) game->Tick(1.0f / 60.0f);
    for (int i = 0; i < 60 * 5; ++i) game->Tick(1.0f / 60.0f);  // the last to join stand in line
    const MenuConfig& dish = TableManager::GetTable<MenuTbl>()->list.front();
    for (int t = 0; t < static_cast<int>(floor->Tables.size()); ++t) {
      floor->AddEatingMoney(t, true, dish);
      floor->AddEatingMoney(t, false, dish);
    }
    game->Tick(1.0f / 60.0f);
  }
  ~FullHouse() {
    game.reset();
    engine::PrefsStore::SetCurrent(nullptr);
  }

  engine::MemoryPrefsStore store;
  std::unique_ptr<engine::Engine> game;
  DataManager* data = nullptr;
  RestaurantManager* floor = nullptr;
};

void BM_FullFloorRender(benchmark::State& state) {
  FullHouse house;
  OffscreenFrame frame(450, 800);
  if (!frame.Ok()) {
    state.SkipWithError("no off-screen renderer");
    return;
  }
  const engine::Node* root = house.game->Root();
  frame.Render(root);  // textures of the labels are made once, as in the window's first frame
  for (auto _ : state) frame.Render(root);
  if (const char* png = std::getenv("BENCH_RENDER_PNG")) frame.SavePng(png);
  int seated = 0;
  for (Character* c : house.floor->Characters())
    if (c->State() == CharacterState::HangUp || c->State() == CharacterState::Eat) ++seated;
  state.counters["seated"] = seated;
  state.counters["waiting"] = static_cast<double>(house.floor->Waitings().size());
  state.counters["pickups"] = static_cast<double>(house.floor->EatingMoneys().size());
  state.counters["nodes"] = frame.Draw().Stats().nodes;
  state.counters["sprites"] = frame.Draw().Stats().sprites;
  state.counters["texts"] = frame.Draw().Stats().texts;
  state.counters["turned"] = frame.Draw().Stats().turned;
  state.counters["text_renders"] = frame.Text().RenderCount();
}
BENCHMARK(BM_FullFloorRender)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
