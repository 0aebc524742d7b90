#pragma once
// A new player on small shop tables whose numbers the tests depend on.
#include <string>

#include "core/tables/table_manager.h"
#include "management/manage_tables.h"
#include "player/player_data.h"
#include "player/restaurant_data.h"
#include "support/game_fixture.h"

namespace manage_test {

// Rows 0 and 1 are the init set (a 100 cap and table 1 earning 5). Row 1 has a second, 7-coin
// decoration; id 4 is dining table 3; rows 10 and 11 hold caps of 300/200 and 500/300; id 9 has a
// kind with no effect.
inline constexpr const char* kDecorations = R"([
  {"id":1,"row":0,"tableIndex":0,"name":"bar","icon":"d1","price":0,"effectType":1,"effectValue":100,"init":1,"size":1.5,"offsetY":-12.5},
  {"id":2,"row":1,"tableIndex":1,"name":"t1","icon":"d2","price":0,"effectType":2,"effectValue":5,"init":1,"size":1,"offsetY":0},
  {"id":3,"row":1,"tableIndex":0,"name":"t1b","icon":"d3","price":50,"effectType":2,"effectValue":7,"init":0,"size":1,"offsetY":0},
  {"id":4,"row":2,"tableIndex":3,"name":"t3","icon":"d4","price":80,"effectType":2,"effectValue":0,"init":0,"size":1,"offsetY":0},
  {"id":5,"row":10,"tableIndex":0,"name":"c300","icon":"d5","price":10,"effectType":1,"effectValue":300,"init":0,"size":1,"offsetY":0},
  {"id":6,"row":10,"tableIndex":0,"name":"c200","icon":"d6","price":10,"effectType":1,"effectValue":200,"init":0,"size":1,"offsetY":0},
  {"id":7,"row":11,"tableIndex":0,"name":"c500","icon":"d7","price":10,"effectType":1,"effectValue":500,"init":0,"size":1,"offsetY":0},
  {"id":8,"row":11,"tableIndex":0,"name":"c300b","icon":"d8","price":10,"effectType":1,"effectValue":300,"init":0,"size":1,"offsetY":0},
  {"id":9,"row":12,"tableIndex":0,"name":"odd","icon":"d9","price":10,"effectType":3,"effectValue":50,"init":0,"size":1,"offsetY":0}
])";

inline constexpr const char* kMenus = R"([
  {"id":11,"name":"jiaozi","icon":"m1","price":0,"eatTime":10,"gold":3,"money":20,"fullAdPro":5,"interAdPro":15,"init":1},
  {"id":12,"name":"baozi","icon":"m2","price":0,"eatTime":12,"gold":4,"money":25,"fullAdPro":6,"interAdPro":16,"init":1},
  {"id":13,"name":"mian","icon":"m3","price":300,"eatTime":20,"gold":9,"money":40,"fullAdPro":7,"interAdPro":17,"init":0}
])";

// Kind 1 has levels 1 to 3; kind 2 levels 1 and 2, with a duplicate of level 2 after it.
inline constexpr const char* kStaff = R"([
  {"id":1,"type":1,"level":1,"name":"chef","icon":"s1","price":100,"effectType":1,"effectValue":0},
  {"id":2,"type":1,"level":2,"name":"chef","icon":"s1","price":200,"effectType":1,"effectValue":0.1},
  {"id":3,"type":1,"level":3,"name":"chef","icon":"s1","price":400,"effectType":1,"effectValue":0.25},
  {"id":4,"type":2,"level":1,"name":"waiter","icon":"s2","price":100,"effectType":1,"effectValue":0.05},
  {"id":5,"type":2,"level":2,"name":"waiter","icon":"s2","price":200,"effectType":1,"effectValue":0.3},
  {"id":6,"type":2,"level":2,"name":"waiter2","icon":"s3","price":200,"effectType":1,"effectValue":0.4}
])";

inline constexpr const char* kCleanTable = R"([
  {"id":1,"rewardType":2,"rewardIcon":"gold","rewardMin":10,"rewardMax":20},
  {"id":2,"rewardType":3,"rewardIcon":"time","rewardMin":1,"rewardMax":3},
  {"id":3,"rewardType":1,"rewardIcon":"rmb","rewardMin":100,"rewardMax":200}
])";

class ManageFixture : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    SetTable("Decoration", kDecorations);
    SetTable("Menu", kMenus);
    SetTable("Staff", kStaff);
    SetTable("CleanTable", kCleanTable);
    NewPlayer();
    // Creating the player reads tables these tests do not set; only what follows is of interest.
    engine::Log::ClearCaptured();
  }

  static const DecorationConfig& Deco(int id) {
    const DecorationConfig* row = TableManager::GetConfig<DecorationTbl, DecorationConfig>(id);
    EXPECT_NE(row, nullptr) << id;
    static const DecorationConfig kNone;
    return row ? *row : kNone;
  }
  static const MenuConfig& Menu(int id) {
    const MenuConfig* row = TableManager::GetConfig<MenuTbl, MenuConfig>(id);
    EXPECT_NE(row, nullptr) << id;
    static const MenuConfig kNone;
    return row ? *row : kNone;
  }

  ::ManageData& Manage() { return Player().ManageData; }
  ::RestaurantData& Restaurant() { return Player().RestaurantData; }
};

}  // namespace manage_test
