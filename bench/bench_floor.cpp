// The restaurant floor: one frame of the still full house, one frame of a busy floor where
// everything moves, and an hour of busy play.
//   build/release/bench_floor --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench_main.h"
#include "floor/character.h"
#include "floor/restaurant_manager.h"
#include "full_house.h"
#include "player/data_manager.h"

namespace {

// Who is where, sampled every so many frames of a timed loop; the sampling is a few hundred
// nanoseconds spread over that many frames.
struct FloorCensus {
  static constexpr int kEvery = 600;
  double walking = 0, seated = 0, waiting = 0, samples = 0;

  void Take(const RestaurantManager& floor) {
    for (const Character* c : floor.Characters()) {
      switch (c->State()) {
        case CharacterState::EnterWait:
        case CharacterState::EnterTable:
        case CharacterState::Leave: ++walking; break;
        case CharacterState::Menu:
        case CharacterState::Eat:
        case CharacterState::HangUp: ++seated; break;
        case CharacterState::Wait: ++waiting; break;
        default: break;
      }
    }
    ++samples;
  }
  void Report(benchmark::State& state) const {
    if (samples == 0) return;
    state.counters["walking"] = walking / samples;
    state.counters["seated"] = seated / samples;
    state.counters["waiting"] = waiting / samples;
  }
};

void BM_FullFloorFrame(benchmark::State& state) {
  bench::Game house(bench::Floor::FullHouse);
  for (auto _ : state) house.game->Tick(bench::kFrame);
  state.counters["seated"] = static_cast<double>(house.Seated());
  state.counters["waiting"] = static_cast<double>(house.floor->Waitings().size());
  state.counters["pickups"] = static_cast<double>(house.floor->EatingMoneys().size());
  state.counters["figures"] = static_cast<double>(house.floor->Characters().size());
}
BENCHMARK(BM_FullFloorFrame);

// Eight tables in use and everything moving: customers walk in, queue, sit, eat and leave, the
// player collects every pickup and cleans every dirty table through the cleaning video, and the
// depth sort reorders the walking figures. One iteration is one frame with the player's taps.
void BM_BusyFloorFrame(benchmark::State& state) {
  bench::Game busy(bench::Floor::Busy);
  const PlayerData& p = *busy.data->PlayerData();
  const int served0 = p.TotalExp();
  const int cleaned0 = busy.host.Count("playVideoAd");
  FloorCensus census;
  int64_t frames = 0;
  for (auto _ : state) {
    busy.Frame();
    if (++frames % FloorCensus::kEvery == 0) census.Take(*busy.floor);
  }
  census.Report(state);
  const double minutes = static_cast<double>(frames) / 3600.0;
  if (minutes > 0) {
    state.counters["served_per_min"] = (p.TotalExp() - served0) / minutes;
    state.counters["cleaned_per_min"] = (busy.host.Count("playVideoAd") - cleaned0) / minutes;
  }
}
BENCHMARK(BM_BusyFloorFrame);

// An hour at 60 fps with the headless player's habits on a new player's floor (one table): every
// pickup collected, the table cleaned whenever it is dirty; the store is in memory.
void BM_BusyHourOfPlay(benchmark::State& state) {
  double wall = 0;
  int served = 0;
  for (auto _ : state) {
    bench::Game f(bench::Floor::Fresh);
    const int served0 = f.data->PlayerData()->TotalExp();
    const auto t0 = std::chrono::steady_clock::now();
    f.Play(60 * 3600);
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    served = f.data->PlayerData()->TotalExp() - served0;
  }
  state.counters["game_s_per_wall_s"] = 3600.0 / wall;
  state.counters["served"] = served;
}
BENCHMARK(BM_BusyHourOfPlay)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

DH_BENCHMARK_MAIN();
