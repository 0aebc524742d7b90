#pragma once
// The busiest floor, shared by the benchmarks: a seeded game whose record has every table
// unlocked, played until every seat and the queue are taken, with a pickup waiting on both sides
// of every table.
#include <memory>
#include <string>
#include <vector>

#include "player/data_manager.h"
#include "core/tables/config.h"
#include "core/tables/table_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/node.h"
#include "engine/prefs_store.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "floor/restaurant_manager.h"
#include "management/manage_tables.h"
#include "online/bridge/sdk_manager.h"

namespace bench {

inline void SetConfigRow(const std::string& key, const std::string& value) {
  std::vector<ConfigConfig> rows = TableManager::GetTable<ConfigTbl>()->list;
  rows.push_back({key, value, ""});
  TableManager::RefreshTbl("Config", engine::ToJsonText(rows));
}

// A seeded game on an in-memory store with the main scene loaded. As a full house, every table is
// unlocked and the game is played until every seat and the queue are taken.
struct Game {
  explicit Game(bool fullHouse) {
    engine::PrefsStore::SetCurrent(&store);
    engine::Clock::Set(*engine::ParseDateTime("2026-05-04 10:00:00"));
    engine::Random::Seed(11);
    TableManager::Init();
    if (fullHouse) TuneForFullHouse();
    game = std::make_unique<engine::Engine>();
    engine::Node* services = game->CreateNode("Services");
    services->AddComponent<SDKManager>();
    data = services->AddComponent<DataManager>();
    data->Init();
    if (fullHouse)
      for (TableData& t : data->PlayerData()->RestaurantData.TableList) t.Unlock = true;
    scene = engine::SceneLoader::Load("main");
    floor = RestaurantManager::Instance();
    if (fullHouse) Fill();
  }
  ~Game() {
    game.reset();
    engine::PrefsStore::SetCurrent(nullptr);
  }

  // Customers pour in and never finish eating, and tables never get dirty, so every seat and
  // queue slot stays taken while a frame is timed.
  static void TuneForFullHouse() {
    SetConfigRow("CustomerMinGenerateTime", "1");
    SetConfigRow("CustomerMaxGenerateTime", "1");
    SetConfigRow("DirtyLimit", "1000000");
    std::vector<MenuConfig> menus = TableManager::GetTable<MenuTbl>()->list;
    for (MenuConfig& m : menus) m.eatTime = 1000000;
    TableManager::RefreshTbl("Menu", engine::ToJsonText(menus));
  }

  void Fill() {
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
  engine::MemoryPrefsStore store;
  std::unique_ptr<engine::Engine> game;
  DataManager* data = nullptr;
  engine::Node* scene = nullptr;
  RestaurantManager* floor = nullptr;
};

}  // namespace bench

