#pragma once
// The prize wheel on the real main scene: opened from the main page's button, spun by a tap on its
// go button, turned frame by frame, its prize taken in the reward popup.
#include <cmath>
#include <string>
#include <vector>

#include "core/text/localization_manager.h"
#include "engine/settings.h"
#include "features/roulette/roulette_data.h"
#include "ui/main_page_fixture.h"
#include "ui/popups/get_reward_view.h"
#include "ui/roulette/roulette_item.h"
#include "ui/roulette/roulette_view.h"
#include "ui/views/recording_audio.h"

class RouletteFixture : public MainPageFixture {
 protected:
  void SetUp() override {
    MainPageFixture::SetUp();
    engine::AudioBackend::SetCurrent(&audio);
    engine::Settings::Reset();
  }
  void TearDown() override {
    engine::Settings::Reset();
    engine::AudioBackend::SetCurrent(nullptr);
    MainPageFixture::TearDown();
  }

  // The wheel from the main page's button.
  void OpenWheel() {
    Tap(page->RouletteBtn);
    Frames(1);
    wheel = Must(View<RouletteView>("ui_roulette"));
    Require(Current() == "ui_roulette", "the roulette button does not open the wheel");
  }

  // The shipped segments, with only `index` drawable: the draw is that segment.
  static void OnlySegment(int index, const std::function<void(RouletteConfig&)>& change = nullptr) {
    std::vector<RouletteConfig> rows = Must(TableManager::GetTable<RouletteTbl>())->list;
    for (RouletteConfig& r : rows) {
      r.weight = r.index == index ? 1 : 0;
      if (change && r.index == index) change(r);
    }
    Require(TableManager::RefreshTbl("Roulette", engine::ToJsonText(rows)), "the roulette table does not parse");
  }
  static RouletteConfig Segment(int index) {
    for (const RouletteConfig& r : Must(TableManager::GetTable<RouletteTbl>())->list)
      if (r.index == index) return r;
    Require(false, "no segment " + std::to_string(index));
    return {};
  }

  float Angle() const { return Must(wheel->Wheel)->LocalRotation(); }
  bool Masked() const { return wheel->Mask != nullptr && wheel->Mask->ActiveInHierarchy(); }
  std::string LeftLabel() const { return Must(wheel->LeaveCountLabel)->text(); }
  float GoLabelX() const { return Must(wheel->GoLabel)->LocalPosition().x; }
  // Degrees in [0, 360).
  static float Turn(float degrees) {
    const float r = std::fmod(degrees, 360.0f);
    return r < 0.0f ? r + 360.0f : r;
  }

  // Frames until the wheel rests again (or `seconds` of game time have gone).
  bool SpinToRest(float seconds = 20.0f) {
    for (int i = 0; i < static_cast<int>(seconds / kFrame) && wheel->state() != RouletteView::State::Stop; ++i)
      Frames(1);
    return wheel->state() == RouletteView::State::Stop;
  }

  // The game closed and opened again on the same store: a new engine and services, the record
  // loaded from the store, the main scene started.
  void Restart() {
    engine_.reset();
    engine_ = std::make_unique<engine::Engine>();
    root = engine_->Root();
    services = engine_->CreateNode("Services");
    sdk = services->AddComponent<SDKManager>();
    data = services->AddComponent<DataManager>();
    lang = services->AddComponent<LocalizationManager>();
    wheel = nullptr;
    Start();
  }

  RouletteData& Record() { return Player().RouletteData; }
  int RouletteTaskCount() { return Player().TaskData.GetTask("d_roulette_1").Count; }

  RecordingAudio audio;
  RouletteView* wheel = nullptr;
};
