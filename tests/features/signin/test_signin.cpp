/*
 * Drives the sign-in calendar through a small five-row table and a clock that each test sets.
 * SignCount is both the number of days signed and the index of the next row, so the tests write it
 * directly to reach a position without signing their way there. Signing happens either on the
 * calendar alone through Sign, or through the player's OnSignRewardTaken, which also advances
 * tasks and goals and saves. Tests that reload the record depend on that save.
 */
#include <gtest/gtest.h>

#include <string>

#include "features/signin/sign_data.h"
#include "features/tasks/task_data.h"
#include "support/game_fixture.h"

namespace {

// Day 3 pays a kind that cannot be taken; day 2 offers the advert.
constexpr const char* kSign = R"([
  {"day":1,"rewardType":2,"rewardCount":100,"rewardIcon":"gold","ad":0},
  {"day":2,"rewardType":1,"rewardCount":200,"rewardIcon":"rmb","ad":1},
  {"day":3,"rewardType":3,"rewardCount":300,"rewardIcon":"time","ad":0},
  {"day":4,"rewardType":2,"rewardCount":400,"rewardIcon":"gold","ad":0},
  {"day":5,"rewardType":2,"rewardCount":500,"rewardIcon":"gold","ad":1}
])";
// One sign-in feeds both kinds. "s" is full after one, so only "ts", with room up to 30, can
// reveal a sign-in that was counted twice.
constexpr const char* kSignTasks = R"([
  {"taskId":"s","preTaskId":"","tabType":1,"taskType":6,"needCount":1,"rewardType":2,"rewardCount":1,"sort":1},
  {"taskId":"ts","preTaskId":"","tabType":2,"taskType":7,"needCount":30,"rewardType":2,"rewardCount":1,"sort":1}
])";

class SignTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    SetTable("Sign", kSign);
    SetTable("Task", kSignTasks);
    // A target of 3 leaves room above the single expected step, so a repeated count would show as
    // 2.
    SetTable("SevenGoal", R"([{"day":2,"type":5,"maxProgress":3,"score":10,"rewardType":2,"count":1}])");
    NewPlayer();
  }
  SignData& Sign() { return Player().SignData; }
  // Loads the stored record over the current one, so a change that was never saved doesn't survive
  // this call.
  PlayerData& Reloaded() {
    data->LoadPlayerData();
    return Player();
  }
};

TEST_F(SignTest, OneSignInPerCalendarDay) {
  SetNow("2026-05-04 23:59:00");
  EXPECT_TRUE(Sign().Sign());
  EXPECT_TRUE(Sign().TodaySigned());

  // Still the same date, so the call returns false, logs an error and leaves the count at 1.
  SetNow("2026-05-04 23:59:59");
  EXPECT_FALSE(Sign().Sign());
  EXPECT_TRUE(log.Contains("重复签到", engine::LogLevel::Error));
  EXPECT_EQ(Sign().SignCount, 1);

  // Past midnight is another day, however short the gap.
  SetNow("2026-05-05 00:01:00");
  // Only two minutes have passed since the sign-in at 23:59:00, yet the date differs, so the day
  // is open again.
  EXPECT_FALSE(Sign().TodaySigned());
  EXPECT_TRUE(Sign().Sign());
  EXPECT_EQ(Sign().SignCount, 2);
}

TEST_F(SignTest, TheCalendarStartsAgainOnlyOnTheFirstOfAMonth) {
  struct Case {
    const char* now;
    int expected;
  };
  // The date alone decides, at any hour of the first. A player who comes on 2 June without having
  // come on the 1st keeps the count of 4, and January covers the change of year.
  const Case cases[] = {
      {"2026-06-01 00:00:00", 0}, {"2026-06-01 23:59:59", 0}, {"2026-06-02 08:00:00", 4},
      {"2026-05-31 08:00:00", 4}, {"2027-01-01 12:00:00", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    // Set again for each case, because a reset in the case before leaves 0 behind.
    Sign().SignCount = 4;
    SetNow(c.now);
    Sign().CheckNewMonth();
    EXPECT_EQ(Sign().SignCount, c.expected);
  }
}

TEST_F(SignTest, TheFirstStartOnTheFirstResetsEvenAfterSigningYesterday) {
  SetNow("2026-05-31 20:00:00");
  Sign().SignCount = 2;
  // Goes through the player rather than Sign so that the count of 3 is saved and the reload below
  // has something to reset.
  ASSERT_TRUE(Player().OnSignRewardTaken());
  ASSERT_EQ(Sign().SignCount, 3);

  SetNow("2026-06-01 07:00:00");
  // Loading runs the month check by itself; the test never calls CheckNewMonth here.
  SignData& firstOfMonth = Reloaded().SignData;
  EXPECT_EQ(firstOfMonth.SignCount, 0);
  EXPECT_FALSE(firstOfMonth.TodaySigned());
  EXPECT_EQ(firstOfMonth.DayStatus(1), ESignStatus::TodayCanSign);
}

TEST_F(SignTest, DayStatusesBeforeAndAfterSigning) {
  // With three days signed, days 1 to 3 are behind, day 4 is today's and day 5 waits.
  Sign().SignCount = 3;
  const ESignStatus before[] = {ESignStatus::Signed, ESignStatus::Signed, ESignStatus::Signed,
                                ESignStatus::TodayCanSign, ESignStatus::NextCanSign};
  for (int day = 1; day <= 5; ++day) {
    SCOPED_TRACE("day " + std::to_string(day));
    EXPECT_EQ(Sign().DayStatus(day), before[day - 1]);
  }

  // The count becomes 4, but day 5 does not move up to TodayCanSign, because today's sign-in is
  // used.
  ASSERT_TRUE(Player().OnSignRewardTaken());
  const ESignStatus after[] = {ESignStatus::Signed, ESignStatus::Signed, ESignStatus::Signed,
                               ESignStatus::Signed, ESignStatus::NextCanSign};
  for (int day = 1; day <= 5; ++day) {
    SCOPED_TRACE("after, day " + std::to_string(day));
    EXPECT_EQ(Sign().DayStatus(day), after[day - 1]);
  }
}

TEST_F(SignTest, TheOfferIsTheNextCalendarRow) {
  struct Case {
    int signCount;
    bool offered;
    ERewardType type;
    int64_t count;
    bool ad;
  };
  // SignCount n selects row n counted from zero: 0 gives day 1 with 100 gold, 4 gives day 5 with
  // 500. From 5 on there is no row, and 9 shows that a count far past the end is handled too.
  const Case cases[] = {
      {0, true, ERewardType::Gold, 100, false},
      {1, true, ERewardType::Money, 200, true},
      {2, false, ERewardType::Unknow, 0, false},  // a kind that cannot be taken
      {4, true, ERewardType::Gold, 500, true},
      {5, false, ERewardType::Unknow, 0, false},  // calendar used up
      {9, false, ERewardType::Unknow, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("SignCount " + std::to_string(c.signCount));
    // Writing the count does not mark today as signed, so all cases can run on one date.
    Sign().SignCount = c.signCount;
    auto offer = Sign().SignOffer();
    ASSERT_EQ(offer.has_value(), c.offered);
    // Where no offer is expected, the remaining values of the case are fillers and are not
    // compared.
    if (!offer) continue;
    EXPECT_EQ(offer->type, c.type);
    EXPECT_EQ(offer->count, c.count);
    EXPECT_EQ(offer->ad, c.ad);
    EXPECT_EQ(offer->moneyType, EGetMoneyType::Sign);
    EXPECT_FALSE(offer->smallGet);
  }
}

TEST_F(SignTest, NoOfferOnceSignedToday) {
  ASSERT_TRUE(Sign().SignOffer().has_value());
  ASSERT_TRUE(Player().OnSignRewardTaken());
  // SignCount is now 1 and day 2 has a reward that can be taken, so the missing offer comes from
  // today's sign-in and not from the row.
  EXPECT_FALSE(Sign().SignOffer().has_value());
}

TEST_F(SignTest, TakingTheRewardSignsCountsTasksAndGoalsAndSaves) {
  ASSERT_TRUE(Player().OnSignRewardTaken());
  EXPECT_EQ(Player().TaskData.GetTask("s").Count, 1);
  EXPECT_EQ(Player().TaskData.GetTask("ts").Count, 1);
  const SevenGoalItemData* goal = Player().SevenGoalDatas.GetByDayType(SevenGoalType::Sign, 2);
  ASSERT_NE(goal, nullptr);
  EXPECT_EQ(goal->CurrentProgress, 1);

  // A second answer of the popup on the same day counts nothing.
  EXPECT_FALSE(Player().OnSignRewardTaken());
  EXPECT_EQ(Player().TaskData.GetTask("ts").Count, 1);
  EXPECT_EQ(goal->CurrentProgress, 1);

  PlayerData& stored = Reloaded();
  EXPECT_EQ(stored.SignData.SignCount, 1);
  EXPECT_TRUE(stored.SignData.TodaySigned());
  EXPECT_EQ(stored.TaskData.GetTask("ts").Count, 1);
}

TEST_F(SignTest, TheOnlineRewardTableReadsItsRows) {
  SetTable("SignOnlineReward", R"([{"min":5,"rewardType":2,"rewardCount":50,"rewardIcon":"gold"}])");
  auto* table = TableManager::GetTable<SignOnlineRewardTbl>();
  ASSERT_NE(table, nullptr);
  // Stops the test before list[0] is read if the row was not loaded.
  ASSERT_EQ(table->list.size(), 1u);
  EXPECT_EQ(table->list[0].min, 5);
  EXPECT_EQ(table->list[0].rewardCount, 50);
}

}  // namespace
