#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cashout/withdraw_tables.h"
#include "features/roulette/roulette_data.h"
#include "management/manage_tables.h"
#include "support/game_fixture.h"

namespace {

// Decoration 2 is an init decoration carrying dining table 1; decoration 3 carries table 2.
constexpr const char* kDecorations = R"([
  {"id":1,"row":0,"tableIndex":0,"name":"bar","icon":"d1","price":0,"effectType":1,"effectValue":100,"init":1,"size":1,"offsetY":0},
  {"id":2,"row":1,"tableIndex":1,"name":"t1","icon":"d2","price":0,"effectType":2,"effectValue":5,"init":1,"size":1,"offsetY":0},
  {"id":3,"row":2,"tableIndex":2,"name":"t2","icon":"d3","price":80,"effectType":2,"effectValue":0,"init":0,"size":1,"offsetY":0}
])";
// taskType 6 is counted by a sign-in and 5 by a wheel spin. needCount is 5, so the single step
// made here leaves both tasks unfinished.
constexpr const char* kTasks = R"([
  {"taskId":"s","preTaskId":"","tabType":1,"taskType":6,"needCount":5,"rewardType":2,"rewardCount":1,"sort":1},
  {"taskId":"r","preTaskId":"","tabType":1,"taskType":5,"needCount":5,"rewardType":2,"rewardCount":1,"sort":2}
])";
constexpr const char* kWheel = R"([{"index":0,"rewardType":2,"count":200,"rewardName":"b","icon":"i","weight":1,"ad":0}])";
// An amount of 0.5 takes 5000 from Money, which is why the withdrawal case expects 10000 - 5000.
constexpr const char* kTiers = R"([{"id":1,"amount":0.5,"costAdCoin":"1","songCount":"1","maxCount":1}])";

// The rules that join a feature to the rest of the player record work on the record they are
// called on. They once reached for the record owner's record instead, so a second record (a
// loaded copy, a record being built) changed the owner's and not its own.
class PlayerRules : public GameFixture {
 protected:
  // The tables go in after the base set-up and before NewPlayer, so the owner's record is built
  // from them too.
  void SetUp() override {
    GameFixture::SetUp();
    SetTable("Decoration", kDecorations);
    SetTable("Task", kTasks);
    SetTable("Roulette", kWheel);
    SetTable("WithDraw", kTiers);
    NewPlayer();
  }
};

// A missing task gives 0, so a case expecting 1 fails plainly instead of throwing.
int TaskCount(const PlayerData& p, const std::string& id) {
  for (const TaskItemData& item : p.TaskData.Tasks)
    if (item.TaskId == id) return item.Count;
  return 0;
}

// `act` may change only the record it is handed; `changed` looks for the effect on that same
// record.
struct RuleCase {
  const char* name;
  std::function<void(PlayerData&)> act;
  std::function<bool(const PlayerData&)> changed;
};

TEST_F(PlayerRules, ActOnTheirOwnRecordAndLeaveTheOwnersAlone) {
  const auto& wheel = *Must(TableManager::GetTable<RouletteTbl>());
  const auto& tiers = *Must(TableManager::GetTable<WithDrawTbl>());
  const auto& decorations = *Must(TableManager::GetTable<DecorationTbl>());
  const RuleCase cases[] = {
      {"a new record opens the table of its init decoration", [](PlayerData& p) { p.Init(); },
       [](const PlayerData& p) { return p.RestaurantData.TableList.at(0).Unlock; }},
      {"a bought table decoration opens its table",
       [&](PlayerData& p) { p.UnlockDecoration(*Must(decorations.GetConfig(3))); },
       [](const PlayerData& p) { return p.RestaurantData.TableList.at(1).Unlock; }},
      {"a sign-in counts for its tasks", [](PlayerData& p) { EXPECT_TRUE(p.OnSignRewardTaken()); },
       [](const PlayerData& p) { return TaskCount(p, "s") == 1; }},
      {"a spin counts for its tasks", [&](PlayerData& p) { EXPECT_TRUE(p.GetEndReward(wheel.list[0]).has_value()); },
       [](const PlayerData& p) { return TaskCount(p, "r") == 1; }},
      {"a withdrawal spends its money", [&](PlayerData& p) { EXPECT_TRUE(p.OnWithDrawConfirmed(*Must(tiers.GetDrawItemById(1)), 101)); },
       [](const PlayerData& p) { return p.Money == 10000 - 5000 && p.WithDrawData.WithDrawList.size() == 1; }},
  };
  // A rule asks for a save, which counts on the owner's record; nothing else of it may change.
  const auto content = [](PlayerData p) {
    p.SaveCount = 0;
    return engine::ToJsonText(p);
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string owners = content(Player());
    PlayerData other = PlayerData::CreatePlayerData();
    other.Money = 10000;
    other.RestaurantData.EnsureTableCount(2);
    c.act(other);
    EXPECT_TRUE(c.changed(other));
    EXPECT_EQ(content(Player()), owners);
  }
}

}  // namespace
