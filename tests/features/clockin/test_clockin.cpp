/*
 * Checks the daily clock-in: how many adverts a day asks for, when a streak grows or breaks, and
 * which milestones pay. Tests write ClockCount and LastClockTime straight into the player's
 * record, move the clock with SetNow, call a rule and read the record back. Advert numbers and
 * milestones come from the Clock table, which a test can swap while it runs. The streak and the
 * paid milestones are separate state: a break clears the count but leaves the rewarded ids.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/tables/table_manager.h"
#include "features/clockin/clock_data.h"
#include "support/game_fixture.h"

namespace {

// Two schedule segments of 3 and 7 days; the first milestone pays 0.29 yuan.
constexpr const char* kClock = R"([
  {"id":1,"amount":0.29,"day":3,"count":"1,2,3"},
  {"id":2,"amount":1.5,"day":7,"count":"4,5,6,7,8,9,10"}
])";

class ClockTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    SetTable("Clock", kClock);
    NewPlayer();
  }
  ClockData& Clock() { return Player().ClockData; }
  // Looked up anew on every call, so checks after a second SetTable in the same test read the new
  // rows.
  static const ClockTbl& Table() { return *Must(TableManager::GetTable<ClockTbl>()); }
  // Loads without saving first, so a change seen here was stored by the rule under test or by the
  // test's own SavePlayerData.
  ClockData& Reloaded() {
    data->LoadPlayerData();
    return Player().ClockData;
  }
};

TEST_F(ClockTest, AdvertsNeededFollowTheScheduleSegments) {
  struct Case {
    int clockCount, expected;
  };
  // A count beyond a segment's days is reduced by them before it indexes the next list: 8 - 3 = 5,
  // and index 5 of the second list is 9.
  const Case cases[] = {
      {0, 1}, {1, 2}, {2, 3},
      {3, 3},    // the first segment's last day takes its last entry
      {4, 5},    // the second segment starts at its index 1
      {8, 9}, {9, 10},
      {10, 10},  // an index past the list takes its last entry
      {11, 4},   // past all segments: the last row's first entry
      {50, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE("ClockCount " + std::to_string(c.clockCount));
    EXPECT_EQ(Table().GetAdCount(c.clockCount), c.expected);
  }
}

TEST_F(ClockTest, AShortListRepeatsItsLastEntry) {
  SetTable("Clock", R"([{"id":1,"amount":1,"day":5,"count":"1,2"}])");
  EXPECT_EQ(Table().GetAdCount(0), 1);
  // Five days share two entries, so every index from 1 up to and including the row's last day
  // falls back to the 2.
  for (int c = 1; c <= 5; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(Table().GetAdCount(c), 2);
  }
}

TEST_F(ClockTest, BadScheduleEntriesAreSkippedAndAnEmptyScheduleAsksNothing) {
  // The blanks around 2 are trimmed and x leaves no gap: the list becomes 2, 4, so index 1 gives
  // 4.
  SetTable("Clock", R"([{"id":1,"amount":1,"day":5,"count":" 2, x ,4"},
                        {"id":2,"amount":1,"day":5,"count":""}])");
  EXPECT_EQ(Table().list[0].NeedCount(0), 2);
  EXPECT_EQ(Table().list[0].NeedCount(1), 4);
  EXPECT_TRUE(log.Contains("打卡配置广告次数格式错误", engine::LogLevel::Error));
  EXPECT_EQ(Table().list[1].NeedCount(0), 0);
  EXPECT_TRUE(log.Contains("打卡配置没有广告次数", engine::LogLevel::Error));

  SetTable("Clock", "[]");
  EXPECT_EQ(Table().GetAdCount(0), 0);
  EXPECT_EQ(Table().GetByDay(1), nullptr);
}

TEST_F(ClockTest, GetByDayFindsTheFirstRowLongEnough) {
  // A row is picked by its own day value, not by a running total: 4 is over 3 but within 7, so row
  // 2. Past the longest row, the last one answers.
  const int cases[][2] = {{0, 1}, {1, 1}, {3, 1}, {4, 2}, {7, 2}, {99, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    ASSERT_NE(Table().GetByDay(c[0]), nullptr);
    EXPECT_EQ(Table().GetByDay(c[0])->id, c[1]);
  }
}

TEST_F(ClockTest, OneClockInPerCalendarDay) {
  EXPECT_TRUE(Clock().Clock());
  EXPECT_TRUE(Clock().TodayClocked());
  // Still the same date, so the refusal depends on the calendar day and not on the hours elapsed.
  SetNow("2026-05-04 23:59:59");
  EXPECT_FALSE(Clock().Clock());
  EXPECT_TRUE(log.Contains("重复打卡", engine::LogLevel::Error));
  EXPECT_EQ(Clock().ClockCount, 1);
  SetNow("2026-05-05 00:00:01");
  EXPECT_FALSE(Clock().TodayClocked());
  EXPECT_TRUE(Clock().Clock());
  EXPECT_EQ(Clock().ClockCount, 2);
}

TEST_F(ClockTest, AMissedCalendarDayBreaksTheStreak) {
  struct Case {
    const char* lastClock;
    const char* now;
    int expected;
  };
  const Case cases[] = {
      {"2026-05-03 23:59:00", "2026-05-04 00:01:00", 4},  // yesterday
      {"2026-05-04 08:00:00", "2026-05-04 20:00:00", 4},  // today
      {"2026-05-02 23:59:00", "2026-05-04 00:01:00", 0},  // two calendar days ago
      {"2026-04-30 12:00:00", "2026-05-04 12:00:00", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lastClock) + " -> " + c.now);
    // Both fields are written again for each case, because CheckReset may have zeroed the count in
    // the case before.
    Clock().ClockCount = 4;
    Clock().LastClockTime = engine::ParseDateTime(c.lastClock)->Ticks();
    SetNow(c.now);
    Clock().CheckReset();
    EXPECT_EQ(Clock().ClockCount, c.expected);
  }
}

TEST_F(ClockTest, TheDailyRefreshResetsAStreakLeftTwoDaysAgo) {
  Clock().ClockCount = 5;
  Clock().LastClockTime = engine::ParseDateTime("2026-05-02 21:00:00")->Ticks();
  data->SavePlayerData();
  // The last clock-in is already two days old here, yet the count survives: a load on the same
  // date does not run the daily check. Loading on the 5th does.
  EXPECT_EQ(Reloaded().ClockCount, 5);  // same day: no new daily refresh
  SetNow("2026-05-05 09:00:00");
  EXPECT_EQ(Reloaded().ClockCount, 0);
}

TEST_F(ClockTest, TheAutomaticClockInWaitsForEnoughAdvertsAndSaves) {
  Clock().ClockCount = 4;  // needs 5 today
  EXPECT_FALSE(Clock().TryAutoClock(4));
  EXPECT_EQ(Clock().ClockCount, 4);
  EXPECT_TRUE(Clock().TryAutoClock(5));
  EXPECT_EQ(Clock().ClockCount, 5);
  EXPECT_FALSE(Clock().TryAutoClock(50));  // once a day
  // No save is called in this test, so the reloaded 5 shows that the automatic clock-in stored it.
  EXPECT_EQ(Reloaded().ClockCount, 5);
  EXPECT_TRUE(Player().ClockData.TodayClocked());
}

TEST_F(ClockTest, TodaysRequirementStaysTodaysAfterClockingIn) {
  Clock().ClockCount = 3;
  Clock().LastClockTime = engine::ParseDateTime("2026-05-03 20:00:00")->Ticks();
  EXPECT_EQ(Clock().TodayNeedCount(), 3);  // clocked yesterday: the requirement of day 4
  ASSERT_TRUE(Clock().TryAutoClock(3));
  EXPECT_EQ(Clock().ClockCount, 4);
  // The count is now 4, which alone would ask for 5. Since today is already clocked, the
  // requirement is still taken from the count before it, 3.
  EXPECT_EQ(Clock().TodayNeedCount(), 3);
  // Tomorrow asks for the next day's number.
  SetNow("2026-05-05 10:00:00");
  EXPECT_EQ(Clock().TodayNeedCount(), 5);
}

// The marker sits on the first row the streak has not finished, never on a finished one: with
// days 1, 3, 7, 15, 30 a streak of 3 works toward the row of 7 (a running total of the days,
// 1, 4, 11, ..., would point at the finished row of 3).
TEST_F(ClockTest, TheCurrentMilestoneIsTheFirstTheStreakHasNotFinished) {
  SetTable("Clock", R"([{"id":1,"amount":0.05,"day":1,"count":"2"},{"id":2,"amount":0.1,"day":3,"count":"3"},
                        {"id":3,"amount":0.3,"day":7,"count":"4"},{"id":4,"amount":0.5,"day":15,"count":"6"},
                        {"id":5,"amount":1,"day":30,"count":"8"}])");
  const int cases[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {6, 2}, {7, 3}, {14, 3}, {15, 4}, {29, 4},
                          {30, -1}, {31, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("ClockCount " + std::to_string(c[0]));
    Clock().ClockCount = c[0];
    const int current = Clock().CurrentMilestoneIndex();
    EXPECT_EQ(current, c[1]);
    // -1 means every row is finished. It must not reach the cast, where it would become a huge
    // index.
    if (current >= 0) {
      EXPECT_FALSE(Clock().MilestoneFinished(Table().list[static_cast<size_t>(current)]));
    }
  }
}

TEST_F(ClockTest, AMilestoneIsPaidOnceInWholeTenThousandths) {
  Clock().ClockCount = 2;
  // Row 1 needs 3 days. At 2 it gives no offer, and reporting it as taken is refused as well.
  EXPECT_FALSE(Clock().MilestoneOffer(1).has_value());
  EXPECT_FALSE(Clock().OnMilestoneTaken(1));

  Clock().ClockCount = 3;
  auto offer = Clock().MilestoneOffer(1);
  ASSERT_TRUE(offer.has_value());
  EXPECT_EQ(offer->type, ERewardType::Money);
  EXPECT_EQ(offer->count, 2900);  // 0.29 yuan, not the 2899 a float truncates to
  EXPECT_EQ(offer->moneyType, EGetMoneyType::Clock);
  EXPECT_FALSE(offer->ad);
  EXPECT_FALSE(offer->smallGet);

  EXPECT_TRUE(Clock().OnMilestoneTaken(1));
  EXPECT_FALSE(Clock().MilestoneOffer(1).has_value());
  EXPECT_FALSE(Clock().OnMilestoneTaken(1));
  // OnMilestoneTaken saves by itself, and the refused second call has not added the id again.
  EXPECT_EQ(Reloaded().Rewarded, std::vector<int>{1});

  Clock().ClockCount = 10;
  offer = Clock().MilestoneOffer(2);
  ASSERT_TRUE(offer.has_value());
  EXPECT_EQ(offer->count, 15000);
  EXPECT_FALSE(Clock().MilestoneOffer(99).has_value());
}

TEST_F(ClockTest, ATakenMilestoneStaysTakenAfterTheStreakIsRebuilt) {
  Clock().ClockCount = 3;
  ASSERT_TRUE(Clock().OnMilestoneTaken(1));
  // Three days before the fixture's date, so CheckReset breaks the streak.
  Clock().LastClockTime = engine::ParseDateTime("2026-05-01 10:00:00")->Ticks();
  Clock().CheckReset();
  ASSERT_EQ(Clock().ClockCount, 0);
  Clock().ClockCount = 3;
  // Finished follows the rebuilt count while taken follows the stored id. An offer needs the first
  // without the second, so the same milestone cannot be earned again.
  EXPECT_TRUE(Clock().MilestoneFinished(Table().list[0]));
  EXPECT_TRUE(Clock().MilestoneTaken(1));
  EXPECT_FALSE(Clock().MilestoneOffer(1).has_value());
}

}  // namespace
