// The seven-day goals screen on the real main scene: opened from the main page's button on every
// day of the event, read as the player reads the calendar, the countdown, the score bar and the
// goal rows, and played through the rows' buttons.
#include <functional>
#include <string>

#include "core/util/utils.h"
#include "features/sevenday/seven_goal_data.h"
#include "engine/scroll_view.h"
#include "ui/main_page_fixture.h"
#include "ui/popups/get_reward_view.h"
#include "ui/popups/reward_view.h"
#include "ui/sevenday/seven_day_item.h"
#include "ui/sevenday/seven_goal_item.h"
#include "ui/sevenday/seven_goal_view.h"

namespace {

// Drives the seven-day goals screen from the player's side: a small goal table is installed, a
// player record is started on the fixture's day, the clock is optionally moved, and the screen is
// opened through its button on the main page. SevenScreen keeps the opened view in one pointer,
// which its helpers read to turn the day markers into seven-letter strings and to find goal rows
// by kind. The parameterized suites derive from it and run one body over a table of cases, while
// plain tests follow longer flows such as watching adverts or collecting a reward. Expected values
// rest on the goal table and on the score threshold of 30, so a change to either shifts numbers in
// several suites.
template <class P>
std::string CaseName(const ::testing::TestParamInfo<P>& info) {
  return info.param.name;
}

// Plain int copies of the goal kinds, so that case tables can hold them and rows can be compared
// by Content().type. The goal table below writes the same kinds as its "type" numbers.
constexpr int kAd = SevenGoalType::Ad;
constexpr int kLevel = SevenGoalType::MaxLevel;
constexpr int kCustomer = SevenGoalType::Customer;
constexpr int kCharge = SevenGoalType::Charge;
constexpr int kSign = SevenGoalType::Sign;

// Every kind on day 1; a few goals later in the week. The record starts on 2026-05-04 (the
// fixture's clock) with level 1 counted for every level goal.
constexpr const char* kGoals = R"([
  {"day":1,"type":1,"desc":"观看x次视频","icon":"ui_icon_seven_ad","maxProgress":2,"score":10,"rewardType":1,"rewardName":"红包x300","count":300},
  {"day":1,"type":2,"desc":"等级达到x级","icon":"ui_icon_seven_level","maxProgress":3,"score":20,"rewardType":2,"rewardName":"金币x1000","count":1000},
  {"day":1,"type":3,"desc":"服务x位顾客","icon":"ui_icon_seven_customer","maxProgress":5,"score":5,"rewardType":2,"rewardName":"金币x100","count":100},
  {"day":1,"type":4,"desc":"领取x次收益","icon":"ui_icon_seven_charge","maxProgress":1,"score":5,"rewardType":2,"rewardName":"金币x100","count":100},
  {"day":1,"type":5,"desc":"签到x天","icon":"ui_icon_seven_sign","maxProgress":1,"score":10,"rewardType":2,"rewardName":"金币x500","count":500},
  {"day":2,"type":1,"desc":"观看x次视频","icon":"ui_icon_seven_ad","maxProgress":1,"score":10,"rewardType":2,"rewardName":"金币x100","count":100},
  {"day":2,"type":2,"desc":"等级达到x级","icon":"ui_icon_seven_level","maxProgress":2,"score":10,"rewardType":2,"rewardName":"金币x100","count":100},
  {"day":3,"type":5,"desc":"签到x天","icon":"ui_icon_seven_sign","maxProgress":1,"score":10,"rewardType":2,"rewardName":"金币x100","count":100},
  {"day":5,"type":2,"desc":"等级达到x级","icon":"ui_icon_seven_level","maxProgress":4,"score":10,"rewardType":2,"rewardName":"金币x100","count":100},
  {"day":7,"type":1,"desc":"观看x次视频","icon":"ui_icon_seven_ad","maxProgress":1,"score":10,"rewardType":2,"rewardName":"金币x100","count":100}
])";
// One entry with maxProgress 30: this is the threshold the score bar and its text are measured
// against, as in 15 of 30 giving half a bar.
constexpr const char* kDrawItems = R"([{"id":1,"maxProgress":30,"amount":1.0,"actualAmount":1.0}])";

// The view pointer is null until Open() has run, and the marker, strip and row helpers dereference
// it unchecked, so a test calls Show() before using them.
class SevenScreen : public MainPageFixture {
 protected:
  void SetUp() override {
    MainPageFixture::SetUp();
    // The tables go in after the base set-up and before a test calls Show(), so the game starts
    // with these goals in place. Goal counts, targets and scores expected further down come from
    // them.
    SetTable("SevenGoal", kGoals);
    SetTable("SevenGoalWithDrawItem", kDrawItems);
  }

  // The record is made on the fixture's day; `now` is the moment the player opens the screen.
  void Show(const std::function<void(PlayerData&)>& arrange = nullptr, const char* now = nullptr) {
    // Order matters here. Starting first ties the record to the fixture's day, and moving the
    // clock afterwards makes the screen open later in that same week. With the clock moved first,
    // the record would begin at the case's own moment and later days could not be reached this
    // way.
    Start(arrange);
    if (now != nullptr) SetNow(now);
    Open();
  }
  // Goes through the real button instead of creating the view directly, then checks both that the
  // view exists and that it is the one on top, so a failed opening is reported here and not at
  // some later use of the pointer.
  void Open() {
    Tap(page->SevenGoalBtn);
    Frames(1);
    view = View<SevenGoalView>("ui_sevengoal");
    Require(view != nullptr && Current() == "ui_sevengoal", "the seven-day button does not open the screen");
  }

  // One letter a marker: X for the day shown, . for the others.
  std::string Selected() const {
    std::string row;
    for (const DayItem* day : view->Days()) row += day->Selected() ? 'X' : '.';
    return row;
  }
  // Same layout as Selected(), with R for a day whose red point is shown: "RR..R.." means days 1,
  // 2 and 5.
  std::string RedPoints() const {
    std::string row;
    for (const DayItem* day : view->Days()) row += day->RedPointShown() ? 'R' : '.';
    return row;
  }
  // The strip's place at its left end, where a fresh layout puts it.
  float StripStart() const {
    // Positions are measured between centres, so the left edges line up when the strip's centre
    // sits half the width difference to the right of the window's centre. A strip 900 wide in a
    // window 600 wide would start at x = 150.
    return (view->DayStrip->Size().x - view->DayStrip->Parent()->Size().x) / 2.0f;
  }
  // Looks the row up afresh among the rows now shown, so it finds goals of the shown day only.
  // ADD_FAILURE marks the test as failed but lets it run on, which means a null can reach the
  // caller.
  SevenGoalItem* Row(int type) const {
    for (SevenGoalItem* item : view->Items())
      if (item->Content().type == type) return item;
    ADD_FAILURE() << "no row of kind " << type;
    return nullptr;
  }
  // GetByDayType takes the kind first and the day second, the reverse of this helper. Both are
  // ints, so a swapped pair still compiles and simply asks for another goal.
  SevenGoalItemData& Goal(int day, int type) { return *Must(Player().SevenGoalDatas.GetByDayType(type, day)); }

  SevenGoalView* view = nullptr;
};

// --- the calendar ---------------------------------------------------------------------------------

struct CalendarCase {
  // Becomes part of the generated test name, so it has to be unique within its suite and made of
  // letters, digits and underscores only.
  const char* name;
  const char* now;
  int day;               // the day shown
  const char* selected;  // the markers
  bool shifted;          // the strip starts 270 units to the left
  // Number of goals the table holds for that day: 5 on day 1, 2 on day 2, none on day 4, 1 on day
  // 5 and 1 on day 7.
  int rows;
};

class SevenCalendar : public SevenScreen, public ::testing::WithParamInterface<CalendarCase> {};

TEST_P(SevenCalendar, OpensOnTodaysDayWithItsGoals) {
  const CalendarCase c = GetParam();
  Show(nullptr, c.now);
  ASSERT_EQ(view->Days().size(), 7u);
  for (const DayItem* day : view->Days()) {
    // Adds the day number to failures inside the loop, which would otherwise look alike for all
    // seven markers.
    SCOPED_TRACE(day->Day());
    EXPECT_EQ(day->DayText->text(), LocalizeFormat("day", {day->Day()}));
    EXPECT_EQ(day->SelectDayText->text(), day->DayText->text());
  }
  EXPECT_EQ(view->ShownDay(), c.day);
  EXPECT_EQ(Selected(), c.selected);
  // The strip is centred on its own start value, so only the offset is fixed here: 0 for the cases
  // up to day 4 and 270 to the left for days 5 and 7.
  EXPECT_FLOAT_EQ(view->DayStrip->LocalPosition().x, StripStart() - (c.shifted ? 270.0f : 0.0f));
  // The count is checked separately because the loop below passes without testing anything when a
  // day has no rows.
  EXPECT_EQ(static_cast<int>(view->Items().size()), c.rows);
  for (const SevenGoalItem* item : view->Items()) EXPECT_EQ(item->Content().day, c.day);
}

// The cases sit on both sides of each boundary. Day numbers behave like whole days since day 1's
// midnight, cut towards zero, plus one: 12 hours early gives 0 + 1 = day 1, while exactly 24 hours
// early gives -1 + 1 = day 0.
INSTANTIATE_TEST_SUITE_P(
    Days, SevenCalendar,
    ::testing::Values(CalendarCase{"day_one", "2026-05-04 10:00:00", 1, "X......", false, 5},
                      CalendarCase{"last_second_of_day_one", "2026-05-04 23:59:59", 1, "X......", false, 5},
                      CalendarCase{"day_two_at_midnight", "2026-05-05 00:00:00", 2, ".X.....", false, 2},
                      CalendarCase{"day_four_has_no_goals", "2026-05-07 12:00:00", 4, "...X...", false, 0},
                      CalendarCase{"day_five_scrolls_to_the_later_days", "2026-05-08 00:00:00", 5, "....X..", true, 1},
                      CalendarCase{"last_second_of_day_seven", "2026-05-10 23:59:59", 7, "......X", true, 1},
                      // A clock set back less than a whole day before day 1's midnight is still day 1.
                      CalendarCase{"clock_back_half_a_day", "2026-05-03 12:00:00", 1, "X......", false, 5},
                      // A whole day or more: day 0, no rows, no marker picked out.
                      CalendarCase{"clock_back_a_whole_day", "2026-05-03 00:00:00", 0, ".......", false, 0}),
    CaseName<CalendarCase>);

struct DayTapCase {
  const char* name;
  bool audit;
  const char* now;
  // Counted from 1 like the goal table's days, so the body subtracts 1 to index Days().
  int tapped;
  int shown;          // the day shown afterwards
  // An empty string stands for no toast at all; the body then compares with an empty text and does
  // not look up a key.
  const char* toast;  // key, or empty
};

class SevenDayTap : public SevenScreen, public ::testing::WithParamInterface<DayTapCase> {};

TEST_P(SevenDayTap, AFutureDayOpensOnlyInTheReviewBuild) {
  const DayTapCase c = GetParam();
  // Set before Show(), so the game starts and the screen opens with the chosen build already in
  // force.
  SDKManager::SetInAudit(c.audit);
  Show(nullptr, c.now);
  // The later days lie beyond the strip's window until the player drags it along.
  Must(view->DayStrip->Parent()->GetComponent<engine::ScrollView>())->SetNormalizedPosition({c.tapped >= 5 ? 1.0f : 0.0f, 0});
  Tap(view->Days()[static_cast<size_t>(c.tapped - 1)]->Button);
  EXPECT_EQ(view->ShownDay(), c.shown);
  EXPECT_EQ(Toast(), *c.toast ? Localize(c.toast) : std::string());
  // A refused tap must leave the old marker lit, so this looks at the day shown afterwards and not
  // at the one tapped. For day 7 tapped on day 1 outside audit, that is still the first marker.
  EXPECT_EQ(view->Days()[static_cast<size_t>(c.shown - 1)]->Selected(), true);
  for (const SevenGoalItem* item : view->Items()) EXPECT_EQ(item->Content().day, c.shown);
}

// Refusal depends on the day being ahead of today, not on it being a different day: on day 3,
// tapping day 1 opens it silently, while on day 1 both day 2 and day 7 give the toast. In audit
// the same two taps succeed.
INSTANTIATE_TEST_SUITE_P(
    Taps, SevenDayTap,
    ::testing::Values(DayTapCase{"tomorrow", false, "2026-05-04 10:00:00", 2, 1, "qrmb_3"},
                      DayTapCase{"day_seven_on_day_one", false, "2026-05-04 10:00:00", 7, 1, "qrmb_3"},
                      DayTapCase{"an_earlier_day", false, "2026-05-06 10:00:00", 1, 1, ""},
                      DayTapCase{"today_again", false, "2026-05-06 10:00:00", 3, 3, ""},
                      DayTapCase{"tomorrow_in_review", true, "2026-05-04 10:00:00", 2, 2, ""},
                      DayTapCase{"day_seven_in_review", true, "2026-05-04 10:00:00", 7, 7, ""}),
    CaseName<DayTapCase>);

struct RedPointCase {
  const char* name;
  // Changes the record before the screen opens; null leaves a new player's record as it is.
  std::function<void(PlayerData&)> arrange;
  const char* points;
};

class SevenRedPoints : public SevenScreen, public ::testing::WithParamInterface<RedPointCase> {};

TEST_P(SevenRedPoints, MarkTheDaysWithAGoalToClaim) {
  Show(GetParam().arrange);
  EXPECT_EQ(RedPoints(), GetParam().points);
}

// Level and sign-in progress counts for goals of all days at once. From level 1, three more make
// 4, which meets the targets 3, 2 and 4 of days 1, 2 and 5. One sign-in meets the target of 1 on
// days 1 and 3.
INSTANTIATE_TEST_SUITE_P(
    Records, SevenRedPoints,
    ::testing::Values(RedPointCase{"new_player", nullptr, "......."},
                      // Level 4 on day 1 reaches the level goals of days 1, 2 and 5, future days
                      // included.
                      RedPointCase{"three_levels_gained",
                                   [](PlayerData& p) { p.SevenGoalDatas.AddTaskProgress(kLevel, 3); }, "RR..R.."},
                      RedPointCase{"a_claimed_goal_has_none",
                                   [](PlayerData& p) {
                                     // One level gained makes 2, which reaches day 2's target but
                                     // not day 1's 3. Claiming day 2's goal therefore has to clear
                                     // the only red point.
                                     p.SevenGoalDatas.AddTaskProgress(kLevel, 1);
                                     p.SevenGoalDatas.GetByDayType(kLevel, 2)->Status = SevenGoalStatus::Claimed;
                                   },
                                   "......."},
                      RedPointCase{"a_sign_in", [](PlayerData& p) { p.SevenGoalDatas.AddTaskProgress(kSign, 1); },
                                   "R.R...."}),
    CaseName<RedPointCase>);

// --- the review layout ------------------------------------------------------------------------------

struct LayoutCase {
  const char* name;
  bool audit;
  // Local x and y of the three blocks; the body drops z through XY() before comparing.
  engine::Vec2 middle, bg, bottom;
  float bgHeight, bottomHeight;
};

class SevenLayout : public SevenScreen, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(SevenLayout, TheReviewBuildMovesTheBlocksAndOffersNoWithdrawal) {
  const LayoutCase c = GetParam();
  SDKManager::SetInAudit(c.audit);
  Show();
  EXPECT_EQ(view->MiddleBlock->LocalPosition().XY(), c.middle);
  EXPECT_EQ(view->AuditBg->LocalPosition().XY(), c.bg);
  EXPECT_EQ(view->AuditBg->Size().y, c.bgHeight);
  EXPECT_EQ(view->BottomBlock->LocalPosition().XY(), c.bottom);
  EXPECT_EQ(view->BottomBlock->Size().y, c.bottomHeight);
  EXPECT_EQ(view->AuditBg->Size().x, 640.0f);  // widths unchanged
  EXPECT_EQ(view->BottomBlock->Size().x, 620.0f);
  // The withdrawal block and the audit tip exclude each other. Checking the hierarchy also catches
  // a block hidden through one of its parents.
  EXPECT_EQ(view->DrawBlock->ActiveInHierarchy(), !c.audit);
  EXPECT_EQ(view->AuditTip->ActiveInHierarchy(), c.audit);
  // The list fills its window from the top whatever its height.
  ASSERT_FALSE(view->Items().empty());
  const engine::Node* first = view->Items().front()->node();
  // With the origin at the content's centre, the top edge is at half its height. The first row's
  // top edge plus one spacing must land exactly there, which fails if the rows stay placed for the
  // other build's height.
  EXPECT_FLOAT_EQ(first->LocalPosition().y + first->Size().y / 2 + view->Spacing.y, view->Content->Size().y / 2);
  // Five rows or fewer may need less room than the window, so the content must not shrink below
  // the block's height.
  EXPECT_GE(view->Content->Size().y, c.bottomHeight);
}

// Outside review the scene's own places stay.
INSTANTIATE_TEST_SUITE_P(Builds, SevenLayout,
                         ::testing::Values(LayoutCase{"live", false, {0, 153}, {0, -107}, {0, 236}, 770, 745},
                                           LayoutCase{"review", true, {0, 178}, {0, -92}, {0, 241}, 793, 766}),
                         CaseName<LayoutCase>);

// --- the countdown and the score bar ----------------------------------------------------------------

struct CountDownCase {
  const char* name;
  const char* now;
  // Added on top of the frames that opening the screen already runs.
  float step;        // seconds of game time after opening
  const char* text;  // the label then
};

class SevenCountDown : public SevenScreen, public ::testing::WithParamInterface<CountDownCase> {};

TEST_P(SevenCountDown, CountsDownToMidnightAfterDaySeven) {
  const CountDownCase c = GetParam();
  Show(nullptr, c.now);
  // Long waits use one-second frames to keep the hour case at 3600 frames. Short ones use quarter
  // seconds, which binary floats hold exactly, so 1.25 divides into exactly 5 frames and the cast
  // cuts nothing off.
  const float dt = c.step > 10 ? 1.0f : 0.25f;
  Frames(static_cast<int>(c.step / dt), dt);
  EXPECT_EQ(view->CountDownText->text(), c.text);
}

// The target is midnight after day 7, so 10:00 on day 1 leaves 6 days 14 hours. The label rounds
// to whole seconds before splitting: 90001 s less 1.25 s is 89999.75, rounds to 90000 and still
// reads as 25 hours, but 2 s less gives 89999 and the text changes to 0 days 24 hours.
INSTANTIATE_TEST_SUITE_P(
    Moments, SevenCountDown,
    ::testing::Values(CountDownCase{"day_one", "2026-05-04 10:00:00", 0, "6天14小时"},
                      CountDownCase{"an_hour_later", "2026-05-04 10:00:00", 3600, "6天13小时"},
                      // Below 25 hours the days drop out and the hours count on.
                      CountDownCase{"one_second_above_25_hours", "2026-05-09 22:59:59", 0, "1天1小时"},
                      CountDownCase{"rounded_to_the_second", "2026-05-09 22:59:59", 1.25f, "1天1小时"},
                      CountDownCase{"below_25_hours", "2026-05-09 22:59:59", 2, "0天24小时"},
                      CountDownCase{"last_second", "2026-05-10 23:59:59", 0, "0天0小时"},
                      // At 0 the label keeps its last text.
                      CountDownCase{"past_the_end", "2026-05-10 23:59:59", 3, "0天0小时"}),
    CaseName<CountDownCase>);

// Opens with one second left and runs past it. The last frame may take the value slightly below
// zero, hence the LE. The exact comparison afterwards is deliberate: once stopped, nothing more
// may be subtracted.
TEST_F(SevenScreen, TheCountdownStopsAtZero) {
  Show(nullptr, "2026-05-10 23:59:59");
  Seconds(3.0f);
  EXPECT_LE(view->CountDown(), 0.0f);
  const float stopped = view->CountDown();
  Seconds(1.0f);
  EXPECT_EQ(view->CountDown(), stopped);
}

// The cases are bare pairs without a name field, so the suite keeps GoogleTest's default names,
// which are the case indexes.
class SevenScoreBar : public SevenScreen, public ::testing::WithParamInterface<std::pair<int, float>> {};

TEST_P(SevenScoreBar, ShowsTheScoreAgainstTheThreshold) {
  const auto [score, bar] = GetParam();
  // The init-capture is needed because C++17 does not let a lambda capture a structured binding
  // directly.
  Show([score = score](PlayerData& p) { p.SevenGoalDatas.CurrentProgress = score; });
  EXPECT_FLOAT_EQ(view->ScoreBar->value(), bar);
  // The text shows the raw score while the bar is capped: a score of 45 reads as 45 against 30
  // with the bar at 1.0.
  EXPECT_EQ(view->ScoreText->text(), LocalizeFormat("qrmb_1", {score, 30}));
}

INSTANTIATE_TEST_SUITE_P(Scores, SevenScoreBar,
                         ::testing::Values(std::pair{0, 0.0f}, std::pair{15, 0.5f}, std::pair{30, 1.0f},
                                           std::pair{45, 1.0f}));

// --- the goal rows ----------------------------------------------------------------------------------

struct RowCase {
  const char* name;
  int type;
  int progress;
  // 0 is in progress, 1 claimable and 2 claimed; these select the go button, the get button and
  // the claimed mark respectively.
  int status;
  bool go, get, got;
  const char* goSprite;
};

class SevenRow : public SevenScreen, public ::testing::WithParamInterface<RowCase> {};

TEST_P(SevenRow, ShowsOneEndForItsStatus) {
  const RowCase c = GetParam();
  // Writes progress and status straight into the record without AddTaskProgress, so a case can
  // combine them freely, such as progress 9 on a target of 3.
  Show([&](PlayerData& p) {
    SevenGoalItemData& goal = *p.SevenGoalDatas.GetByDayType(c.type, 1);
    goal.CurrentProgress = c.progress;
    goal.Status = c.status;
  });
  SevenGoalItem* row = Row(c.type);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(Shown(row->GoBtn), c.go);
  EXPECT_EQ(Shown(row->GetBtn), c.get);
  EXPECT_EQ(row->GotObj->ActiveInHierarchy(), c.got);
  // The picture depends on the goal's kind and not its status, so it is checked even in cases
  // where the button is hidden.
  EXPECT_EQ(row->GoBtn->node()->GetComponent<engine::Image>()->sprite(), c.goSprite);
  // The advert picture carries its own word.
  EXPECT_EQ(row->GoText->node()->ActiveSelf(), c.type != kAd);
  // The table lookup takes the day first and the kind second, unlike GetByDayType on the record.
  const SevenGoalConfig& config = *Must(Must(TableManager::GetTable<SevenGoalTbl>())->GetSevenGoalItemByDayType(1, c.type));
  // Progress past the target must not overfill the bar: the claimed advert case has 5 of 2, which
  // is cut to 2 and gives 1.0, while 1 of 2 gives 0.5.
  const int shown = std::min(c.progress, config.maxProgress);
  EXPECT_FLOAT_EQ(row->Progress->value(), static_cast<float>(shown) / static_cast<float>(config.maxProgress));
  EXPECT_EQ(row->GoalText->text(), "进度+" + std::to_string(config.score));
  EXPECT_EQ(row->RewardText->text(), LocalizeFormat("qrmb_9", {config.count}));
  EXPECT_EQ(row->RewardIcon->sprite(),
            Localize(config.rewardType == 1 ? "reward_icon_money_small" : "reward_icon_gold_small"));
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, SevenRow,
    ::testing::Values(RowCase{"advert_in_progress", kAd, 1, 0, true, false, false, "ui_btn_gk"},
                      RowCase{"advert_reached", kAd, 2, 1, false, true, false, "ui_btn_gk"},
                      RowCase{"advert_claimed", kAd, 5, 2, false, false, true, "ui_btn_gk"},
                      RowCase{"level_in_progress", kLevel, 1, 0, true, false, false, "ui_btn_guide_green"},
                      RowCase{"level_reached_past_its_target", kLevel, 9, 1, false, true, false, "ui_btn_guide_green"},
                      RowCase{"customers_claimed", kCustomer, 5, 2, false, false, true, "ui_btn_guide_green"}),
    CaseName<RowCase>);

// Both goals reach their targets, then the customer goal is marked claimed. That leaves one
// claimable row for the top, one claimed row for the bottom and the other three in progress
// between them.
TEST_F(SevenScreen, RowsListClaimableGoalsFirstThenTheOnesInProgressThenTheClaimed) {
  Show([](PlayerData& p) {
    p.SevenGoalDatas.AddTaskProgress(kSign, 1);     // claimable
    p.SevenGoalDatas.AddTaskProgress(kCustomer, 5);  // claimable
    p.SevenGoalDatas.GetByDayType(kCustomer, 1)->Status = SevenGoalStatus::Claimed;
  });
  // Equal sort values are allowed, since several rows can share a status; is_sorted rejects only a
  // decrease.
  std::vector<int> order;
  for (const SevenGoalItem* item : view->Items()) order.push_back(item->Content().sort);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_EQ(view->Items().front()->Content().type, kSign);
  EXPECT_EQ(view->Items().back()->Content().type, kCustomer);
  // In screen order, top to bottom.
  for (size_t i = 1; i < view->Items().size(); ++i)
    EXPECT_LT(view->Items()[i]->node()->LocalPosition().y, view->Items()[i - 1]->node()->LocalPosition().y);
}

// The advert goal pays red-packet money in the table (rewardType 1), which makes it the row where
// audit differs most: the table's reward name replaces the formatted count, and the icon becomes
// the coin one.
TEST_F(SevenScreen, TheReviewBuildShowsRewardNamesAndCoinsWithoutScores) {
  SDKManager::SetInAudit(true);
  Show();
  SevenGoalItem* row = Row(kAd);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->RewardText->text(), "红包x300");
  EXPECT_EQ(row->RewardIcon->sprite(), Localize("reward_icon_gold_small"));
  EXPECT_FALSE(row->GoalText->node()->ActiveSelf());
}

struct GoCase {
  const char* name;
  int type;
  // Customers are served in the restaurant itself, so for that kind no view may remain on top and
  // the name is empty.
  const char* opened;  // the view on top afterwards; empty: the restaurant
};

class SevenGo : public SevenScreen, public ::testing::WithParamInterface<GoCase> {};

TEST_P(SevenGo, TheGoButtonLeadsToWhereTheGoalCounts) {
  const GoCase c = GetParam();
  Show();
  Tap(Row(c.type)->GoBtn);
  // Gives the switch of views time to finish before the stack is read.
  Frames(2);
  EXPECT_EQ(Current(), c.opened);
  EXPECT_EQ(Count("playVideoAd"), c.type == kAd ? 1 : 0);
  // Nothing of the seven-day screen stays on the stack under a view it sent the player to.
  for (const UICache& entry : ui->ShowingStack()) EXPECT_NE(entry.UIName(), "ui_sevengoal");
}

INSTANTIATE_TEST_SUITE_P(Kinds, SevenGo,
                         ::testing::Values(GoCase{"level", kLevel, "ui_levelupreward"},
                                           GoCase{"charge", kCharge, "ui_charge"},
                                           GoCase{"sign", kSign, "ui_sign"},
                                           GoCase{"customers", kCustomer, ""}),
                         CaseName<GoCase>);

// Two adverts are watched to see both sides of the target of 2: after the first the go button is
// still used and no day is marked, after the second the get button replaces it and day 1 lights
// up. Unlike level progress, an advert counts only for today's goal.
TEST_F(SevenScreen, AnAdvertWatchedFromItsRowCountsForTodayAndLightsTheDay) {
  Show();
  TapAndAnswer(Row(kAd)->GoBtn);
  EXPECT_EQ(Count("playVideoAd"), 1);
  EXPECT_EQ(Current(), "ui_sevengoal");
  EXPECT_EQ(Goal(1, kAd).CurrentProgress, 1);
  EXPECT_EQ(Goal(2, kAd).CurrentProgress, 0);  // tomorrow's advert goal waits for tomorrow
  EXPECT_EQ(Row(kAd)->ProgressText->text(), "观看2次视频(1/2)");
  EXPECT_EQ(RedPoints(), ".......");

  TapAndAnswer(Row(kAd)->GoBtn);
  // Fetched again after the second advert, so the checks read the row the list holds now.
  SevenGoalItem* row = Row(kAd);
  EXPECT_EQ(row->ProgressText->text(), "观看2次视频(2/2)");
  EXPECT_TRUE(Shown(row->GetBtn));
  EXPECT_FALSE(Shown(row->GoBtn));
  EXPECT_EQ(RedPoints(), "R......");
  // Reloads the stored record, so the next check proves that the reached goal was saved and not
  // only changed in memory.
  data->LoadPlayerData();
  EXPECT_EQ(Goal(1, kAd).Status, SevenGoalStatus::Claimable);
}

TEST_F(SevenScreen, AnAdvertNotWatchedCountsNothing) {
  // Makes the host answer the advert as abandoned, so the tap goes through the same path as a
  // watched one and only the outcome differs.
  adverts.adverts = HostAdverts::Abandon;
  Show();
  TapAndAnswer(Row(kAd)->GoBtn);
  EXPECT_EQ(Goal(1, kAd).CurrentProgress, 0);
  EXPECT_EQ(Row(kAd)->ProgressText->text(), "观看2次视频(0/2)");
}

TEST_F(SevenScreen, TheGetButtonPaysThroughTheRewardPopupAndAddsTheScoreOnce) {
  // Level 1 plus 2 makes 3, exactly day 1's target. It also passes day 2's target of 2, which is
  // why a red point remains on day 2 at the end.
  Show([](PlayerData& p) { p.SevenGoalDatas.AddTaskProgress(kLevel, 2); });
  // Taken before the claim so that the payment is checked as a difference, independent of the gold
  // a new player starts with.
  const int64_t gold = Player().Gold;
  Tap(Row(kLevel)->GetBtn);
  Frames(1);
  ASSERT_EQ(Current(), "ui_getreward");
  auto* offer = View<GetRewardView>("ui_getreward");
  // This reward is offered without a video, so the plain get button is the one to press.
  EXPECT_FALSE(Shown(offer->AdGetBtn));
  Seconds(3.0f);  // past the feed advert's hold
  TapAndAnswer(offer->GetBtn);
  ASSERT_EQ(Current(), "ui_reward");
  Seconds(3.0f);
  Tap(View<RewardView>("ui_reward")->SureButton);
  Frames(2);
  ASSERT_EQ(Current(), "ui_sevengoal");
  EXPECT_EQ(Player().Gold - gold, 1000);
  // The level goal's own score from the table, starting from 0. The same 20 is expected again
  // after the reload, which shows it was stored and added a single time.
  EXPECT_EQ(Player().SevenGoalDatas.CurrentProgress, 20);
  EXPECT_EQ(Goal(1, kLevel).Status, SevenGoalStatus::Claimed);
  EXPECT_TRUE(Row(kLevel)->GotObj->ActiveInHierarchy());
  EXPECT_EQ(view->ScoreText->text(), LocalizeFormat("qrmb_1", {20, 30}));
  EXPECT_EQ(RedPoints(), ".R.....");  // day 2's level goal is reached too
  data->LoadPlayerData();
  EXPECT_EQ(Player().SevenGoalDatas.CurrentProgress, 20);
}

// An empty name from Current() means no view is left above the main page.
TEST_F(SevenScreen, TheCloseButtonReturnsToThePage) {
  Show();
  Tap(view->CloseBtn);
  EXPECT_EQ(Current(), "");
}

}  // namespace
