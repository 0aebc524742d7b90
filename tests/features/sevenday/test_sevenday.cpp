/*
 * Checks the seven-day event: its calendar, the goals of each day, their rewards and score, and
 * the withdrawal that the score opens. A new record copies its goals from the SevenGoal table and
 * notes the start date; AddTaskProgress then moves goals to claimable, and OnGoalRewardTaken marks
 * them claimed and adds their score. NowDay derives the day from the clock and also stores it, or
 * marks the event as ended for good. A withdrawal takes two steps: GotoDraw gives the payout id to
 * ask for, and OnDrawSuccess marks the item once the server has answered.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/util/toast.h"
#include "features/sevenday/seven_goal_data.h"
#include "support/game_fixture.h"
#include "support/refusals.h"
#include "support/toast_recorder.h"

namespace {

// Short names for the kinds; the goal rows below write them as the type numbers 1, 2, 3 and 5.
constexpr int kAd = SevenGoalType::Ad;
constexpr int kLevel = SevenGoalType::MaxLevel;
constexpr int kCustomer = SevenGoalType::Customer;
constexpr int kSign = SevenGoalType::Sign;

// The level targets rise from 3 to 4 to 8, so a few levels can finish an early day and leave day 7
// open. Days 4 to 6 have no goals, which the tests for an empty day and for an added goal rely on.
constexpr const char* kGoals = R"([
  {"day":1,"type":1,"desc":"观看x次视频","icon":"ad","maxProgress":2,"score":10,"rewardType":2,"rewardName":"金币","count":100},
  {"day":1,"type":2,"desc":"达到x级","icon":"lv","maxProgress":3,"score":20,"rewardType":1,"rewardName":"现金","count":50},
  {"day":1,"type":3,"desc":"招待x位客人","icon":"cu","maxProgress":5,"score":5,"rewardType":2,"rewardName":"金币","count":10},
  {"day":2,"type":1,"desc":"观看x次视频","icon":"ad","maxProgress":1,"score":10,"rewardType":2,"rewardName":"金币","count":100},
  {"day":2,"type":2,"desc":"达到x级","icon":"lv","maxProgress":4,"score":10,"rewardType":2,"rewardName":"金币","count":100},
  {"day":3,"type":5,"desc":"签到x次","icon":"si","maxProgress":1,"score":10,"rewardType":2,"rewardName":"金币","count":100},
  {"day":7,"type":1,"desc":"观看x次视频","icon":"ad","maxProgress":1,"score":10,"rewardType":2,"rewardName":"金币","count":100},
  {"day":7,"type":2,"desc":"达到x级","icon":"lv","maxProgress":8,"score":10,"rewardType":2,"rewardName":"金币","count":100}
])";
constexpr const char* kDrawItems = R"([
  {"id":1,"maxProgress":30,"amount":0.3,"actualAmount":0.3},
  {"id":2,"maxProgress":60,"amount":1.0,"actualAmount":1.0}
])";
// Each step costs 10 experience, so 20 points take a new player from level 1 to 3. Only the test
// that gains levels loads these rows.
constexpr const char* kLevels = R"([
  {"Level":1,"LevelUpExp":0,"LevelUpRewardType":0,"LevelUpRewardCount":0},
  {"Level":2,"LevelUpExp":10,"LevelUpRewardType":0,"LevelUpRewardCount":0},
  {"Level":3,"LevelUpExp":10,"LevelUpRewardType":0,"LevelUpRewardCount":0},
  {"Level":4,"LevelUpExp":10,"LevelUpRewardType":0,"LevelUpRewardCount":0}
])";

// The event started on 2026-05-04 (the fixture's clock).
class SevenGoalTest : public GameFixture {
 protected:
  // The tables must be in place before NewPlayer, because the new record builds its goals and
  // withdrawal entries from them.
  void SetUp() override {
    GameFixture::SetUp();
    SetTable("SevenGoal", kGoals);
    SetTable("SevenGoalWithDrawItem", kDrawItems);
    NewPlayer();
  }
  SevenGoalData& Seven() { return Player().SevenGoalDatas; }
  // A fresh event started today.
  SevenGoalData& Restart() {
    // The old record is wiped first so that no progress or end mark survives. Init then takes the
    // start date from the present clock, so a test sets the time before it calls this.
    Seven() = SevenGoalData{};
    Seven().Init();
    return Seven();
  }
  const SevenGoalItemData& Goal(int day, int type) {
    const SevenGoalItemData* goal = Seven().GetByDayType(type, day);
    EXPECT_NE(goal, nullptr) << "day " << day << " type " << type;
    // A missing goal has already failed the check above. Returning this blank one lets the test go
    // on without a null access, and being static it outlives the call.
    static const SevenGoalItemData none;
    return goal ? *goal : none;
  }
  ToastRecorder toasts;
};

TEST_F(SevenGoalTest, ANewRecordStartsTheEventWithLevelOneReached) {
  const SevenGoalData& s = Seven();
  EXPECT_FALSE(s.IsEnd);
  // Only the date is kept, without the time of day, which is why days change at midnight and not
  // 24 hours after the start.
  EXPECT_EQ(s.StartTime, "2026-05-04");
  EXPECT_EQ(s.LastDay, 1);
  EXPECT_EQ(s.CurrentProgress, 0);
  ASSERT_EQ(s.Goals.size(), 8u);
  for (const SevenGoalItemData& goal : s.Goals) {
    SCOPED_TRACE("day " + std::to_string(goal.Day) + " type " + std::to_string(goal.Type));
    // A level goal counts the level itself, and a new player already has level 1. The other kinds
    // count events and start at 0.
    EXPECT_EQ(goal.CurrentProgress, goal.Type == kLevel ? 1 : 0);
    EXPECT_EQ(goal.Status, SevenGoalStatus::InProgress);
  }
  EXPECT_EQ(Goal(7, kLevel).MaxProgress, 8);
  ASSERT_EQ(s.WithDraws.size(), 2u);
  EXPECT_EQ(s.WithDraws[0].Id, 1);
  EXPECT_EQ(s.WithDraws[1].Id, 2);
  EXPECT_EQ(s.WithDraws[0].Status, SevenWithDrawStatus::Open);
}

TEST_F(SevenGoalTest, DaysRunFromMidnightToMidnight) {
  struct Case {
    const char* now;
    int day;
  };
  // The day is the number of whole days since the start's midnight, plus 1: late on the 10th that
  // is 6 + 1 = 7, and an eighth day gives -1. Negative spans are cut towards zero, so just under
  // one day back gives 0 + 1 = 1, and exactly one day back gives -1 + 1 = 0.
  const Case cases[] = {
      {"2026-05-04 23:59:59", 1},
      {"2026-05-05 00:00:00", 2},
      {"2026-05-10 23:59:59", 7},
      {"2026-05-11 00:00:00", -1},
      {"2026-06-20 08:00:00", -1},
      // A clock set back: less than a whole day before the start still counts as day 1.
      {"2026-05-03 00:00:01", 1},
      {"2026-05-03 00:00:00", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    // A new record for each case, since an end marked by one case would hold for all that follow.
    SevenGoalData s;
    s.StartTime = "2026-05-04";
    // A value that no case yields as its day, so a 3 found afterwards shows that ending the event
    // left LastDay alone.
    s.LastDay = 3;
    SetNow(c.now);
    // Must come before the two checks below, as the call itself updates IsEnd and LastDay.
    EXPECT_EQ(s.NowDay(), c.day);
    EXPECT_EQ(s.IsEnd, c.day == -1);
    EXPECT_EQ(s.LastDay, c.day == -1 ? 3 : c.day);
  }
}

TEST_F(SevenGoalTest, ARecordCreatedAtTwentyThreeFiftyNineIsOnDayTwoAMinuteLater) {
  SetNow("2026-05-04 23:59:00");
  Restart();
  SetNow("2026-05-05 00:00:00");
  EXPECT_EQ(Seven().NowDay(), 2);
}

TEST_F(SevenGoalTest, AnEndedEventStaysEnded) {
  SetNow("2026-05-11 00:00:00");
  ASSERT_EQ(Seven().NowDay(), -1);
  // A copy, not a reference, so later changes to the live goals can be told apart from it.
  const std::vector<SevenGoalItemData> before = Seven().Goals;

  SetNow("2026-05-05 12:00:00");
  EXPECT_EQ(Seven().NowDay(), -1);
  Seven().AddTaskProgress(kLevel, 1);
  Seven().AddTaskProgress(kCustomer, 1);
  // With a running event, CheckTask would cut the goals down to this single row. The unchanged
  // size shows that it leaves an ended event alone.
  SetTable("SevenGoal", R"([{"day":1,"type":3,"desc":"","icon":"","maxProgress":1,"score":1,"rewardType":2,"rewardName":"","count":1}])");
  Seven().CheckTask();
  ASSERT_EQ(Seven().Goals.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(Seven().Goals[i].CurrentProgress, before[i].CurrentProgress);
}

TEST_F(SevenGoalTest, ProgressReachesTheDaysItsKindCountsFor) {
  struct Case {
    const char* name;
    int kind;
    const char* now;
    int goalDay;
    int goalType;
    int expected;
  };
  // Adverts count for today and earlier days, while the customer, sign-in and level cases count
  // whatever the day. The level case expects 2 because its goal starts at 1.
  const Case cases[] = {
      {"advert counts for today", kAd, "2026-05-05 12:00:00", 2, kAd, 1},
      {"advert counts for earlier days", kAd, "2026-05-05 12:00:00", 1, kAd, 1},
      {"advert never for a future day", kAd, "2026-05-05 12:00:00", 7, kAd, 0},
      {"customer counts for every day", kCustomer, "2026-05-04 12:00:00", 1, kCustomer, 1},
      {"sign-in counts for a future day", kSign, "2026-05-04 12:00:00", 3, kSign, 1},
      {"level counts for a future day", kLevel, "2026-05-04 12:00:00", 7, kLevel, 2},
      {"other kinds are left alone", kCustomer, "2026-05-04 12:00:00", 1, kAd, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The clock goes back to the 4th before Restart, so each case has the same start date and
    // 2026-05-05 is day 2.
    SetNow("2026-05-04 10:00:00");
    Restart();
    SetNow(c.now);
    Seven().AddTaskProgress(c.kind, 1);
    EXPECT_EQ(Seven().GetTaskProgress(c.goalType, c.goalDay), c.expected);
  }
}

TEST_F(SevenGoalTest, AnAdvertOnDayEightEndsTheEventWithoutProgress) {
  SetNow("2026-05-11 09:00:00");
  // Advert progress has to ask for the current day, and that call marks the end; the test never
  // calls NowDay itself.
  Seven().AddTaskProgress(kAd, 1);
  EXPECT_TRUE(Seven().IsEnd);
  EXPECT_EQ(Seven().GetTaskProgress(kAd, 1), 0);
}

TEST_F(SevenGoalTest, GoalsBecomeClaimableAtTheirTargetAndClaimedOnesStayClaimed) {
  Seven().AddTaskProgress(kAd, 1);
  EXPECT_EQ(Goal(1, kAd).Status, SevenGoalStatus::InProgress);
  Seven().AddTaskProgress(kAd, 1);
  EXPECT_EQ(Goal(1, kAd).Status, SevenGoalStatus::Claimable);
  Seven().AddTaskProgress(kAd, 5);
  // Stored progress is not capped at the target: 2 + 5 = 7 against a target of 2. Capping happens
  // only when the rows are built for display.
  EXPECT_EQ(Goal(1, kAd).CurrentProgress, 7);

  ASSERT_TRUE(Seven().OnGoalRewardTaken(1, kAd));
  Seven().AddTaskProgress(kAd, 1);
  EXPECT_EQ(Goal(1, kAd).CurrentProgress, 8);
  // Progress still grows after the claim, but reaching the target again must not reopen the
  // reward.
  EXPECT_EQ(Goal(1, kAd).Status, SevenGoalStatus::Claimed);
}

TEST_F(SevenGoalTest, LevelsGainedOnDayOneLightFutureDaysThatCannotBeOpenedYet) {
  SetTable("LevelUp", kLevels);
  Player().AddExp(20);  // levels 2 and 3
  // The goals follow the gained levels without a call from the test: 1 + 2 = 3 on day 1 and day 7
  // alike. That meets day 1's target of 3 but not day 2's target of 4.
  EXPECT_EQ(Goal(1, kLevel).CurrentProgress, 3);
  EXPECT_EQ(Goal(7, kLevel).CurrentProgress, 3);
  EXPECT_TRUE(Player().ShowSevenDayRedPoint(1));
  EXPECT_FALSE(Player().ShowSevenDayRedPoint(2));

  Player().AddExp(10);  // level 4
  // The red point looks at claimable goals and not at whether the day is open, so day 2 lights up
  // while CanShowDay(2) still refuses it.
  EXPECT_TRUE(Player().ShowSevenDayRedPoint(2));
  EXPECT_FALSE(Player().ShowSevenDayRedPoint(7));

  EXPECT_TRUE(Seven().CanShowDay(1));
  EXPECT_FALSE(Seven().CanShowDay(2));
  EXPECT_EQ(Why(Seven().CanShowDay(2)), "qrmb_3");

  // In audit mode the limit on future days is lifted, so day 7 can be shown on day 1.
  SDKManager::SetInAudit(true);
  EXPECT_TRUE(Seven().CanShowDay(7));
  EXPECT_TRUE(toasts.Take().empty());  // the rules tell the screen, never the player
}

TEST_F(SevenGoalTest, TheGoalsFollowATableChange) {
  // These pointers lead into the record's goal list and are used only before CheckTask, which adds
  // and drops entries; afterwards the goals are looked up again.
  SevenGoalItemData* ad = Seven().GetByDayType(kAd, 1);
  ad->CurrentProgress = 2;
  ad->Status = SevenGoalStatus::Claimable;
  SevenGoalItemData* level = Seven().GetByDayType(kLevel, 1);
  level->CurrentProgress = 3;
  level->Status = SevenGoalStatus::Claimed;
  Seven().GetByDayType(kCustomer, 1)->CurrentProgress = 4;

  // Ad target raised, level target raised, customer target lowered, day 2's advert dropped, a new
  // goal on day 4.
  SetTable("SevenGoal", R"([
    {"day":1,"type":1,"desc":"","icon":"","maxProgress":3,"score":10,"rewardType":2,"rewardName":"","count":1},
    {"day":1,"type":2,"desc":"","icon":"","maxProgress":6,"score":20,"rewardType":1,"rewardName":"","count":1},
    {"day":1,"type":3,"desc":"","icon":"","maxProgress":4,"score":5,"rewardType":2,"rewardName":"","count":1},
    {"day":2,"type":2,"desc":"","icon":"","maxProgress":4,"score":10,"rewardType":2,"rewardName":"","count":1},
    {"day":3,"type":5,"desc":"","icon":"","maxProgress":1,"score":10,"rewardType":2,"rewardName":"","count":1},
    {"day":4,"type":3,"desc":"","icon":"","maxProgress":2,"score":10,"rewardType":2,"rewardName":"","count":1},
    {"day":7,"type":1,"desc":"","icon":"","maxProgress":1,"score":10,"rewardType":2,"rewardName":"","count":1},
    {"day":7,"type":2,"desc":"","icon":"","maxProgress":8,"score":10,"rewardType":2,"rewardName":"","count":1}
  ])");
  // Stored goals are matched to rows by day and type. Targets are taken from the new table, and
  // the status is worked out again unless the goal was claimed.
  Seven().CheckTask();

  EXPECT_EQ(Goal(1, kAd).MaxProgress, 3);
  // The stored 2 no longer reaches the raised target of 3, so a reward that was ready but not
  // taken is closed again.
  EXPECT_EQ(Goal(1, kAd).Status, SevenGoalStatus::InProgress);
  // A claimed goal stays claimed and its progress is lifted from 3 to the new target of 6, so it
  // does not look unfinished.
  EXPECT_EQ(Goal(1, kLevel).CurrentProgress, 6);
  EXPECT_EQ(Goal(1, kLevel).Status, SevenGoalStatus::Claimed);
  // Lowering the target to 4 is enough: the stored 4 now meets it without further progress.
  EXPECT_EQ(Goal(1, kCustomer).Status, SevenGoalStatus::Claimable);
  EXPECT_EQ(Seven().GetByDayType(kAd, 2), nullptr);
  EXPECT_EQ(Goal(4, kCustomer).MaxProgress, 2);
  // A new goal starts from nothing, even though day 1's goal of the same kind already stands at 4.
  EXPECT_EQ(Goal(4, kCustomer).CurrentProgress, 0);
  // One goal dropped and one added, so the total is again 8.
  EXPECT_EQ(Seven().Goals.size(), 8u);
}

TEST_F(SevenGoalTest, TheDaysRowsAreBuiltAndSortedClaimableFirst) {
  Seven().AddTaskProgress(kAd, 5);  // past the target: claimable, shown capped
  Seven().GetByDayType(kLevel, 1)->Status = SevenGoalStatus::Claimed;
  Seven().AddTaskProgress(kCustomer, 1);

  const std::vector<SevenGoalItemContent> rows = Seven().GetDayContents(1);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].type, kAd);
  EXPECT_EQ(rows[1].type, kCustomer);
  EXPECT_EQ(rows[2].type, kLevel);
  // Claimable sorts as 1, in progress as 2 and claimed as 3. The claimed level goal therefore
  // moves behind the customer goal, which follows it in the table.
  EXPECT_EQ((std::vector<int>{rows[0].sort, rows[1].sort, rows[2].sort}), (std::vector<int>{1, 2, 3}));

  // The x in the table's text becomes the target, and the progress is appended. The stored 5 is
  // shown as 2, capped at the target.
  EXPECT_EQ(rows[0].desc, "观看2次视频(2/2)");
  EXPECT_EQ(rows[0].currentProgress, 2);
  EXPECT_EQ(rows[1].desc, "招待5位客人(1/5)");
  // The row's goal field carries the score, 20, and money carries the reward count, 50; neither is
  // the target of 3.
  EXPECT_EQ(rows[2].goal, 20);
  EXPECT_EQ(rows[2].money, 50);
  EXPECT_EQ(rows[2].rewardtype, 1);
  EXPECT_EQ(rows[2].rewardname, "现金");
  EXPECT_TRUE(Seven().GetDayContents(5).empty());
  EXPECT_TRUE(Seven().GetDayContents(0).empty());
}

TEST_F(SevenGoalTest, AClaimIsOfferedOnlyWhenReadyAndCountedOnce) {
  EXPECT_FALSE(Seven().ClaimOffer(1, kLevel).has_value());
  // The level goal starts at 1, so adding 2 just reaches its target of 3.
  Seven().AddTaskProgress(kLevel, 2);

  const auto offer = Seven().ClaimOffer(1, kLevel);
  ASSERT_TRUE(offer.has_value());
  EXPECT_EQ(offer->type, ERewardType::Money);
  EXPECT_EQ(offer->count, 50);
  EXPECT_EQ(offer->moneyType, EGetMoneyType::Seven);
  EXPECT_FALSE(offer->ad);
  SDKManager::SetInAudit(true);
  // The same claim turns from cash into gold in audit mode, though the table row is unchanged.
  EXPECT_EQ(Seven().ClaimOffer(1, kLevel)->type, ERewardType::Gold);
  SDKManager::SetInAudit(false);

  ASSERT_TRUE(Seven().OnGoalRewardTaken(1, kLevel));
  EXPECT_FALSE(Seven().OnGoalRewardTaken(1, kLevel));
  EXPECT_FALSE(Seven().OnGoalRewardTaken(1, kCustomer));  // not reached
  data->LoadPlayerData();
  // The score of 20 is added when the reward is taken, not when it is offered, and the refused
  // second call has not made it 40.
  EXPECT_EQ(Seven().CurrentProgress, 20);
  EXPECT_EQ(Goal(1, kLevel).Status, SevenGoalStatus::Claimed);
  EXPECT_FALSE(Seven().ClaimOffer(1, kLevel).has_value());
  EXPECT_FALSE(Player().ShowSevenDayRedPoint(1));
}

TEST_F(SevenGoalTest, TheEventWithdrawal) {
  struct Case {
    const char* name;
    int score;
    std::optional<int> stored;  // status of the stored entry; none = no entry
    bool bound;
    std::optional<int> sent;  // the payout id asked for
    const char* reason;
    bool asked;  // whether the WeChat check ran
  };
  // The score is tested first, then the stored status, and the WeChat check comes last, so it does
  // not run for a player who is refused anyway. A missing entry counts as not yet withdrawn. An
  // unbound account gives neither an id nor a reason.
  const Case cases[] = {
      {"one point short", 29, 0, true, std::nullopt, "qrmb_8", false},
      {"exactly the threshold, not bound", 30, 0, false, std::nullopt, "", true},
      // Nothing is said or marked before the server has paid.
      {"exactly the threshold, bound", 30, 0, true, 1000101, "", true},
      {"withdrawn already", 31, 2, true, std::nullopt, "withdraw_haveDone", false},
      {"entry missing", 30, std::nullopt, true, 1000101, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Seven().CurrentProgress = c.score;
    Seven().WithDraws.clear();
    // This tests whether a status is present, not its value: a stored 0 still adds an entry, and
    // only nullopt leaves the list empty.
    if (c.stored) Seven().WithDraws.push_back({1, *c.stored});
    bool asked = false;
    const Outcome<int> sent = Seven().GotoDraw([&] {
      asked = true;
      return c.bound;
    });
    EXPECT_EQ(sent.Value(), c.sent);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(Why(sent), c.reason);
    EXPECT_TRUE(toasts.Take().empty());
    if (c.stored) {
      // Asking for the payout leaves the status as it was, so a payment that fails can be asked
      // for again.
      EXPECT_EQ(Must(Seven().GetWithDrawInfo(1))->Status, *c.stored);
    } else {
      EXPECT_EQ(Seven().GetWithDrawInfo(1), nullptr);
    }
  }
}

// The server's success marks the item once; answers for other ids or a second one change nothing.
TEST_F(SevenGoalTest, OnlyTheServersFirstSuccessForTheItemMarksIt) {
  struct Case {
    const char* name;
    std::vector<int> answers;
    std::vector<bool> taken;  // what each answer gave
    bool withdrawn;
  };
  const Case cases[] = {
      {"the item's payout", {1000101}, {true}, true},
      {"the same answer twice", {1000101, 1000101}, {true, false}, true},
      {"the second item's payout", {1000201}, {true}, false},
      {"the bare item id", {1}, {false}, false},
      {"a daily-benefit id", {101}, {false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both items are open again for each case, so an answer meant for the second one can be seen
    // to leave the first alone.
    Seven().WithDraws = {{1, SevenWithDrawStatus::Open}, {2, SevenWithDrawStatus::Open}};
    std::vector<bool> taken;
    // The answer must be the full payout id: 1000101 belongs to item 1 and 1000201 to item 2. The
    // return value tells whether this answer changed anything, so a repeat gives false.
    for (int id : c.answers) taken.push_back(Seven().OnDrawSuccess(id));
    EXPECT_EQ(taken, c.taken);
    data->LoadPlayerData();
    EXPECT_EQ(Must(Seven().GetWithDrawInfo(1))->Status == SevenWithDrawStatus::WithDrawn, c.withdrawn);
  }
  EXPECT_TRUE(toasts.Take().empty());
}

TEST_F(SevenGoalTest, TheWithdrawalItemShownIsTheFirstRow) {
  Seven().CurrentProgress = 12;
  const auto draw = Seven().GetSevenDraw();
  ASSERT_TRUE(draw.has_value());
  EXPECT_EQ(draw->id, 1);
  EXPECT_EQ(draw->maxProgress, 30);
  // The progress shown is the event's total score, here 12 of the 30 needed, not the progress of a
  // single goal.
  EXPECT_EQ(draw->currentProgress, 12);
  EXPECT_FLOAT_EQ(draw->Rmb, 0.3f);
  EXPECT_EQ(draw->status, SevenWithDrawStatus::Open);
}

TEST_F(SevenGoalTest, OpeningWeeksLaterIsRefusedAndMarksTheEnd) {
  SetNow("2026-05-06 12:00:00");
  EXPECT_TRUE(Seven().CheckCanOpen());
  EXPECT_FALSE(Seven().IsEnd);

  SetNow("2026-06-15 12:00:00");
  // The refusal also sets IsEnd, so a call that looks like a plain query changes the record.
  EXPECT_EQ(Why(Seven().CheckCanOpen()), "seven_end");
  EXPECT_TRUE(Seven().IsEnd);  // for the screen that asked to save
  // Ended is final: a clock set back does not reopen it.
  SetNow("2026-05-06 12:00:00");
  EXPECT_EQ(Why(Seven().CheckCanOpen()), "seven_end");
  EXPECT_TRUE(toasts.Take().empty());
}

TEST_F(SevenGoalTest, TheCountdownEndsAtMidnightAfterDaySeven) {
  // The event ends at 00:00 on the 11th. From 10:00 on the 4th that is 14 hours to midnight plus
  // the six full days from the 5th to the 10th, 568800 seconds in all.
  const std::pair<const char*, int64_t> cases[] = {
      {"2026-05-04 10:00:00", 6 * 86400 + 14 * 3600},
      {"2026-05-10 23:59:30", 30},
  };
  for (auto [now, seconds] : cases) {
    SCOPED_TRACE(now);
    SetNow(now);
    EXPECT_EQ(Seven().CountDownTime(), seconds);
  }
}

}  // namespace
