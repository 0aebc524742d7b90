#pragma once
// The real main scene with its views, headless, over the game core; sound goes to a recording
// backend. Restart() ends the run and starts a new one on the same preference store, the way a
// player closes and reopens the game.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/media/atlas_manager.h"
#include "core/media/audio_manager.h"
#include "engine/hit_test.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "support/game_fixture.h"
#include "ui/views/tips_page.h"
#include "ui/views/tips_view.h"
#include "ui/views/ui_base.h"
#include "ui/views/ui_manager.h"
#include "ui/views/user_center_view.h"
#include "ui/views/recording_audio.h"

class ViewsFixture : public GameFixture {
 protected:
  static constexpr float kFrame = 1.0f / 60.0f;

  void SetUp() override {
    GameFixture::SetUp();
    engine::AudioBackend::SetCurrent(&audio);
  }
  void TearDown() override {
    GameFixture::TearDown();
    engine::AudioBackend::SetCurrent(nullptr);
  }

  void Open() {
    // The first-play guide would cover the views under test.
    NewPlayer().InGuide = false;
    engine::Log::ClearCaptured();
    scene = engine::SceneLoader::Load("main");
    Require(scene != nullptr, "the main scene does not load");
    ui = UIManager::Instance();
    Require(ui && ui->Inited(), "the view manager is missing or not set up");
    sound = AudioManager::Instance();
    Require(sound && AtlasManager::Instance(), "the audio or atlas manager is missing");
    tips = TipsView::Instance();
    Require(tips != nullptr, "the toast view is missing");
    Frames(1);
  }

  // A new run: a fresh engine and services on the same store, the record loaded again.
  void Restart() {
    engine_.reset();
    engine_ = std::make_unique<engine::Engine>();
    root = engine_->Root();
    services = engine_->CreateNode("Services");
    sdk = services->AddComponent<SDKManager>();
    data = services->AddComponent<DataManager>();
    lang = services->AddComponent<LocalizationManager>();
    Open();
  }

  void Frames(int n, float dt = kFrame) {
    for (int i = 0; i < n; ++i) engine_->Tick(dt);
  }
  void Seconds(float seconds) { Frames(static_cast<int>(seconds / kFrame + 0.5f)); }

  engine::Node* View(const std::string& name) const {
    UIBase* view = ui->GetUI(name);
    return view != nullptr ? view->node() : nullptr;
  }
  template <class T>
  T* ViewAs(const std::string& name) const {
    return dynamic_cast<T*>(ui->GetUI(name));
  }
  // Taps the middle of a node as a player would; true when a widget took the tap.
  bool Tap(const engine::Node* node) const { return engine::HitTest::Tap(root, node->WorldPosition().XY()); }
  static bool Shown(const engine::Node* n) { return n != nullptr && n->ActiveInHierarchy(); }
  static bool Shown(const engine::Component* c) { return c != nullptr && c->node()->ActiveInHierarchy(); }

  RecordingAudio audio;
  engine::Node* scene = nullptr;
  UIManager* ui = nullptr;
  AudioManager* sound = nullptr;
  TipsView* tips = nullptr;
};
