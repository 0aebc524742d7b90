#pragma once
// The floors the benchmarks play, on a seeded game with an in-memory store and the main scene:
//   Fresh     a new player's floor (one table), as the game starts;
//   FullHouse every table unlocked, played until every seat and the queue are taken, with a pickup
//             waiting on both sides of every table; nobody finishes eating, so nothing moves;
//   Busy      every table unlocked and customers arriving every one or two seconds with the
//             shipped meal times and dirt limit, so they walk in, queue, sit, eat and leave,
//             tables get dirty and the depth sort runs; played for ten minutes with the headless
//             player's habits (collect and clean) until the floor is in its steady state.
// The rig has the run-wide services of a real start (tables, texts, host bridge, record owner) and
// a host that watches every advert, so a benchmark logs no error line.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/headless/headless_bot.h"
#include "core/tables/config.h"
#include "core/tables/res_manager.h"
#include "core/tables/table_manager.h"
#include "core/text/localization_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/node.h"
#include "engine/prefs_store.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "floor/character.h"
#include "floor/restaurant_manager.h"
#include "management/manage_tables.h"
#include "online/bridge/scripted_host.h"
#include "online/bridge/sdk_manager.h"
#include "player/data_manager.h"

namespace bench {

inline constexpr float kFrame = 1.0f / 60.0f;

enum class Floor { Fresh, FullHouse, Busy };

// The config table answers with the first row of a key, so a shipped row is changed in place.
inline void SetConfigRow(const std::string& key, const std::string& value) {
  std::vector<ConfigConfig> rows = TableManager::GetTable<ConfigTbl>()->list;
  auto row = std::find_if(rows.begin(), rows.end(), [&](const ConfigConfig& r) { return r.key == key; });
  if (row != rows.end()) row->value = value;
  else rows.push_back({key, value, ""});
  TableManager::RefreshTbl("Config", engine::ToJsonText(rows));
}

struct Game {
  // `guideDone`: the player has finished the first-play guide, so its shade is not on the floor.
  explicit Game(Floor kind, bool guideDone = false) {
    engine::PrefsStore::SetCurrent(&store);
    SDKManager::SetActivity(&host);
    engine::Clock::Set(*engine::ParseDateTime("2026-05-04 10:00:00"));
    engine::Random::Seed(11);
    TableManager::Init();
    if (kind == Floor::FullHouse) TuneForFullHouse();
    if (kind == Floor::Busy) TuneForBusyFloor();
    game = std::make_unique<engine::Engine>();
    // The services of a real start, in its order.
    engine::Node* services = game->CreateNode("Services");
    services->AddComponent<ResManager>();
    services->AddComponent<SDKManager>();
    services->AddComponent<LocalizationManager>();
    data = services->AddComponent<DataManager>();
    data->Init();
    if (kind != Floor::Fresh)
      for (TableData& t : data->PlayerData()->RestaurantData.TableList) t.Unlock = true;
    if (guideDone) data->PlayerData()->InGuide = false;
    scene = engine::SceneLoader::Load("main");
    floor = RestaurantManager::Instance();
    if (kind == Floor::FullHouse) Fill();
    if (kind == Floor::Busy) Play(60 * 600);
  }
  ~Game() {
    game.reset();
    SDKManager::SetActivity(nullptr);
    engine::PrefsStore::SetCurrent(nullptr);
  }

  // One frame as the headless player plays it: the frame, then the taps.
  void Frame() {
    game->Tick(kFrame);
    HeadlessBot::Collect();
    HeadlessBot::Clean();
  }
  void Play(int frames) {
    for (int i = 0; i < frames; ++i) Frame();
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

  // Enough arrivals to keep sixteen seats turning over; everything else as shipped.
  static void TuneForBusyFloor() {
    SetConfigRow("CustomerMinGenerateTime", "1");
    SetConfigRow("CustomerMaxGenerateTime", "2");
  }

  void Fill() {
    // Every seat taken and the queue full behind them; then the last to join stand in line.
    for (int i = 0; i < 60 * 600 && (Seated() < 2 * floor->Tables.size() || floor->Waitings().size() < 10); ++i)
      game->Tick(kFrame);
    for (int i = 0; i < 60 * 5; ++i) game->Tick(kFrame);
    const MenuConfig& dish = TableManager::GetTable<MenuTbl>()->list.front();
    for (int t = 0; t < static_cast<int>(floor->Tables.size()); ++t) {
      floor->AddEatingMoney(t, true, dish);
      floor->AddEatingMoney(t, false, dish);
    }
    game->Tick(kFrame);
  }
  size_t Seated() const {
    size_t n = 0;
    for (const Character* c : floor->Characters())
      if (c->State() == CharacterState::Eat || c->State() == CharacterState::HangUp) ++n;
    return n;
  }

  engine::MemoryPrefsStore store;
  ScriptedHost host{HostAdverts::Watch};
  std::unique_ptr<engine::Engine> game;
  DataManager* data = nullptr;
  engine::Node* scene = nullptr;
  RestaurantManager* floor = nullptr;
};

}  // namespace bench
