// One frame of the busiest floor drawn off-screen with the software renderer, at the window's
// default 450 x 800: all eight tables unlocked, every seat taken, a full queue and a pickup
// waiting on both sides of every table. The Render cases paint the whole frame every time; the
// NextFrame cases play one frame before each and paint only what changed, as the window does.
//   build/release/bench_render --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// BENCH_RENDER_PNG=FILE (BENCH_RENDER_POPUP_PNG=FILE for the popup) saves the measured frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "app/desktop/screenshot.h"
#include "bench_main.h"
#include "full_house.h"
#include "player/data_manager.h"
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
#include "ui/views/ui_manager.h"

namespace {

// The full house with the first-play guide finished; `popup`: the cash register's popup open on
// top, its shade over the whole floor; `next`: a frame of play before each, and only what it
// changed painted.
void FullFloorRender(benchmark::State& state, bool popup, bool next) {
  bench::Game house(bench::Floor::FullHouse, true);
  if (popup) {
    UIManager* ui = UIManager::Instance();
    if (ui == nullptr) {
      state.SkipWithError("no view manager");
      return;
    }
    ui->ShowUI("ui_charge", {});
    for (int i = 0; i < 60; ++i) house.game->Tick(bench::kFrame);
  }
  OffscreenFrame frame(450, 800);
  if (!frame.Ok()) {
    state.SkipWithError("no off-screen renderer");
    return;
  }
  const engine::Node* root = house.game->Root();
  frame.Render(root);  // textures of the labels are made once, as in the window's first frame
  int64_t painted = 0;
  for (auto _ : state) {
    if (next) {
      house.game->Tick(bench::kFrame);
    } else {
      frame.Draw().Invalidate();
    }
    frame.Render(root);
    painted += frame.Draw().Stats().painted;
  }
  state.counters["painted_share"] =
      static_cast<double>(painted) / (450.0 * 800.0) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  if (const char* png = std::getenv(popup ? "BENCH_RENDER_POPUP_PNG" : "BENCH_RENDER_PNG")) frame.SavePng(png);
  state.counters["seated"] = static_cast<double>(house.Seated());
  state.counters["waiting"] = static_cast<double>(house.floor->Waitings().size());
  state.counters["pickups"] = static_cast<double>(house.floor->EatingMoneys().size());
  state.counters["nodes"] = frame.Draw().Stats().nodes;
  state.counters["sprites"] = frame.Draw().Stats().sprites;
  state.counters["texts"] = frame.Draw().Stats().texts;
  state.counters["turned"] = frame.Draw().Stats().turned;
  state.counters["fills"] = frame.Draw().Stats().fills;
  state.counters["text_renders"] = frame.Text().RenderCount();
}

void BM_FullFloorRender(benchmark::State& state) { FullFloorRender(state, false, false); }
BENCHMARK(BM_FullFloorRender)->Unit(benchmark::kMillisecond);

void BM_FullFloorRenderPopup(benchmark::State& state) { FullFloorRender(state, true, false); }
BENCHMARK(BM_FullFloorRenderPopup)->Unit(benchmark::kMillisecond);

void BM_FullFloorNextFrame(benchmark::State& state) { FullFloorRender(state, false, true); }
BENCHMARK(BM_FullFloorNextFrame)->Unit(benchmark::kMillisecond);

void BM_FullFloorNextFramePopup(benchmark::State& state) { FullFloorRender(state, true, true); }
BENCHMARK(BM_FullFloorNextFramePopup)->Unit(benchmark::kMillisecond);

}  // namespace

DH_BENCHMARK_MAIN();
