// The restaurant floor: one frame of a full floor, and an hour of headless play with a player who
// collects every pickup.
//   build/release/bench_floor --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "player/data_manager.h"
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
#include "full_house.h"

namespace {

void BM_FullFloorFrame(benchmark::State& state) {
  bench::Game house(true);
  int seated = 0;
  for (Character* c : house.floor->Characters())
    if (c->State() == CharacterState::HangUp || c->State() == CharacterState::Eat) ++seated;
  for (auto _ : state) house.game->Tick(1.0f / 60.0f);
  state.counters["seated"] = seated;
  state.counters["waiting"] = static_cast<double>(house.floor->Waitings().size());
  state.counters["pickups"] = static_cast<double>(house.floor->EatingMoneys().size());
  state.counters["figures"] = static_cast<double>(house.floor->Characters().size());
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
    bench::Game f(false);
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
