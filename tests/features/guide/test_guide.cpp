/*
 * Checks the chain of beginner tasks, in which the player holds one task id at a time.
 * CompleteCurrent makes that task's target owned, and GuideTaskRules::Receive then hands out the
 * reward offer, moves the id on and saves. The targets live in the Decoration, Menu and Staff
 * tables, so those are loaded beside GuideTask. An id without a row means that there is no current
 * task.
 */
#include <gtest/gtest.h>

#include <string>

#include "features/guide/guide_task.h"
#include "player/guide_task_rules.h"
#include "management/manage_tables.h"
#include "support/game_fixture.h"

namespace {

// One task of each kind, with ids running from 1 without a gap: Receive moves from 1 to 2, and
// from 3 to 4, where no row exists.
constexpr const char* kTasks = R"([
  {"id":1,"taskType":1,"targetId":1011,"rewardType":2,"rewardIcon":"gold","rewardNum":100},
  {"id":2,"taskType":2,"targetId":2,"rewardType":1,"rewardIcon":"rmb","rewardNum":50},
  {"id":3,"taskType":3,"targetId":302,"rewardType":2,"rewardIcon":"gold","rewardNum":200}
])";
constexpr const char* kDecorations = R"([
  {"id":1011,"row":1,"tableIndex":0,"name":"木桌","icon":"d","price":140,"effectType":2,"effectValue":5,"init":0}
])";
constexpr const char* kMenus = R"([
  {"id":1,"name":"白粥","icon":"m","price":0,"eatTime":5,"gold":1,"money":0,"init":1},
  {"id":2,"name":"饺子","icon":"m","price":50,"eatTime":5,"gold":2,"money":0,"init":0}
])";
constexpr const char* kStaff = R"([
  {"id":301,"type":3,"level":1,"name":"厨师","icon":"s","price":10,"effectType":1,"effectValue":0.1},
  {"id":302,"type":3,"level":2,"name":"厨师","icon":"s","price":20,"effectType":1,"effectValue":0.2}
])";

class GuideTaskTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    SetTable("GuideTask", kTasks);
    SetTable("Decoration", kDecorations);
    SetTable("Menu", kMenus);
    SetTable("Staff", kStaff);
    NewPlayer();
  }
  // Makes the current task's target owned, the way the shops would.
  void CompleteCurrent() {
    // Read from the player's present id, so the same helper serves each step of the chain; it must
    // run before Receive moves that id.
    const GuideTaskConfig* task = Must(TableManager::GetTable<GuideTaskTbl>())->GetConfig(Player().GuideTaskId);
    ASSERT_NE(task, nullptr);
    ManageData& manage = Player().ManageData;
    switch (static_cast<EGuideTaskType>(task->taskType)) {
      case EGuideTaskType::Decoration:
        Player().UnlockDecoration(*Must(Must(TableManager::GetTable<DecorationTbl>())->GetConfig(task->targetId)));
        break;
      case EGuideTaskType::Menu:
        manage.MenuData.Unlock(*Must(Must(TableManager::GetTable<MenuTbl>())->GetConfig(task->targetId)));
        break;
      case EGuideTaskType::Staff:
        // Upgrade takes the staff type, not a row id. One step for type 3 is enough to own row
        // 302, the level 2 entry.
        manage.StaffData.Upgrade(3);
        break;
    }
    // Also catches a task type the switch does not handle. A fatal assertion in a helper leaves
    // only the helper, so the calling test carries on after a failure.
    ASSERT_TRUE(Player().CheckGuideTaskComplete(*task));
  }
};

TEST_F(GuideTaskTest, ANewPlayerStartsAtTheFirstTask) {
  EXPECT_EQ(Player().GuideTaskId, 1);
  const GuideTaskConfig* current = GuideTaskRules::CurrentTask(Player());
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->targetId, 1011);
  EXPECT_EQ(Must(TableManager::GetTable<GuideTaskTbl>())->GetConfig(9), nullptr);
}

TEST_F(GuideTaskTest, TargetNamesByKind) {
  struct Case {
    int taskType;
    int targetId;
    const char* name;
  };
  // Decorations and dishes give their table name, staff the level of the target row. An unknown id
  // or kind gives an empty text instead of failing.
  const Case cases[] = {
      {1, 1011, "木桌"}, {2, 2, "饺子"}, {3, 302, "2"}, {1, 999, ""}, {7, 1011, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.taskType) + "/" + std::to_string(c.targetId));
    GuideTaskConfig config;
    config.taskType = c.taskType;
    config.targetId = c.targetId;
    EXPECT_EQ(GuideTaskRules::TargetName(config), c.name);
  }
}

TEST_F(GuideTaskTest, ReceivingAnUnfinishedTaskChangesNothing) {
  EXPECT_FALSE(GuideTaskRules::Receive(Player()).has_value());
  EXPECT_TRUE(log.Contains("该引导任务未完成: 1", engine::LogLevel::Error));
  EXPECT_EQ(Player().GuideTaskId, 1);
}

TEST_F(GuideTaskTest, ReceivingMovesTheChainOnAndSaves) {
  // Kept as a reference to the table row, so the button text can be compared before and after
  // completion for the same task.
  const GuideTaskConfig& first = *GuideTaskRules::CurrentTask(Player());
  EXPECT_TRUE(GuideTaskRules::ButtonText(Player(), first).ends_with("（0/1）"));
  CompleteCurrent();
  EXPECT_TRUE(GuideTaskRules::ButtonText(Player(), first).ends_with("（1/1）"));

  const auto offer = GuideTaskRules::Receive(Player());
  ASSERT_TRUE(offer.has_value());
  EXPECT_EQ(offer->type, ERewardType::Gold);
  EXPECT_EQ(offer->count, 100);
  EXPECT_EQ(offer->moneyType, EGetMoneyType::Board);
  // The test saves nothing itself, so the 2 read back was stored by Receive.
  data->LoadPlayerData();
  EXPECT_EQ(Player().GuideTaskId, 2);
}

TEST_F(GuideTaskTest, AfterTheLastTaskTheChainIsOver) {
  for (int id = 1; id <= 3; ++id) {
    SCOPED_TRACE(id);
    ASSERT_EQ(Player().GuideTaskId, id);
    CompleteCurrent();
    ASSERT_TRUE(GuideTaskRules::Receive(Player()).has_value());
  }
  // The id has moved one past the last row. Loading turns this 4 into 0, and neither value finds a
  // task, so both have to be handled as the end of the chain.
  EXPECT_EQ(Player().GuideTaskId, 4);
  EXPECT_EQ(GuideTaskRules::CurrentTask(Player()), nullptr);
  data->LoadPlayerData();
  EXPECT_EQ(Player().GuideTaskId, 0);

  EXPECT_EQ(GuideTaskRules::CurrentTask(Player()), nullptr);
  EXPECT_FALSE(GuideTaskRules::Receive(Player()).has_value());
  // The error names the id after the load, which is 0 and no longer 4.
  EXPECT_TRUE(log.Contains("不存在的引导任务: 0", engine::LogLevel::Error));
}

}  // namespace
