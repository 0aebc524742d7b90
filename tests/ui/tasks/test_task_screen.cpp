// The task screen as the player meets it: the order of the rows and what each ends in, the tabs
// with their marks, the go buttons and taking a reward through the popup.
#include <ostream>
#include <string>
#include <vector>

#include "core/text/localization_manager.h"
#include "engine/resources.h"
#include "task_screen_fixture.h"

namespace {

using Ids = std::vector<std::string>;

// GoogleTest accepts only letters, digits and underscores in a case name, so every other character
// of `what` becomes an underscore: "video doubles" turns into "video_doubles". Two cases of one
// suite must not end up with the same name.
template <class P>
std::string CaseName(const ::testing::TestParamInfo<P>& info) {
  std::string name = info.param.what;
  // The cast matters because `isalnum` is undefined for negative values, which a plain `char` can
  // hold.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// Tells only whether the layout's text can be loaded. It does not parse the layout or open the
// view.
bool LayoutShipped(const std::string& view) {
  return engine::Resources::LoadText("scenes/views/" + view).has_value();
}

}  // namespace

// --- order ---------------------------------------------------------------------------------------

struct OrderCase {
  const char* what;
  // Count and claimed flag by task id. A task left out has counted nothing and is unclaimed, which
  // is why the empty case shows "go" on every row.
  TaskScreen::States states;
  Ids rows;   // top to bottom
  Ids ends;   // what each of those rows ends in
};
// GoogleTest finds this overload by its name and prints the case's words on a failure instead of
// the raw bytes of the struct.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.what; }

class TaskOrder : public TaskScreen, public ::testing::WithParamInterface<OrderCase> {};

// `rows` and `ends` run in parallel, so both lists change together when a case is edited. In the
// mixed case d_early (3) and d_daily (7) are finished and lead, d_late (1) and d_taken (2) still
// count, and the claimed d_done (5) and d_ready (9) close the list: the sort number decides only
// within a group.
TEST_P(TaskOrder, UnclaimedBeforeClaimedThenFinishedBeforeCountingThenSort) {
  const OrderCase& c = GetParam();
  StartWith(c.states);
  OpenTasks();
  // The rows read next are those of the selected tab, so this also guards the two checks below.
  EXPECT_EQ(view->Selected(), ETaskTabType::DailyTask);
  EXPECT_EQ(Rows(), c.rows);
  EXPECT_EQ(Ends(), c.ends);
}

// Sorts: d_late 1, d_taken 2, d_early 3, d_done 5, d_daily 7, d_ready 9.
INSTANTIATE_TEST_SUITE_P(
    Tasks, TaskOrder,
    ::testing::Values(
        OrderCase{"nothing finished goes by sort",
                  {},
                  {"d_late", "d_taken", "d_early", "d_done", "d_daily", "d_ready"},
                  {"go", "go", "go", "go", "go", "go"}},
        OrderCase{"finished rows with high sorts come above counting ones",
                  {{"d_done", {1, false}}, {"d_ready", {1000, false}}},
                  {"d_done", "d_ready", "d_late", "d_taken", "d_early", "d_daily"},
                  {"get", "get", "go", "go", "go", "go"}},
        OrderCase{"the highest sort alone finished comes first",
                  {{"d_ready", {1000, false}}, {"d_late", {4, false}}},
                  {"d_ready", "d_late", "d_taken", "d_early", "d_done", "d_daily"},
                  {"get", "go", "go", "go", "go", "go"}},
        OrderCase{"a claimed row goes last even with a low sort",
                  {{"d_taken", {1, true}}, {"d_late", {5, false}}},
                  {"d_late", "d_early", "d_done", "d_daily", "d_ready", "d_taken"},
                  {"get", "go", "go", "go", "go", "done"}},
        OrderCase{"claimed, finished and counting mixed",
                  {{"d_ready", {1000, true}}, {"d_early", {2, false}}, {"d_done", {1, true}}, {"d_daily", {3, false}}},
                  {"d_early", "d_daily", "d_late", "d_taken", "d_done", "d_ready"},
                  {"get", "get", "go", "go", "done", "done"}},
        OrderCase{"everything claimed goes by sort",
                  {{"d_late", {5, true}},
                   {"d_taken", {1, true}},
                   {"d_early", {2, true}},
                   {"d_done", {1, true}},
                   {"d_daily", {3, true}},
                   {"d_ready", {1000, true}}},
                  {"d_late", "d_taken", "d_early", "d_done", "d_daily", "d_ready"},
                  {"done", "done", "done", "done", "done", "done"}}),
    CaseName<OrderCase>);

// The target of d_ready is 1000, so a count of 250 fills a quarter of the bar. The text shows the
// count as "250" but shortens the target to "1.0K".
TEST_F(TaskScreen, ARowShowsItsRewardTextAndProgress) {
  StartWith({{"d_ready", {250, false}}});
  OpenTasks();
  EXPECT_EQ(Count("showBannerAd"), 1);
  const TaskGridItem* row = Row("d_ready");
  EXPECT_EQ(row->RewardName->text(), "coins 90");
  EXPECT_EQ(row->Desc->text(), "d_ready");
  // The expected text goes through the same localized format as the screen, so the check pins the
  // two numbers and not the wording of one language.
  EXPECT_EQ(row->ProgressText->text(), LocalizeFormat("task_progress", {"250", "1.0K"}));
  EXPECT_FLOAT_EQ(row->Progress->value(), 0.25f);
  EXPECT_EQ(row->RewardIcon->sprite(), "ui_icon_cp_6");
  EXPECT_EQ(Row("d_done")->RewardIcon->sprite(), "ui_icon_hb_2");
}

// --- chains --------------------------------------------------------------------------------------

TEST_F(TaskScreen, AChainShowsItsNextLinkOnceTheLinkBeforeIsClaimed) {
  // Reads the rows afresh on each call, so it can be used before and after the claim. a_daily
  // shares the first letter but is no link of the chain, hence the exclusion.
  auto chain = [this] {
    Ids shown;
    for (TaskGridItem* item : view->Items())
      if (item->TaskId()[0] == 'a' && item->TaskId() != "a_daily") shown.push_back(item->TaskId());
    return shown;
  };
  // a2 has counted alongside a1 all along.
  StartWith({{"a1", {2, false}}, {"a2", {3, false}}});
  // The showing starts on the daily tab, so the achievements tab has to be tapped before any chain
  // row exists to look at.
  OpenTasks();
  Tap(Tab(ETaskTabType::Archivement)->Button);
  EXPECT_EQ(chain(), Ids{"a1"});
  EXPECT_EQ(End(Row("a1")), "get");

  // The claim passes through two popups, the offer and then the notice of what arrived. Each step
  // asserts the current view first, because the next line fetches that view and taps a button on
  // it.
  Tap(Row("a1")->GetBtn);
  ASSERT_EQ(Current(), "ui_getreward");
  PastHolds();
  Tap(View<GetRewardView>("ui_getreward")->SmallGetBtn);
  ASSERT_EQ(Current(), "ui_reward");
  PastHolds();
  Tap(View<RewardView>("ui_reward")->SureButton);
  ASSERT_EQ(Current(), "ui_task");
  // Every showing starts on the daily tab.
  EXPECT_EQ(view->Selected(), ETaskTabType::DailyTask);
  // The chain has to be looked up on the achievements tab again, since returning to the screen
  // reset the selection.
  Tap(Tab(ETaskTabType::Archivement)->Button);
  EXPECT_EQ(chain(), Ids{"a2"});
  // The 3 was counted while a2 was still hidden, and claiming a1 must not reset it. With a target
  // of 4 the row is one short, so it ends in "go" and not in "get".
  EXPECT_EQ(Row("a2")->ProgressText->text(), LocalizeFormat("task_progress", {"3", "4"}));
  EXPECT_EQ(End(Row("a2")), "go");
}

// --- tabs ----------------------------------------------------------------------------------------

struct TabCase {
  const char* what;
  bool audit;
  // Both vectors are indexed by the position of the tab in `kinds` in the test body, so they need
  // three entries in that same order.
  std::vector<bool> shown;  // daily, achievements, bonus
  std::vector<bool> marks;
};
void PrintTo(const TabCase& c, std::ostream* os) { *os << c.what; }

class TaskTabs : public TaskScreen, public ::testing::WithParamInterface<TabCase> {};

TEST_P(TaskTabs, TheDailyTabOnEntryTheBonusTabOutsideTheReviewBuildAndTheRedMarks) {
  const TabCase& c = GetParam();
  // Set before the screen opens, so that its tabs are laid out under the rule being tested.
  SDKManager::SetInAudit(c.audit);
  // Daily: d_done waits to be claimed. Achievements: a_daily was claimed. Bonus: b_sign waits.
  StartWith({{"d_done", {1, false}}, {"a_daily", {2, true}}, {"b_sign", {1, false}}});
  OpenTasks();
  // This order is the one `shown` and `marks` are written in. Reordering it would compare each tab
  // with another tab's expectations.
  const ETaskTabType kinds[] = {ETaskTabType::DailyTask, ETaskTabType::Archivement, ETaskTabType::Bonus};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("tab " + std::to_string(i + 1));
    TaskTab* tab = Tab(kinds[i]);
    EXPECT_EQ(Shown(tab->Button), c.shown[i]);
    EXPECT_EQ(tab->SelectedObj->ActiveSelf(), i == 0);
    // `ActiveSelf` reads the mark's own switch, not whether the player can see it. That is why the
    // review case still expects the bonus mark on while the button of that tab is hidden.
    EXPECT_EQ(tab->RedPointObj->ActiveSelf(), c.marks[i]);
  }

  // Another tab, then out and in again: the daily tab once more.
  Tap(Tab(ETaskTabType::Archivement)->Button);
  EXPECT_EQ(view->Selected(), ETaskTabType::Archivement);
  EXPECT_TRUE(Tab(ETaskTabType::Archivement)->SelectedObj->ActiveSelf());
  EXPECT_FALSE(Tab(ETaskTabType::DailyTask)->SelectedObj->ActiveSelf());
  // a1 still counts and a_daily is claimed, so a_daily comes last. a2 is absent because a1 has not
  // been claimed.
  EXPECT_EQ(Rows(), (Ids{"a1", "a_daily"}));
  Tap(view->CloseBtn);
  EXPECT_EQ(Current(), "");
  OpenTasks();
  EXPECT_EQ(view->Selected(), ETaskTabType::DailyTask);
  // d_done is the only finished daily task here, so it heads the list although its sort is 5.
  EXPECT_EQ(Rows().front(), "d_done");
}

INSTANTIATE_TEST_SUITE_P(Tasks, TaskTabs,
                         ::testing::Values(TabCase{"normal", false, {true, true, true}, {true, false, true}},
                                           // The review build offers no bonus tasks.
                                           TabCase{"review build", true, {true, true, false}, {true, false, true}}),
                         CaseName<TabCase>);

// Compares the row objects by pointer and not by id: rebuilt rows could carry the same ids and
// still lose what the old ones held. The tap on the bonus tab afterwards shows that a real change
// of tab does refill the list.
TEST_F(TaskScreen, TappingTheSelectedTabChangesNothing) {
  StartWith({});
  OpenTasks();
  const std::vector<TaskGridItem*> before = view->Items();
  Tap(Tab(ETaskTabType::DailyTask)->Button);
  EXPECT_EQ(view->Items(), before) << "the rows were made again";
  Tap(Tab(ETaskTabType::Bonus)->Button);
  EXPECT_EQ(Rows(), (Ids{"b_sign", "b_time"}));
}

// --- go buttons ----------------------------------------------------------------------------------

struct GoCase {
  const char* what;
  ETaskTabType tab;
  const char* task;
  const char* window;  // empty: back to the main page
};
void PrintTo(const GoCase& c, std::ostream* os) { *os << c.what; }

class TaskGo : public TaskScreen, public ::testing::WithParamInterface<GoCase> {};

TEST_P(TaskGo, OpensTheRowsWindowAboveTheScreenOrGoesHome) {
  const GoCase& c = GetParam();
  StartWith({});
  OpenTasks();
  // The daily tab is already selected on entry, so only a row of another tab needs a tap first.
  if (c.tab != ETaskTabType::DailyTask) Tap(Tab(c.tab)->Button);
  // Drops what opening the screen logged, so the later check for "ui not exist" concerns only the
  // tap on the go button.
  engine::Log::ClearCaptured();
  TapInList(Row(c.task)->GotoBtn);
  const std::string window = c.window;
  if (window.empty()) {
    EXPECT_EQ(Current(), "");
    EXPECT_FALSE(ui->ShowingUI()) << "nothing is left to come back to";
    return;
  }
  // Every window a row names ships: one whose layout does not load is a fault, not a screen to come.
  ASSERT_TRUE(LayoutShipped(window)) << "scenes/views/" << window << " does not load";
  EXPECT_EQ(Current(), window);
  EXPECT_FALSE(log.Contains("ui not exist", engine::LogLevel::Error));
  // Closing the opened window must uncover the task screen. Its selection falls back to the daily
  // tab even in the "clock in" case, which left from the bonus tab.
  ui->CloseUI();
  EXPECT_EQ(Current(), "ui_task") << "the task screen waited beneath";
  EXPECT_EQ(view->Selected(), ETaskTabType::DailyTask);
}

// Each case relies on the window its row names in the task table. d_late names none, which makes
// it the case that closes everything.
INSTANTIATE_TEST_SUITE_P(
    Tasks, TaskGo,
    ::testing::Values(GoCase{"no window goes home", ETaskTabType::DailyTask, "d_late", ""},
                      GoCase{"charge", ETaskTabType::DailyTask, "d_ready", "ui_charge"},
                      GoCase{"double profit", ETaskTabType::DailyTask, "d_early", "ui_doubleprofit"},
                      GoCase{"sign in", ETaskTabType::DailyTask, "d_done", "ui_sign"},
                      GoCase{"roulette", ETaskTabType::DailyTask, "d_taken", "ui_roulette"},
                      GoCase{"clock in", ETaskTabType::Bonus, "b_sign", "ui_clock"}),
    CaseName<GoCase>);

// --- taking a reward -----------------------------------------------------------------------------

struct TakeCase {
  const char* what;
  bool audit;
  const char* press;  // "small", "ad" or "get"
  // The balance that must grow by `amount`. The test also requires the other balance to stay as it
  // was, so a payment in the wrong currency fails.
  ERewardType kind;   // what arrives
  int amount;
};
void PrintTo(const TakeCase& c, std::ostream* os) { *os << c.what; }

class TaskTake : public TaskScreen, public ::testing::WithParamInterface<TakeCase> {};

TEST_P(TaskTake, TheOfferFollowsTheAdvertRuleAndTheTakeIsCountedMarkedAndSaved) {
  const TakeCase& c = GetParam();
  SDKManager::SetInAudit(c.audit);
  StartWith({{"d_done", {1, false}}});
  OpenTasks();
  Tap(Row("d_done")->GetBtn);
  ASSERT_EQ(Current(), "ui_getreward");
  auto* offer = View<GetRewardView>("ui_getreward");
  PastHolds();
  // The advert is offered outside the review build, with the small plain take beside it.
  EXPECT_EQ(Shown(offer->AdGetBtn), !c.audit);
  EXPECT_EQ(Shown(offer->SmallGetBtn), !c.audit);
  EXPECT_EQ(Shown(offer->GetBtn), c.audit);
  // The offer shows the plain amount in every case. Even when the advert is then watched and 100
  // arrives, the popup has said "+50".
  EXPECT_EQ(offer->RewardNum->text(), "+50");

  // Taken before the press, so the checks below measure what the take itself paid, whatever the
  // record started with.
  const int64_t money = Player().Money, gold = Player().Gold;
  const std::string press = c.press;
  // Any word other than "ad" or "small" falls through to the single button, the one shown in the
  // review build.
  TapAndAnswer(press == "ad" ? offer->AdGetBtn : press == "small" ? offer->SmallGetBtn : offer->GetBtn);
  ASSERT_EQ(Current(), "ui_reward");
  EXPECT_EQ(Player().Money - money, c.kind == ERewardType::Money ? c.amount : 0);
  EXPECT_EQ(Player().Gold - gold, c.kind == ERewardType::Gold ? c.amount : 0);
  // The entry is already marked while the reward notice is still open, so the claim does not
  // depend on the player confirming it.
  EXPECT_TRUE(Entry("d_done").Rewarded);
  // A daily task taken counts toward the daily-task kind, in every tab.
  EXPECT_EQ(Entry("d_daily").Count, 1);
  EXPECT_EQ(Entry("a_daily").Count, 1);
  // The save gets one frame to happen. Loading then reads the stored record back, so the checks
  // after it prove what was saved and not what was in memory.
  Frames(1);
  data->LoadPlayerData();
  EXPECT_TRUE(Entry("d_done").Rewarded) << "not saved";
  EXPECT_EQ(Entry("a_daily").Count, 1);

  PastHolds();
  Tap(View<RewardView>("ui_reward")->SureButton);
  ASSERT_EQ(Current(), "ui_task");
  EXPECT_EQ(Rows().back(), "d_done");
  EXPECT_EQ(End(Row("d_done")), "done");
  // d_done was the one row waiting. The take moved d_daily to 1, which does not finish it, so
  // nothing on this tab is left to mark.
  EXPECT_FALSE(Tab(ETaskTabType::DailyTask)->RedPointObj->ActiveSelf());
}

INSTANTIATE_TEST_SUITE_P(Tasks, TaskTake,
                         ::testing::Values(TakeCase{"small button", false, "small", ERewardType::Money, 50},
                                           TakeCase{"video doubles", false, "ad", ERewardType::Money, 100},
                                           // The review build pays coins, with no advert to offer.
                                           TakeCase{"review build", true, "get", ERewardType::Gold, 50}),
                         CaseName<TakeCase>);

// Opening the offer must change nothing by itself. After the close the money, the claimed flag and
// the daily-task count are as before, and the row can still be claimed.
TEST_F(TaskScreen, ClosingTheOfferTakesNothing) {
  StartWith({{"d_done", {1, false}}});
  OpenTasks();
  Tap(Row("d_done")->GetBtn);
  PastHolds();
  const int64_t money = Player().Money;
  Tap(View<GetRewardView>("ui_getreward")->CloseBtn);
  EXPECT_EQ(Current(), "ui_task");
  EXPECT_EQ(Player().Money, money);
  EXPECT_FALSE(Entry("d_done").Rewarded);
  EXPECT_EQ(End(Row("d_done")), "get");
  EXPECT_EQ(Entry("d_daily").Count, 0);
}

// b_time is finished and its row ends in "get", but the tap leaves the task screen on top and the
// entry unclaimed, so the reward is neither lost nor marked as taken.
TEST_F(TaskScreen, ARewardThatIsNeitherCashNorCoinsOpensNothing) {
  StartWith({{"b_time", {1, false}}});
  OpenTasks();
  Tap(Tab(ETaskTabType::Bonus)->Button);
  Tap(Row("b_time")->GetBtn);
  EXPECT_EQ(Current(), "ui_task");
  EXPECT_FALSE(Entry("b_time").Rewarded);
  EXPECT_EQ(End(Row("b_time")), "get");
}
