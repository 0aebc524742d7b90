#pragma once
// The real main scene on top of the game core, with a host that answers adverts as told. Tests tap
// the screen where a player would and read what the player would see.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/tables/config.h"
#include "core/tables/table_manager.h"
#include "economy/economy.h"
#include "engine/hit_test.h"
#include "engine/json.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "floor/character.h"
#include "floor/fly_reward.h"
#include "floor/restaurant_manager.h"
#include "management/manage_tables.h"
#include "online/bridge/scripted_host.h"
#include "player/player_data.h"
#include "support/game_fixture.h"
#include "ui/main_page.h"
#include "ui/views/tips_view.h"
#include "ui/views/ui_base.h"
#include "ui/views/ui_manager.h"

class MainPageFixture : public GameFixture {
 protected:
  static constexpr float kFrame = 1.0f / 30.0f;
  // Ids of the decorations a test gives the player to pin the income it depends on.
  static constexpr int kIncomeDecoration = 990001;
  static constexpr int kCapDecoration = 990002;

  void SetUp() override {
    GameFixture::SetUp();
    SDKManager::SetActivity(&adverts);
    TipsView::InstallToastSink();
    // Nobody walks in unless a test asks: the floor stays out of the way of the numbers.
    SetConfig("CustomerMinGenerateTime", "100000");
    SetConfig("CustomerMaxGenerateTime", "100000");
    SetConfig("EventGenerateTime", "100000");
    SetConfig("ADCD", "0");
    Chances(0, 0);
  }

  void TearDown() override {
    SDKManager::SetInAudit(false);
    GameFixture::TearDown();
  }

  // Creates the player record (or loads it, when one is stored), lets `arrange` change it, then
  // loads the main scene. Nothing has started until the first frame.
  void Open(const std::function<void(PlayerData&)>& arrange = nullptr) {
    PlayerData& player = NewPlayer();
    // The first-play guide covers the page; the guide's own tests switch it back on.
    player.InGuide = false;
    if (arrange) arrange(player);
    scene = engine::SceneLoader::Load("main");
    Require(scene != nullptr, "the main scene does not load");
    page = MainPage::Instance();
    ui = UIManager::Instance();
    floor = RestaurantManager::Instance();
    economy = Economy::Instance();
    Require(page && ui && floor && economy, "the main scene lacks its page, view manager, floor or economy");
  }
  // Open, then the first frames: the page has started and its first checks ran.
  void Start(const std::function<void(PlayerData&)>& arrange = nullptr) {
    Open(arrange);
    Frames(4);
  }

  void Frames(int n, float dt = kFrame) {
    for (int i = 0; i < n; ++i) engine_->Tick(dt);
  }
  void Seconds(float seconds) { Frames(static_cast<int>(seconds / kFrame + 0.5f)); }

  // A tap at the centre of `button`, as a finger would: it must be the button the tap reaches.
  void Tap(engine::Button* button) {
    Require(button != nullptr, "no button to tap");
    const engine::Vec2 at = button->node()->WorldPosition().XY();
    Require(engine::HitTest::TopmostButtonAt(root, at) == button,
            "a tap on " + button->node()->Name() + " does not reach it");
    engine::HitTest::Tap(root, at);
  }
  // A tap at `button`'s place that must not reach it (held, hidden or covered).
  void TapRefused(engine::Button* button) {
    Require(button != nullptr, "no button to tap");
    const engine::Vec2 at = button->node()->WorldPosition().XY();
    EXPECT_NE(engine::HitTest::TopmostButtonAt(root, at), button) << button->node()->Name() << " took a tap";
    engine::HitTest::Tap(root, at);
  }
  // Taps, then lets the host's answer arrive.
  void TapAndAnswer(engine::Button* button) {
    Tap(button);
    Frames(2);
  }

  std::string Current() const {
    UIBase* view = ui->CurrentUI();
    return view != nullptr ? view->node()->Name() : std::string();
  }
  template <class V>
  V* View(const std::string& name) const {
    auto* view = dynamic_cast<V*>(ui->GetUI(name));
    EXPECT_NE(view, nullptr) << name;
    return view;
  }

  std::string Toast() const {
    TipsView* tips = TipsView::Instance();
    return tips != nullptr && tips->Showing() && tips->TipsText != nullptr ? tips->TipsText->text() : std::string();
  }

  static bool Shown(const engine::Component* c) { return c != nullptr && c->node()->ActiveInHierarchy(); }
  static bool Live(const engine::Button* b) { return b != nullptr && b->IsInteractable(); }

  int Count(const std::string& method) const { return adverts.Count(method); }
  int Flights(ERewardType type) const {
    int n = 0;
    const std::string sprite = type == ERewardType::Money ? "ui_icon_hb_2" : "ui_icon_cp_6";
    for (FlyReward* f : page->FlyRewards())
      if (f->Playing() && !f->Items.empty() && f->Items[0]->sprite() == sprite) ++n;
    return n;
  }

  // Every menu's interstitial and full-screen chances, in percent.
  static void Chances(int inter, int full) {
    std::vector<MenuConfig> rows = Must(TableManager::GetTable<MenuTbl>())->list;
    for (MenuConfig& m : rows) {
      m.interAdPro = inter;
      m.fullAdPro = full;
    }
    Require(TableManager::RefreshTbl("Menu", engine::ToJsonText(rows)), "the menu table does not parse");
  }

  // The player's decorations become one that earns `perMinute` coins a minute and one that caps
  // the counter at `cap`.
  static void Income(PlayerData& player, int perMinute, int cap = 1000000) {
    std::vector<DecorationConfig> rows = Must(TableManager::GetTable<DecorationTbl>())->list;
    std::erase_if(rows, [](const DecorationConfig& d) { return d.id == kIncomeDecoration || d.id == kCapDecoration; });
    DecorationConfig income;
    income.id = kIncomeDecoration;
    income.row = 99;
    income.name = "test income";
    income.effectType = static_cast<int>(EDecorationEffectType::PerMinuteIncome);
    income.effectValue = perMinute;
    DecorationConfig top = income;
    top.id = kCapDecoration;
    top.name = "test cap";
    top.effectType = static_cast<int>(EDecorationEffectType::Limit);
    top.effectValue = cap;
    rows.push_back(income);
    rows.push_back(top);
    Require(TableManager::RefreshTbl("Decoration", engine::ToJsonText(rows)), "the decoration table does not parse");
    player.ManageData.DecorationData.Unlocked = {kIncomeDecoration, kCapDecoration};
    player.ManageData.DecorationData.EffectLimitMaxId = kCapDecoration;
  }

  ScriptedHost adverts;
  engine::Node* scene = nullptr;
  MainPage* page = nullptr;
  Economy* economy = nullptr;
  UIManager* ui = nullptr;
  RestaurantManager* floor = nullptr;
};
