#pragma once
// The main scene on top of the game core: the real floor, headless, stepped frame by frame.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "economy/economy.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "floor/customer.h"
#include "floor/eating_money.h"
#include "floor/fly_reward.h"
#include "floor/restaurant_manager.h"
#include "floor/seat.h"
#include "floor/show_manager.h"
#include "floor/table.h"
#include "support/game_fixture.h"
#include "ui/main_page.h"

class FloorFixture : public GameFixture {
 protected:
  static constexpr float kFrame = 1.0f / 60.0f;

  // The menu the floor's tests serve: one dish, free and on from the start, without adverts, taking
  // `eatTime` seconds and paying `gold` coins and `money` cash a meal.
  static void OneDishMenu(int eatTime, int gold, int money) {
    SetTable("Menu", R"([{"id":1,"name":"饺子","icon":"menu_zhurou_baicai","price":0,"eatTime":)" +
                         std::to_string(eatTime) + R"(,"gold":)" + std::to_string(gold) + R"(,"money":)" +
                         std::to_string(money) + R"(,"fullAdPro":0,"interAdPro":0,"init":1}])");
  }

  // Creates the player record and loads the main scene. `arrange` runs on the fresh record before
  // the scene binds its tables to it.
  void Open(const std::function<void(PlayerData&)>& arrange = nullptr) {
    PlayerData& player = NewPlayer();
    if (arrange) arrange(player);
    // What the tests look at in the log starts with the scene.
    engine::Log::ClearCaptured();
    scene = engine::SceneLoader::Load("main");
    Require(scene != nullptr, "the main scene does not load");
    floor = RestaurantManager::Instance();
    show = ShowManager::Instance();
    page = MainPage::Instance();
    economy = Economy::Instance();
    Require(floor && show && page && economy, "the main scene lacks its floor, sorter, page or economy");
  }

  // No customers or visitors of their own accord: the test sends every customer in.
  static void Quiet() {
    SetConfig("CustomerMinGenerateTime", "100000");
    SetConfig("CustomerMaxGenerateTime", "100000");
    SetConfig("EventGenerateTime", "100000");
  }
  static std::vector<engine::Vec3> Positions(const std::vector<engine::Node*>& nodes) {
    std::vector<engine::Vec3> out;
    for (const engine::Node* n : nodes) out.push_back(n->WorldPosition());
    return out;
  }

  // Only these tables unlocked and clean.
  static void OnlyTables(PlayerData& player, std::initializer_list<int> unlocked) {
    for (TableData& t : player.RestaurantData.TableList) t = TableData{};
    for (int i : unlocked) player.RestaurantData.TableList.at(static_cast<size_t>(i)).Unlock = true;
  }

  void Frames(int n, float dt = kFrame) {
    for (int i = 0; i < n; ++i) engine_->Tick(dt);
  }
  // Steps frames until `done` holds (checked after each frame); false when `seconds` ran out.
  bool RunUntil(const std::function<bool()>& done, float seconds, float dt = kFrame) {
    const int frames = static_cast<int>(seconds / dt) + 1;
    for (int i = 0; i < frames; ++i) {
      engine_->Tick(dt);
      if (done()) return true;
    }
    return false;
  }

  Table* TableAt(int i) const { return floor->Tables.at(static_cast<size_t>(i)); }
  std::vector<Customer*> Customers() const {
    std::vector<Customer*> out;
    for (Character* c : floor->Characters())
      if (auto* customer = dynamic_cast<Customer*>(c)) out.push_back(customer);
    return out;
  }
  static bool Shown(const engine::Component* c) { return c != nullptr && c->node()->ActiveInHierarchy(); }
  static bool Shown(const engine::Node* n) { return n != nullptr && n->ActiveInHierarchy(); }
  std::vector<EatingMoney*> ActivePickups() const {
    std::vector<EatingMoney*> out;
    for (EatingMoney* m : floor->EatingMoneys())
      if (m->node()->ActiveSelf()) out.push_back(m);
    return out;
  }

  engine::Node* scene = nullptr;
  RestaurantManager* floor = nullptr;
  ShowManager* show = nullptr;
  MainPage* page = nullptr;
  Economy* economy = nullptr;
};
