/*
 * Checks the rewards for reaching a level: the order in which they are listed, when one can be
 * claimed, and the progress towards it. RewardRecords holds the levels already taken; ListOrder
 * and ClaimOffer read it, and OnRewardTaken adds to it and saves. ClaimOffer only answers with an
 * offer or a reason, so taking the reward is a separate step. Progress works from total experience
 * and the LevelUp table alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/util/toast.h"
#include "features/levelup/level_up_reward_data.h"
#include "core/tables/level_up_table.h"
#include "support/game_fixture.h"
#include "support/refusals.h"
#include "support/toast_recorder.h"

namespace {

// Rewards at 3 (gold), 5 (cash), 6 (a kind that cannot be taken here) and 8 (gold).
// Total experience to reach: 3 -> 30, 5 -> 100, 8 -> 280.
constexpr const char* kLevels = R"([
  {"Level":1,"LevelUpExp":0,"LevelUpRewardType":0,"LevelUpRewardCount":0},
  {"Level":2,"LevelUpExp":10,"LevelUpRewardType":0,"LevelUpRewardCount":0},
  {"Level":3,"LevelUpExp":20,"LevelUpRewardType":2,"LevelUpRewardCount":100},
  {"Level":4,"LevelUpExp":30,"LevelUpRewardType":0,"LevelUpRewardCount":0},
  {"Level":5,"LevelUpExp":40,"LevelUpRewardType":1,"LevelUpRewardCount":50},
  {"Level":6,"LevelUpExp":50,"LevelUpRewardType":3,"LevelUpRewardCount":10},
  {"Level":7,"LevelUpExp":60,"LevelUpRewardType":0,"LevelUpRewardCount":0},
  {"Level":8,"LevelUpExp":70,"LevelUpRewardType":2,"LevelUpRewardCount":300}
])";

// Reduces the rows to their level numbers, so an order can be compared as plain integers and a
// failure prints levels instead of pointers.
std::vector<int> Levels(const std::vector<const LevelUpConfig*>& rows) {
  std::vector<int> out;
  for (const LevelUpConfig* row : rows) out.push_back(row->Level);
  return out;
}

class LevelUpRewardTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    SetTable("LevelUp", kLevels);
    NewPlayer();
  }
  LevelUpRewardData& Rewards() { return Player().LevelUpRewardData; }
  ToastRecorder toasts;
};

TEST_F(LevelUpRewardTest, OpenRewardsComeFirstThenTakenOnesEachInTableOrder) {
  Rewards().RewardRecords = {3};
  EXPECT_EQ(Levels(Rewards().ListOrder()), (std::vector<int>{5, 6, 8, 3}));
  // Recorded as 8 then 3 but listed as 3 then 8: the order of taking has no effect. Levels with
  // reward type 0 are left out altogether.
  Rewards().RewardRecords = {8, 3};
  EXPECT_EQ(Levels(Rewards().ListOrder()), (std::vector<int>{5, 6, 3, 8}));
  Rewards().RewardRecords.clear();
  EXPECT_EQ(Levels(Rewards().ListOrder()), (std::vector<int>{3, 5, 6, 8}));
}

TEST_F(LevelUpRewardTest, TheRewardButton) {
  Rewards().RewardRecords = {3};
  struct Case {
    const char* name;
    int level;
    int playerLevel;
    bool offered;
    const char* reason;
  };
  // A refusal without a reason is possible: level 6 is reached and open, but its kind gives no
  // offer and an empty key, so a caller cannot rely on a text being there.
  const Case cases[] = {
      {"ahead of the player", 8, 5, false, "levelupreward_cannotreward"},
      {"one level ahead", 5, 4, false, "levelupreward_cannotreward"},
      {"taken already", 3, 5, false, "levelupreward_rewarded"},
      {"reached and open", 5, 5, true, ""},
      {"reached long ago", 5, 8, true, ""},
      {"a kind that cannot be taken", 6, 7, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto offer = Rewards().ClaimOffer(c.level, c.playerLevel);
    EXPECT_EQ(offer.has_value(), c.offered);
    EXPECT_EQ(Why(offer), c.reason);
    EXPECT_TRUE(toasts.Take().empty());  // the rule tells the screen, never the player
  }

  const auto cash = Rewards().ClaimOffer(5, 5);
  ASSERT_TRUE(cash.has_value());
  EXPECT_EQ(cash->type, ERewardType::Money);
  EXPECT_EQ(cash->count, 50);
  EXPECT_EQ(cash->moneyType, EGetMoneyType::LevelUp);
  EXPECT_FALSE(cash->ad);
  EXPECT_FALSE(cash->smallGet);
  EXPECT_EQ(Rewards().ClaimOffer(8, 8)->type, ERewardType::Gold);
}

TEST_F(LevelUpRewardTest, ATakenRewardIsSavedOnce) {
  // Only the record changes here. No player level is passed, so the check that the level was
  // reached belongs to ClaimOffer.
  ASSERT_TRUE(Rewards().OnRewardTaken(5));
  EXPECT_FALSE(Rewards().OnRewardTaken(5));  // a popup answering twice
  data->LoadPlayerData();
  EXPECT_EQ(Rewards().RewardRecords, (std::vector<int>{5}));
  EXPECT_EQ(Why(Rewards().ClaimOffer(5, 5)), "levelupreward_rewarded");
}

TEST_F(LevelUpRewardTest, ProgressTowardsALevel) {
  struct Case {
    int level;
    int total;
    int missing;
    float ratio;
  };
  // The need is the sum of the steps up to the level. For level 5 that is 10 + 20 + 30 + 40 = 100,
  // so 25 gives a ratio of 0.25 with 75 missing. Beyond the need, missing stops at 0 and the ratio
  // at 1.
  const Case cases[] = {
      {5, 0, 100, 0.0f}, {5, 25, 75, 0.25f}, {5, 100, 0, 1.0f}, {5, 180, 0, 1.0f},
      {8, 140, 140, 0.5f},
      // Level 1 takes no experience: full, never a division by zero.
      {1, 0, 0, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + " with " + std::to_string(c.total));
    const LevelUpRewardProgress p = LevelUpRewardData::Progress(c.level, c.total);
    EXPECT_EQ(p.missing, c.missing);
    EXPECT_FLOAT_EQ(p.ratio, c.ratio);
  }
  EXPECT_EQ(LevelUpRewardData::Progress(8, 0).need, 280);
}

TEST_F(LevelUpRewardTest, ProgressFollowsThePlayersTotalExperience) {
  Player().AddExp(45);  // level 3 (30) with 15 over
  ASSERT_EQ(Player().PlayerLevel, 3);
  // TotalExp puts back what the levels used up: 30 + 15 = 45, which leaves 100 - 45 = 55 to level
  // 5. Passing just the 15 left over would give 85.
  const LevelUpRewardProgress p = LevelUpRewardData::Progress(5, Player().TotalExp());
  EXPECT_EQ(p.total, 45);
  EXPECT_EQ(p.missing, 55);
}

TEST_F(LevelUpRewardTest, TheRewardTableLoadsAndIsFoundByLevel) {
  // A table separate from LevelUp, looked up by its Level column. Its count may be a fraction, so
  // it must stay a floating-point field.
  SetTable("LevelUpReward", R"([{"Level":3,"Name":"n","Icon":"i","LevelUpRewardCount":1.5}])");
  const auto* row = TableManager::GetConfig<LevelUpRewardTbl, LevelUpRewardConfig>(3);
  ASSERT_NE(row, nullptr);
  EXPECT_FLOAT_EQ(row->LevelUpRewardCount, 1.5f);
}

}  // namespace
