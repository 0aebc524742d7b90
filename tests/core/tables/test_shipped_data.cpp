// The design data that ships with the game loads cleanly in both modes and has every text the game
// asks for.
#include <gtest/gtest.h>

#include "core/tables/table_manager.h"
#include "core/text/byte_reader.h"
#include "engine/log.h"
#include "engine/prefs_store.h"
#include "engine/resources.h"
#include "online/bridge/sdk_manager.h"

namespace {

// Compared with the loaded tables both by name and by count, so a table added to the shipped data
// must be added here too.
const char* const kTables[] = {
    "CleanTableTbl", "ClockTbl", "ConfigTbl", "DecorationTbl", "EventTbl", "GuideTaskTbl", "LevelUpRewardTbl",
    "LevelUpTbl", "MenuTbl", "RouletteTbl", "SevenGoalTbl", "SevenGoalWithDrawItemTbl", "SignOnlineRewardTbl",
    "SignTbl", "StaffTbl", "TaskTbl", "WithDrawNewPlayerTbl", "WithDrawTbl", "WithDrawVideoTbl"};

// Each key is looked up in both the normal and the audit text file, so a key added here needs a
// line in both.
const char* const kTextKeys[] = {
    "qrmb_5", "nopublicity", "seven_end", "count_not_enough", "double_profit_time", "leave_count",
    "message_des_gold", "message_des_money", "money_not_enough", "offline_time", "reward_icon_gold_big",
    "reward_icon_gold_small", "reward_icon_money_big", "reward_icon_money_small", "buy_money",
    "decoration_need_unlock_before", "gold_not_enough", "menu_lock_name", "menu_need_unlock_before", "staff_name",
    "staff_next_level_desc", "staff_upgrade_money", "clock_item_desc", "clock_progress_desc", "task_cannotreward",
    "task_progress", "task_rewarded", "roulette_nocount", "levelup_level", "levelup_reward_desc",
    "levelupreward_cannotreward", "levelupreward_rewarded", "levelupreward_rewardtype", "day", "qrmb_1", "qrmb_3",
    "qrmb_8", "qrmb_9", "withdraw_haveDone", "withdraw_processNotEnough", "withdraw_success", "guide_task_progress",
    "withdrawvideo_cd", "withdrawvideo_price", "withdrawvideo_rewardenergy", "withdrawvideo_showProgressText",
    "withdrawvideo_showtip", "not_sufficient_funds", "withDraw_tips3", "withdraw_adCoinNotEnough",
    "withdraw_CountNotEnough", "withdraw_levelNotEnough", "choose_money", "money_rule", "money_rule1",
    "money_rule2", "withdraw_adCoin", "withdraw_level", "withdraw_lockdesc", "withdraw_need_level",
    "withdraw_needPrior", "withdraw_noWeChat", "withdraw_unlock", "BindedWeChat_Fail", "BindedWeChat_Success",
    "withdraw_fail", "connect_fail", "IdAuthentic_age", "IdAuthentic_fail", "IdAuthentic_failMax",
    "IdPage_nameRule", "IdPage_idRule",
    "start_updatepackage", "net_error", "adcdtiming", "rewardadfail"};

// The parameter is the audit flag: each TEST_P runs once with false and once with true. The fresh
// in-memory store holds no server copies, so what loads is the packaged data and not a stored
// replacement.
class ShippedData : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    engine::PrefsStore::SetCurrent(&store);
    SDKManager::SetInAudit(GetParam());
  }
  // The flag and the current store are global state. Both are reset so that later tests start in
  // normal mode and no pointer to this fixture's store is left once it is destroyed.
  void TearDown() override {
    SDKManager::SetInAudit(false);
    engine::PrefsStore::SetCurrent(nullptr);
  }
  engine::MemoryPrefsStore store;
};

TEST_P(ShippedData, EveryTableLoadsWithoutAnError) {
  // Has to exist before Init runs, so that errors logged during loading are captured.
  engine::LogCapture log;
  TableManager::Init();
  for (const std::string& e : log.Errors()) ADD_FAILURE() << e;
  const auto loaded = TableManager::LoadedNames();
  for (const char* name : kTables) {
    EXPECT_NE(std::find(loaded.begin(), loaded.end(), name), loaded.end()) << name;
    EXPECT_NE(std::find(TableManager::KindNames().begin(), TableManager::KindNames().end(), name),
              TableManager::KindNames().end())
        << name << " is not a registered kind";
  }
  // Once the loop has found all 19 names, an equal count means that nothing else was loaded.
  EXPECT_EQ(loaded.size(), std::size(kTables));
}

TEST_P(ShippedData, EveryTextKeyIsThere) {
  // Read straight from the file, without LocalizationManager, so texts from another source cannot
  // cover for a key missing in this mode's file.
  auto res = engine::Resources::LoadText(GetParam() ? "Config/zhhans_audit.txt" : "Config/zhhans.txt");
  // A fatal check, since the next line dereferences the result.
  ASSERT_TRUE(res.has_value());
  auto dic = ByteReader(res->text).ReadDictionary();
  for (const char* key : kTextKeys) EXPECT_TRUE(dic.count(key)) << key;
}

// The lambda's text ends the test name in place of an index, as in
// Modes/ShippedData.EveryTextKeyIsThere/Audit for true.
INSTANTIATE_TEST_SUITE_P(Modes, ShippedData, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Audit" : "Normal"; });

}  // namespace
