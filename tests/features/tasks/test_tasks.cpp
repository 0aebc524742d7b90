/*
 * Exercises the task record from counting to payout. AddTaskCount raises every unfinished task of
 * a kind, ClaimOffer says whether and what a finished task pays, and OnRewardTaken marks it
 * rewarded and may in turn advance the tasks that count daily tasks. Both AddTaskCount and
 * OnRewardTaken save, which is what the reloading tests build on. Most tests use a small table of
 * their own, while the last one reads the design tables and checks that they load and refer to
 * each other correctly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "core/text/localization_manager.h"
#include "core/util/toast.h"
#include "features/clockin/clock_data.h"
#include "features/roulette/roulette_data.h"
#include "features/signin/sign_data.h"
#include "features/tasks/task_data.h"
#include "support/game_fixture.h"
#include "support/refusals.h"

namespace {

// Daily tab: three tasks of different kinds. Achievements: a customer chain a1 -> a2 -> a3, a
// daily-task counter, a charge counter. Bonus: a task whose reward cannot be taken.
constexpr const char* kTasks = R"([
  {"taskId":"d_cust","preTaskId":"","tabType":1,"taskType":2,"needCount":5,"rewardType":2,"rewardCount":100,"sort":1},
  {"taskId":"d_sign","preTaskId":"","tabType":1,"taskType":6,"needCount":1,"rewardType":1,"rewardCount":50,"sort":2},
  {"taskId":"d_daily","preTaskId":"","tabType":1,"taskType":1,"needCount":2,"rewardType":2,"rewardCount":300,"sort":3},
  {"taskId":"a1","preTaskId":"","tabType":2,"taskType":2,"needCount":2,"rewardType":2,"rewardCount":10,"sort":10},
  {"taskId":"a2","preTaskId":"a1","tabType":2,"taskType":2,"needCount":4,"rewardType":2,"rewardCount":20,"sort":11},
  {"taskId":"a3","preTaskId":"a2","tabType":2,"taskType":2,"needCount":6,"rewardType":2,"rewardCount":30,"sort":12},
  {"taskId":"a_daily","preTaskId":"","tabType":2,"taskType":1,"needCount":3,"rewardType":1,"rewardCount":70,"sort":5},
  {"taskId":"a_charge","preTaskId":"","tabType":2,"taskType":4,"needCount":1000,"rewardType":2,"rewardCount":5,"sort":20},
  {"taskId":"b_time","preTaskId":"","tabType":3,"taskType":5,"needCount":1,"rewardType":3,"rewardCount":60,"sort":1}
])";

// Collects toasts in a list so that tests can prove that the task rules show none themselves.
class TaskTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    SetTable("Task", kTasks);
    NewPlayer();
    Toast::SetSink([this](const std::string& text) { toasts.push_back(text); });
  }
  void TearDown() override {
    // The sink captures this fixture, so it has to be removed before the fixture is destroyed; a
    // later toast would otherwise write into a dead object.
    Toast::SetSink(nullptr);
    GameFixture::TearDown();
  }

  TaskData& Tasks() { return Player().TaskData; }
  // GetTask creates an entry for an unknown id, so this is not a pure read. Tests that must prove
  // an entry is absent search the list instead.
  int CountOf(const std::string& id) { return Tasks().GetTask(id).Count; }
  // The record as the store holds it.
  TaskData& Reloaded() {
    data->LoadPlayerData();
    return Player().TaskData;
  }
  // Fills the count directly, so other tasks of the same kind stay where they are: finishing
  // d_cust at 5 does not move a1. Nothing is saved here. The id must have a row, since Config() is
  // null without one.
  void Finish(const std::string& id) {
    TaskItemData& item = Tasks().GetTask(id);
    item.Count = item.Config()->needCount;
  }

  std::vector<std::string> toasts;
};

TEST_F(TaskTest, CountingStopsExactlyAtTheTarget) {
  struct Case {
    int start, add, expected;
  };
  // d_cust needs 5.
  const Case cases[] = {{0, 3, 3}, {3, 2, 5}, {4, 10, 5}, {5, 1, 5}, {2, 0, 2}, {4, INT_MAX, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE("start " + std::to_string(c.start) + " add " + std::to_string(c.add));
    Tasks().GetTask("d_cust").Count = c.start;
    Tasks().AddTaskCount(ETaskType::Customer, c.add);
    EXPECT_EQ(CountOf("d_cust"), c.expected);
  }
}

TEST_F(TaskTest, AKindFeedsEveryUnfinishedTaskOfItsKindInEveryTabAndIsSaved) {
  // One call with 3 gives d_cust 3 of 5, a1 its full 2, a2 3 of 4 and a3 3 of 6. d_sign is of
  // another kind and stays at 0.
  Tasks().AddTaskCount(ETaskType::Customer, 3);
  // Chain links count alongside their predecessors, even while not yet shown.
  EXPECT_EQ(CountOf("d_cust"), 3);
  EXPECT_EQ(CountOf("a1"), 2);
  EXPECT_EQ(CountOf("a2"), 3);
  EXPECT_EQ(CountOf("a3"), 3);
  EXPECT_EQ(CountOf("d_sign"), 0);

  // No save is requested in between, so these counts are in the store only because AddTaskCount
  // put them there.
  TaskData& stored = Reloaded();
  EXPECT_EQ(stored.GetTask("d_cust").Count, 3);
  EXPECT_EQ(stored.GetTask("a3").Count, 3);
}

TEST_F(TaskTest, ANegativeAmountIsRefused) {
  Tasks().GetTask("d_cust").Count = 3;
  // The call is dropped as a whole: the count stays 3 instead of falling to 1, and the error is
  // logged.
  Tasks().AddTaskCount(ETaskType::Customer, -2);
  EXPECT_EQ(CountOf("d_cust"), 3);
  EXPECT_TRUE(log.Contains("任务进度增加值不能为负数", engine::LogLevel::Error));
}

TEST_F(TaskTest, AChargeLargerThanTheTargetCapsWithoutWrapping) {
  // One short of the target of 1000, the largest int is added, so a sum that wrapped to a negative
  // number would show.
  Tasks().GetTask("a_charge").Count = 999;
  Tasks().AddTaskCount(ETaskType::Charge, INT_MAX);
  EXPECT_EQ(CountOf("a_charge"), 1000);
}

TEST_F(TaskTest, GetTaskCreatesAnEntryOnceAndFindsItAfterwards) {
  // Relies on a new player having no entry for a2 yet: the first lookup adds one, the later
  // lookups return that same entry with its count of 1.
  const size_t before = Tasks().Tasks.size();
  Tasks().GetTask("a2").Count = 1;
  EXPECT_EQ(Tasks().Tasks.size(), before + 1);
  EXPECT_EQ(Tasks().GetTask("a2").Count, 1);
  EXPECT_EQ(Tasks().Tasks.size(), before + 1);
  EXPECT_FALSE(Tasks().GetTask("a2").Rewarded);
}

TEST_F(TaskTest, DailyResetClearsOnlyDailyTabEntries) {
  Finish("d_cust");
  Tasks().GetTask("d_cust").Rewarded = true;
  Finish("a1");
  Tasks().GetTask("a1").Rewarded = true;
  // An entry whose task was removed from the table is left alone.
  TaskItemData& gone = Tasks().GetTask("gone");
  gone.Count = 7;

  // The tab comes from the table row. d_cust is in tab 1 and loses both count and mark, a1 is in
  // tab 2 and keeps them, and "gone" has no row to name a tab.
  Tasks().ResetDailyTask();
  EXPECT_EQ(CountOf("d_cust"), 0);
  EXPECT_FALSE(Tasks().GetTask("d_cust").Rewarded);
  EXPECT_EQ(CountOf("a1"), 2);
  EXPECT_TRUE(Tasks().GetTask("a1").Rewarded);
  EXPECT_EQ(CountOf("gone"), 7);
}

TEST_F(TaskTest, AnEntryWithoutARowIsNeverFinishedNorCounted) {
  TaskItemData& gone = Tasks().GetTask("gone");
  gone.Count = 100;
  // Without a row there is no target to compare with, so even a count of 100 is not finished, and
  // AddTaskCount passes the entry by.
  EXPECT_EQ(gone.Config(), nullptr);
  EXPECT_FALSE(gone.Finished());
  Tasks().AddTaskCount(ETaskType::Customer, 1);
  EXPECT_EQ(CountOf("gone"), 100);
}

TEST_F(TaskTest, TheNextDayADailyTaskRewardedYesterdayCountsAgain) {
  Finish("d_sign");
  ASSERT_TRUE(Tasks().ClaimOffer("d_sign").has_value());
  ASSERT_TRUE(Tasks().OnRewardTaken("d_sign"));
  Finish("a1");
  // OnRewardTaken also works without a ClaimOffer before it; it checks the task for itself.
  ASSERT_TRUE(Tasks().OnRewardTaken("a1"));

  SetNow("2026-05-05 08:00:00");
  // The daily reset happens while loading on a new date. The achievement a1 keeps its mark, since
  // a cleared mark would let it be paid again.
  TaskData& tomorrow = Reloaded();
  EXPECT_EQ(tomorrow.GetTask("d_sign").Count, 0);
  EXPECT_FALSE(tomorrow.GetTask("d_sign").Rewarded);
  EXPECT_FALSE(tomorrow.GetTask("d_sign").Finished());
  EXPECT_TRUE(tomorrow.GetTask("a1").Rewarded);
}

TEST_F(TaskTest, AChainShowsItsFurthestLinkWhosePredecessorIsRewarded) {
  // The achievement tab also holds a_daily and a_charge, so these are filtered out to leave just
  // the chain.
  auto shownChain = [this]() {
    std::vector<std::string> chain;
    for (const std::string& id : Tasks().ShownTasks(ETaskTabType::Archivement))
      if (id == "a1" || id == "a2" || id == "a3") chain.push_back(id);
    return chain;
  };
  using Ids = std::vector<std::string>;
  EXPECT_EQ(shownChain(), Ids{"a1"});

  Finish("a1");
  EXPECT_EQ(shownChain(), Ids{"a1"});  // finished but not rewarded
  // Only the reward moves the chain on. a1 then gives up its place to a2, so one link is visible
  // at a time.
  ASSERT_TRUE(Tasks().OnRewardTaken("a1"));
  EXPECT_EQ(shownChain(), Ids{"a2"});

  Finish("a2");
  EXPECT_EQ(shownChain(), Ids{"a2"});
  ASSERT_TRUE(Tasks().OnRewardTaken("a2"));
  EXPECT_EQ(shownChain(), Ids{"a3"});
}

TEST_F(TaskTest, ShownTasksBelongToTheTabAndAreOrderedForClaiming) {
  using Ids = std::vector<std::string>;
  // A task whose reward cannot be taken is still listed; only claiming it is refused.
  EXPECT_EQ(Tasks().ShownTasks(ETaskTabType::Bonus), Ids{"b_time"});

  // Finished first, rewarded last, otherwise by sort.
  Finish("d_sign");
  Finish("d_cust");
  Tasks().GetTask("d_cust").Rewarded = true;
  // By sort alone the order would be d_cust, d_sign, d_daily. Being finished lifts d_sign to the
  // front, and being rewarded drops d_cust to the end.
  EXPECT_EQ(Tasks().ShownTasks(ETaskTabType::DailyTask), (Ids{"d_sign", "d_daily", "d_cust"}));

  Tasks().GetTask("d_sign").Rewarded = true;
  Finish("d_daily");
  // d_cust and d_sign are now both rewarded, so their sort values 1 and 2 decide between them.
  EXPECT_EQ(Tasks().ShownTasks(ETaskTabType::DailyTask), (Ids{"d_daily", "d_cust", "d_sign"}));
}

TEST_F(TaskTest, AMissingPrerequisiteHidesTheTaskWithoutCreatingAnEntry) {
  SetTable("Task", R"([{"taskId":"x","preTaskId":"nowhere","tabType":2,"taskType":2,"needCount":1,"rewardType":2,"sort":1}])");
  EXPECT_TRUE(Tasks().ShownTasks(ETaskTabType::Archivement).empty());
  // Searches the list itself, because asking GetTask for "nowhere" would create the very entry
  // that must not exist.
  EXPECT_TRUE(std::none_of(Tasks().Tasks.begin(), Tasks().Tasks.end(),
                           [](const TaskItemData& t) { return t.TaskId == "nowhere"; }));
  EXPECT_TRUE(log.Contains("nowhere", engine::LogLevel::Error));
}

TEST_F(TaskTest, TheRewardReadyMarkFollowsFinishedUnclaimedTasksOfTheTab) {
  EXPECT_FALSE(Tasks().HasRewardReady(ETaskTabType::DailyTask));
  Finish("d_cust");
  EXPECT_TRUE(Tasks().HasRewardReady(ETaskTabType::DailyTask));
  // a1 has the same kind as d_cust but is unfinished, and the mark looks only at the tab asked
  // for.
  EXPECT_FALSE(Tasks().HasRewardReady(ETaskTabType::Archivement));
  ASSERT_TRUE(Tasks().OnRewardTaken("d_cust"));
  EXPECT_FALSE(Tasks().HasRewardReady(ETaskTabType::DailyTask));
}

TEST_F(TaskTest, TheGetButtonRefusesUnfinishedAndRewardedTasks) {
  // A refusal carries a text key as its reason, and the two causes have different keys.
  EXPECT_EQ(Why(Tasks().ClaimOffer("d_cust")), "task_cannotreward");

  Finish("d_cust");
  Tasks().GetTask("d_cust").Rewarded = true;
  EXPECT_EQ(Why(Tasks().ClaimOffer("d_cust")), "task_rewarded");
  EXPECT_TRUE(toasts.empty());  // the rule tells the screen, never the player
  // OnRewardTaken refuses an already rewarded task on its own, so a caller that skips ClaimOffer
  // cannot have it counted twice.
  EXPECT_FALSE(Tasks().OnRewardTaken("d_cust"));
}

TEST_F(TaskTest, AClaimForATaskTheTableDoesNotKnowIsRefusedAndLeavesNoEntry) {
  // A stored entry whose row was taken out of the table since.
  Tasks().GetTask("gone").Count = 9;
  // An id that was never known, an empty one, and one that has an entry but no row all end the
  // same way.
  for (const char* id : {"nowhere", "", "gone"}) {
    SCOPED_TRACE(std::string("id \"") + id + "\"");
    // Without this, the error logged for the previous id would satisfy the check for the next one.
    engine::Log::ClearCaptured();
    const size_t before = Tasks().Tasks.size();
    EXPECT_FALSE(Tasks().ClaimOffer(id).has_value());
    EXPECT_EQ(Tasks().Tasks.size(), before);
    EXPECT_TRUE(log.Contains("不存在的任务不能领取", engine::LogLevel::Error));
    EXPECT_TRUE(toasts.empty()) << "nothing the player could have tapped";
  }
  // The next save carries no entry for it.
  Tasks().AddTaskCount(ETaskType::Customer, 1);
  const TaskData& stored = Reloaded();
  // "gone" is left out of the check because its entry existed before the claims.
  EXPECT_TRUE(std::none_of(stored.Tasks.begin(), stored.Tasks.end(),
                           [](const TaskItemData& t) { return t.TaskId == "nowhere" || t.TaskId.empty(); }));
}

TEST_F(TaskTest, TheOfferCarriesTheRowsRewardAndTheAdvertOutsideAudit) {
  Finish("d_sign");
  auto offer = Tasks().ClaimOffer("d_sign");
  ASSERT_TRUE(offer.has_value());
  EXPECT_EQ(offer->type, ERewardType::Money);
  EXPECT_EQ(offer->count, 50);
  EXPECT_EQ(offer->moneyType, EGetMoneyType::Task);
  EXPECT_TRUE(offer->ad);
  EXPECT_TRUE(offer->smallGet);

  SDKManager::SetInAudit(true);
  // Making an offer does not mark the task, so the same task can be asked for again. In audit the
  // offer remains but comes without the advert.
  offer = Tasks().ClaimOffer("d_sign");
  ASSERT_TRUE(offer.has_value());
  EXPECT_FALSE(offer->ad);
  EXPECT_TRUE(toasts.empty());
}

TEST_F(TaskTest, ARewardThatIsNeitherMoneyNorGoldIsNeverOfferedNorMarked) {
  Finish("b_time");
  // The count is full, so the refusal is due to reward type 3 alone. OnRewardTaken applies the
  // same rule and leaves Rewarded false.
  EXPECT_FALSE(Tasks().ClaimOffer("b_time").has_value());
  EXPECT_TRUE(toasts.empty());
  EXPECT_FALSE(Tasks().OnRewardTaken("b_time"));
  EXPECT_FALSE(Tasks().GetTask("b_time").Rewarded);
}

TEST_F(TaskTest, TakingADailyRewardAdvancesDailyTaskKindsInAllTabsOnceAndIsSaved) {
  Finish("d_cust");
  ASSERT_TRUE(Tasks().OnRewardTaken("d_cust"));
  EXPECT_TRUE(Tasks().GetTask("d_cust").Rewarded);
  // d_daily needs 2 and a_daily needs 3, so neither is capped at 1 and a double count would be
  // visible.
  EXPECT_EQ(CountOf("d_daily"), 1);
  EXPECT_EQ(CountOf("a_daily"), 1);

  // The popup answering a second time pays and counts nothing more.
  EXPECT_FALSE(Tasks().OnRewardTaken("d_cust"));
  EXPECT_EQ(CountOf("d_daily"), 1);

  TaskData& stored = Reloaded();
  EXPECT_TRUE(stored.GetTask("d_cust").Rewarded);
  EXPECT_EQ(stored.GetTask("a_daily").Count, 1);
}

TEST_F(TaskTest, TakingAnAchievementRewardDoesNotCountAsADailyTask) {
  Finish("a1");
  // a1 belongs to tab 2, and only rewards from the daily tab feed the tasks that count daily
  // tasks.
  ASSERT_TRUE(Tasks().OnRewardTaken("a1"));
  EXPECT_EQ(CountOf("d_daily"), 0);
  EXPECT_EQ(CountOf("a_daily"), 0);
}

// The design data of the daily features reads into its rows (a misnamed or mistyped field makes
// the whole table fail to load), and every prerequisite names a task of the table.
class DailyTablesShipped : public GameFixture {};

TEST_F(DailyTablesShipped, LoadAndHangTogether) {
  auto* sign = TableManager::GetTable<SignTbl>();
  auto* online = TableManager::GetTable<SignOnlineRewardTbl>();
  auto* clock = TableManager::GetTable<ClockTbl>();
  auto* roulette = TableManager::GetTable<RouletteTbl>();
  auto* tasks = TableManager::GetTable<TaskTbl>();
  // All five pointers are used below, so a table that failed to load has to end the test here.
  ASSERT_TRUE(sign && online && clock && roulette && tasks);
  EXPECT_FALSE(sign->list.empty());
  EXPECT_FALSE(online->list.empty());
  EXPECT_FALSE(clock->list.empty());
  EXPECT_FALSE(tasks->list.empty());
  // The wheel art has eight segments; row i sits on segment i.
  ASSERT_EQ(roulette->list.size(), 8u);
  for (size_t i = 0; i < roulette->list.size(); ++i) {
    // Each row's index must equal its position in the list, so reordering the rows without
    // renumbering them fails here.
    EXPECT_EQ(roulette->list[i].index, static_cast<int>(i));
  }
  for (const TaskConfig& row : tasks->list) {
    SCOPED_TRACE(row.taskId);
    if (!row.preTaskId.empty()) {
      // Shows that the named task exists, not that the chain is free of loops.
      EXPECT_NE(tasks->GetConfig(row.preTaskId), nullptr);
    }
  }
  for (const ClockConfig& row : clock->list) {
    SCOPED_TRACE(row.id);
    // A need of zero would be met before anything was done.
    EXPECT_GT(row.NeedCount(0), 0);
  }
}

}  // namespace
