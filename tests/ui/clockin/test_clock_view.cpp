// The clock-in screen on the real main scene: opened from the main page's button, read as a
// player reads today's adverts and the milestones, and a milestone taken through the reward popup.
#include <functional>
#include <string>
#include <vector>

#include "features/clockin/clock_data.h"
#include "ui/main_page_fixture.h"
#include "ui/clockin/clock_item.h"
#include "ui/clockin/clock_view.h"
#include "ui/popups/get_reward_view.h"
#include "ui/popups/reward_view.h"

namespace {

template <class P>
std::string CaseName(const ::testing::TestParamInfo<P>& info) {
  return info.param.name;
}

// Milestones of 1, 3, 7, 15 and 30 days. As an advert schedule they are segments: clock-in n
// (from 0) needs 2 for n = 0 and 1, then 4, 5, 5 for n = 2, 3, 4, then 7 ...
constexpr const char* kClock = R"([
  {"id":1,"amount":0.05,"day":1,"count":"2"},
  {"id":2,"amount":0.1,"day":3,"count":"3,4,5"},
  {"id":3,"amount":0.3,"day":7,"count":"6,7"},
  {"id":4,"amount":0.5,"day":15,"count":"8"},
  {"id":5,"amount":1,"day":30,"count":"9"}
])";

class ClockScreen : public MainPageFixture {
 protected:
  void SetUp() override {
    MainPageFixture::SetUp();
    SetTable("Clock", kClock);
  }
  void Show(const std::function<void(PlayerData&)>& arrange = nullptr) {
    Start(arrange);
    Tap(page->ClockBtn);
    Frames(2);
    view = View<ClockView>("ui_clock");
    Require(view != nullptr && Current() == "ui_clock", "the clock button does not open the clock-in screen");
  }
  // A streak whose last clock-in was yesterday (or today).
  static void Streak(PlayerData& p, int count, bool today, int adverts, std::vector<int> taken = {}) {
    p.ClockData.ClockCount = count;
    p.ClockData.LastClockTime = (today ? Now() : Now().AddSeconds(-86400)).Ticks();
    p.DailyAdCoin = adverts;
    p.ClockData.Rewarded = std::move(taken);
  }

  ClockItem* Row(size_t i) const { return view->Items().at(i); }
  // Each row as a letter: o open (its button there but greyed), g its reward to get, t taken.
  std::string Rows() const {
    std::string rows;
    for (const ClockItem* row : view->Items()) {
      const bool button = row->GetBtn->node()->ActiveSelf();
      const bool got = row->GotObj->ActiveSelf();
      rows += button && !got ? (row->GetBtn->IsInteractable() ? 'g' : 'o') : !button && got ? 't' : '?';
    }
    return rows;
  }
  // The row with the in-progress mark; -1 for none, -2 for more than one.
  int Doing() const {
    int doing = -1;
    for (size_t i = 0; i < view->Items().size(); ++i)
      if (Row(i)->DoingObj->ActiveSelf()) doing = doing == -1 ? static_cast<int>(i) : -2;
    return doing;
  }

  ClockView* view = nullptr;
};

// --- filling the screen -------------------------------------------------------------------------

struct FillCase {
  const char* name;
  int clockCount;
  bool clockedToday;
  int adverts;
  std::vector<int> taken;
  // What shows.
  int countShown;
  int done, need;
  const char* rows;
  int doing;
};

class ClockFill : public ClockScreen, public ::testing::WithParamInterface<FillCase> {};

TEST_P(ClockFill, ShowsTheStreakTodaysAdvertsAndEveryMilestone) {
  const FillCase c = GetParam();
  Show([&](PlayerData& p) { Streak(p, c.clockCount, c.clockedToday, c.adverts, c.taken); });
  EXPECT_EQ(view->ClockCount->text(), std::to_string(c.countShown));
  EXPECT_EQ(view->Progress->text(), std::to_string(c.done) + "/" + std::to_string(c.need));
  EXPECT_FLOAT_EQ(view->ProgressBar->value(), static_cast<float>(c.done) / static_cast<float>(c.need));
  EXPECT_EQ(view->ProgressDesc->text(), LocalizeFormat("clock_progress_desc", {c.done, c.need}));
  EXPECT_EQ(Rows(), c.rows);
  EXPECT_EQ(Doing(), c.doing);
  if (c.doing >= 0) {
    EXPECT_EQ(c.rows[c.doing], 'o') << "the in-progress mark sits on a finished milestone";
  }
  EXPECT_EQ(adverts.Count("showBannerAd"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Records, ClockFill,
    ::testing::Values(
        FillCase{"new_player", 0, false, 1, {}, 0, 1, 2, "ooooo", 0},
        // Yesterday's clock-in made a streak of 3: milestones 1 and 3 are there to get, 7 is next,
        // and today asks for clock-in number 4's adverts.
        FillCase{"streak_of_three", 3, false, 3, {}, 3, 3, 5, "ggooo", 2},
        // After today's clock-in the requirement shown is still today's.
        FillCase{"clocked_in_today", 4, true, 5, {}, 4, 5, 5, "ggooo", 2},
        // Enough adverts: the page clocks in as it starts, before the screen opens.
        FillCase{"enough_adverts_clock_in_on_the_page", 0, false, 9, {}, 1, 2, 2, "goooo", 1},
        FillCase{"one_taken", 3, false, 0, {1}, 3, 0, 5, "tgooo", 2},
        FillCase{"past_every_milestone", 30, true, 9, {1, 2, 3, 4}, 30, 9, 9, "ttttg", -1},
        // Taken before the streak broke: not finished now, so not shown taken either ...
        FillCase{"taken_then_streak_broken", 0, false, 0, {1, 2}, 0, 0, 2, "ooooo", 0},
        // ... and taken again as soon as the streak reaches it, never offered twice.
        FillCase{"taken_then_streak_rebuilt", 3, false, 0, {1, 2}, 3, 0, 5, "ttooo", 2}),
    CaseName<FillCase>);

TEST_F(ClockScreen, EachRowShowsItsDaysRewardAndProgress) {
  Show([](PlayerData& p) { Streak(p, 5, false, 0); });
  struct Expected {
    const char* amount;
    const char* progress;
    float bar;
  };
  const Expected rows[] = {{"0.05", "1/1", 1.0f}, {"0.1", "3/3", 1.0f}, {"0.3", "5/7", 5.0f / 7.0f},
                           {"0.5", "5/15", 5.0f / 15.0f}, {"1", "5/30", 5.0f / 30.0f}};
  const std::vector<ClockConfig>& table = Must(TableManager::GetTable<ClockTbl>())->list;
  ASSERT_EQ(view->Items().size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(Row(i)->Desc->text(), LocalizeFormat("clock_item_desc", {table[i].day}));
    EXPECT_EQ(Row(i)->Amount->text(), rows[i].amount);
    EXPECT_EQ(Row(i)->Progress->text(), rows[i].progress);
    EXPECT_FLOAT_EQ(Row(i)->ProgressBar->value(), rows[i].bar);
  }
  // Top to bottom in table order.
  for (size_t i = 1; i < table.size(); ++i)
    EXPECT_LT(Row(i)->node()->WorldPosition().y, Row(i - 1)->node()->WorldPosition().y);
}

// --- taking a milestone -------------------------------------------------------------------------

struct TakeCase {
  const char* name;
  size_t row;
  bool review;
  int64_t cash, coins;  // what the take credits
};

class ClockTake : public ClockScreen, public ::testing::WithParamInterface<TakeCase> {};

TEST_P(ClockTake, PaysOnceRecordsSavesAndShowsItTaken) {
  const TakeCase c = GetParam();
  SDKManager::SetInAudit(c.review);
  Show([](PlayerData& p) { Streak(p, 3, false, 0); });
  const int id = Row(c.row)->Config().id;
  const int64_t money = Player().Money;
  const int64_t gold = Player().Gold;

  Tap(Row(c.row)->GetBtn);
  ASSERT_EQ(Current(), "ui_getreward");
  auto* offer = View<GetRewardView>("ui_getreward");
  EXPECT_EQ(offer->RewardNum->text(), PlusAmount(c.cash + c.coins));
  EXPECT_FALSE(Shown(offer->AdGetBtn));
  EXPECT_FALSE(Shown(offer->SmallGetBtn));
  Seconds(3.0f);
  TapAndAnswer(offer->GetBtn);
  EXPECT_EQ(adverts.Count("playVideoAd"), 0);
  EXPECT_EQ(Player().Money - money, c.cash);
  EXPECT_EQ(Player().Gold - gold, c.coins);
  EXPECT_EQ(Player().ClockData.Rewarded, std::vector<int>{id});
  ASSERT_EQ(Current(), "ui_reward");

  Seconds(3.0f);
  Tap(View<RewardView>("ui_reward")->SureButton);
  Frames(2);
  ASSERT_EQ(Current(), "ui_clock");
  std::string rows = "ggooo";
  rows[c.row] = 't';
  EXPECT_EQ(Rows(), rows);
  TapRefused(Row(c.row)->GetBtn);
  Row(c.row)->ClickGet();  // even straight at the row
  EXPECT_EQ(Current(), "ui_clock");
  EXPECT_EQ(Player().Money - money, c.cash);

  data->LoadPlayerData();
  EXPECT_EQ(Player().ClockData.Rewarded, std::vector<int>{id});
}

INSTANTIATE_TEST_SUITE_P(Milestones, ClockTake,
                         ::testing::Values(TakeCase{"one_day", 0, false, 500, 0},
                                           TakeCase{"three_days", 1, false, 1000, 0},
                                           // The review build pays coins wherever cash would be paid.
                                           TakeCase{"three_days_in_review", 1, true, 0, 1000}),
                         CaseName<TakeCase>);

TEST_F(ClockScreen, AnUnfinishedMilestoneOffersNothing) {
  Show([](PlayerData& p) { Streak(p, 3, false, 0); });
  TapRefused(Row(2)->GetBtn);
  Row(2)->ClickGet();
  EXPECT_EQ(Current(), "ui_clock");
  EXPECT_TRUE(Player().ClockData.Rewarded.empty());
}

TEST_F(ClockScreen, ClosingThePopupLeavesTheMilestoneToGet) {
  Show([](PlayerData& p) { Streak(p, 1, false, 0); });
  const int64_t money = Player().Money;
  Tap(Row(0)->GetBtn);
  Seconds(3.0f);
  Tap(View<GetRewardView>("ui_getreward")->CloseBtn);
  Frames(2);
  ASSERT_EQ(Current(), "ui_clock");
  EXPECT_EQ(Player().Money, money);
  EXPECT_TRUE(Player().ClockData.Rewarded.empty());
  EXPECT_EQ(Rows(), "goooo");
}

TEST_F(ClockScreen, AMilestoneTheRecordNoLongerPaysIsNotOffered) {
  Show([](PlayerData& p) { Streak(p, 3, false, 0); });
  // The streak breaks while the screen is open: the row still looks finished, the record says no.
  Player().ClockData.ClockCount = 0;
  const int64_t money = Player().Money;
  Tap(Row(0)->GetBtn);
  Frames(2);
  EXPECT_EQ(Current(), "ui_clock");
  EXPECT_EQ(Player().Money, money);
  EXPECT_TRUE(Player().ClockData.Rewarded.empty());
  EXPECT_TRUE(log.Contains("打卡奖励不可领取: 1"));
}

TEST_F(ClockScreen, TheCloseButtonReturnsToThePage) {
  Show();
  Tap(view->CloseBtn);
  EXPECT_EQ(Current(), "");
}

}  // namespace
