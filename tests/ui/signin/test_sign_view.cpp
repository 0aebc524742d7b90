// The sign-in screen on the real main scene: opened from the main page's button, read as a
// player reads the calendar, signed through the reward popup, and reopened across midnight and
// the first of a month.
#include <functional>
#include <string>

#include "core/media/atlas_manager.h"
#include "features/signin/sign_data.h"
#include "features/tasks/task_data.h"
#include "ui/main_page_fixture.h"
#include "ui/popups/get_reward_view.h"
#include "ui/popups/offline_income_view.h"
#include "ui/popups/reward_view.h"
#include "ui/signin/sign_day_item.h"
#include "ui/signin/sign_view.h"

namespace {

template <class P>
std::string CaseName(const ::testing::TestParamInfo<P>& info) {
  return info.param.name;
}

int CalendarDays() { return static_cast<int>(Must(TableManager::GetTable<SignTbl>())->list.size()); }

// The calendar as a row of letters, one a day: S signed (greyed), T today's (picked out), N
// neither. `signedDays` greyed, then today's day when `today`, the rest normal.
std::string Calendar(int signedDays, bool today) {
  const int days = CalendarDays();
  std::string row(static_cast<size_t>(std::min(signedDays, days)), 'S');
  if (today && static_cast<int>(row.size()) < days) row += 'T';
  row.resize(static_cast<size_t>(days), 'N');
  return row;
}

class SignScreen : public MainPageFixture {
 protected:
  void Show(const std::function<void(PlayerData&)>& arrange = nullptr) {
    Start(arrange);
    Open();
  }
  // The main page's sign button, as the player taps it.
  void Open() {
    Tap(page->SignBtn);
    Frames(2);
    view = View<SignView>("ui_sign");
    Require(view != nullptr && Current() == "ui_sign", "the sign button does not open the sign-in screen");
  }

  // What the player sees of every cell, read off the pictures rather than the cells' own status.
  std::string Seen() const {
    std::string row;
    for (const SignDayItem* day : view->Days()) {
      if (!day->node()->ActiveSelf()) continue;
      const bool grey = day->Bg->gray() && day->Icon->gray();
      const bool lit = day->SelectBg->ActiveSelf();
      row += grey && !lit ? 'S' : !grey && lit ? 'T' : !grey && !lit ? 'N' : '?';
    }
    return row;
  }
  bool SignLooksLive() const {
    const auto* picture = view->SignBtn->node()->GetComponent<engine::Image>();
    return Live(view->SignBtn) && picture != nullptr && !picture->gray();
  }

  // A sign-in made on the day before the test's day (so none today).
  static void SignedBefore(PlayerData& p, int count) {
    p.SignData.SignCount = count;
    p.SignData.LastSignTime = Now().AddSeconds(-86400).Ticks();
  }
  static void SignedToday(PlayerData& p, int count) {
    p.SignData.SignCount = count;
    p.SignData.LastSignTime = Now().Ticks();
  }

  SignView* view = nullptr;
};

// --- filling the calendar -----------------------------------------------------------------------

struct FillCase {
  const char* name;
  int signCount;
  bool signedToday;
  int greyed;       // days shown signed
  bool todayShown;  // the next day picked out
  bool buttonLive;
};

class SignFill : public SignScreen, public ::testing::WithParamInterface<FillCase> {};

TEST_P(SignFill, ShowsSignedDaysGreyTodaysDayPickedOutAndTheButton) {
  const FillCase c = GetParam();
  Show([&](PlayerData& p) {
    if (c.signedToday) {
      SignedToday(p, c.signCount);
    } else {
      SignedBefore(p, c.signCount);
    }
  });
  ASSERT_EQ(static_cast<int>(view->Days().size()), CalendarDays());
  EXPECT_EQ(Seen(), Calendar(c.greyed, c.todayShown));
  EXPECT_EQ(SignLooksLive(), c.buttonLive);
  EXPECT_EQ(adverts.Count("showBannerAd"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Records, SignFill,
    ::testing::Values(FillCase{"new_player", 0, false, 0, true, true},
                      FillCase{"three_days_signed", 3, false, 3, true, true},
                      FillCase{"signed_today", 4, true, 4, false, false},
                      // Nothing left to sign: every day grey, the button as it always is.
                      FillCase{"calendar_used_up", 31, false, 31, false, true},
                      FillCase{"calendar_used_up_signed_today", 31, true, 31, false, false},
                      FillCase{"count_past_the_calendar", 40, false, 31, false, true}),
    CaseName<FillCase>);

TEST_F(SignScreen, EachCellShowsItsDayAndRewardInTableOrder) {
  Show();
  const std::vector<SignConfig>& rows = Must(TableManager::GetTable<SignTbl>())->list;
  ASSERT_EQ(view->Days().size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("day " + std::to_string(rows[i].day));
    const SignDayItem* day = view->Days()[i];
    EXPECT_EQ(day->DayNum->text(), std::to_string(rows[i].day));
    EXPECT_EQ(day->DayReward->text(), std::to_string(rows[i].rewardCount));
    EXPECT_EQ(day->Icon->sprite(), "ui_icon_sign_gift");  // the live build keeps the cell's gift
  }
  // Laid out in reading order: a week a row, left to right, top to bottom.
  const engine::Vec3 first = view->Days()[0]->node()->WorldPosition();
  const engine::Vec3 second = view->Days()[1]->node()->WorldPosition();
  const engine::Vec3 eighth = view->Days()[7]->node()->WorldPosition();
  EXPECT_GT(second.x, first.x);
  EXPECT_FLOAT_EQ(second.y, first.y);
  EXPECT_FLOAT_EQ(eighth.x, first.x);
  EXPECT_LT(eighth.y, first.y);
}

TEST_F(SignScreen, TheReviewBuildShowsEachDaysOwnIconAtItsNaturalSize) {
  SDKManager::SetInAudit(true);
  Show();
  const std::vector<SignConfig>& rows = Must(TableManager::GetTable<SignTbl>())->list;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("day " + std::to_string(rows[i].day));
    const SignDayItem* day = view->Days()[i];
    EXPECT_EQ(day->Icon->sprite(), rows[i].rewardIcon);
    const std::optional<engine::Vec2> natural = engine::SpriteCatalog::Size(rows[i].rewardIcon);
    ASSERT_TRUE(natural.has_value());
    EXPECT_EQ(day->Icon->node()->Size(), *natural);
  }
}

// --- signing ------------------------------------------------------------------------------------

struct TakeCase {
  const char* name;
  int signCount;  // the day taken is the next one
  ERewardType kind;
  int amount;
  bool ad;  // the popup wants a watched video
};

class SignTake : public SignScreen, public ::testing::WithParamInterface<TakeCase> {};

TEST_P(SignTake, TheNextDaysRewardIsPaidSignedCountedSavedAndShown) {
  const TakeCase c = GetParam();
  const SignConfig& row = Must(TableManager::GetTable<SignTbl>())->list[static_cast<size_t>(c.signCount)];
  ASSERT_EQ(row.rewardCount, c.amount) << "the shipped calendar changed";
  Show([&](PlayerData& p) { SignedBefore(p, c.signCount); });
  const int64_t money = Player().Money;
  const int64_t gold = Player().Gold;
  const int totalSigns = Player().TaskData.GetTask("a_totalsign_1").Count;

  Tap(view->SignBtn);
  ASSERT_EQ(Current(), "ui_getreward");
  auto* offer = View<GetRewardView>("ui_getreward");
  EXPECT_EQ(offer->RewardNum->text(), PlusAmount(c.amount));
  EXPECT_EQ(Shown(offer->AdGetBtn), c.ad);
  EXPECT_FALSE(Shown(offer->SmallGetBtn));
  Seconds(3.0f);  // past the feed advert's hold
  TapAndAnswer(c.ad ? offer->AdGetBtn : offer->GetBtn);
  EXPECT_EQ(adverts.Count("playVideoAd"), c.ad ? 1 : 0);

  EXPECT_EQ(Player().Money - money, c.kind == ERewardType::Money ? c.amount : 0);
  EXPECT_EQ(Player().Gold - gold, c.kind == ERewardType::Gold ? c.amount : 0);
  EXPECT_EQ(Player().SignData.SignCount, c.signCount + 1);
  EXPECT_TRUE(Player().SignData.TodaySigned());
  EXPECT_EQ(Player().TaskData.GetTask("a_totalsign_1").Count, totalSigns + 1);
  ASSERT_EQ(Current(), "ui_reward");

  // Behind the confirmation the calendar already shows the day signed.
  EXPECT_EQ(Seen(), Calendar(c.signCount + 1, false));
  EXPECT_FALSE(SignLooksLive());
  Seconds(3.0f);
  Tap(View<RewardView>("ui_reward")->SureButton);
  Frames(2);
  ASSERT_EQ(Current(), "ui_sign");
  EXPECT_EQ(Seen(), Calendar(c.signCount + 1, false));

  // Stored, not only in memory.
  data->LoadPlayerData();
  EXPECT_EQ(Player().SignData.SignCount, c.signCount + 1);
  EXPECT_TRUE(Player().SignData.TodaySigned());
}

INSTANTIATE_TEST_SUITE_P(Days, SignTake,
                         ::testing::Values(TakeCase{"first_day_cash", 0, ERewardType::Money, 300, false},
                                           TakeCase{"second_day_coins", 1, ERewardType::Gold, 750, false},
                                           TakeCase{"fifth_day_with_a_video", 4, ERewardType::Money, 300, true},
                                           TakeCase{"last_day", 30, ERewardType::Money, 3000, true}),
                         CaseName<TakeCase>);

TEST_F(SignScreen, ASecondTapOnTheSameDayOffersNothing) {
  Show([](PlayerData& p) { SignedToday(p, 2); });
  TapRefused(view->SignBtn);
  EXPECT_EQ(Current(), "ui_sign");
  view->ClickSign();  // even past the greyed button
  EXPECT_EQ(Current(), "ui_sign");
  EXPECT_EQ(Player().SignData.SignCount, 2);
}

TEST_F(SignScreen, AUsedUpCalendarTakesTheTapAndOffersNothing) {
  Show([](PlayerData& p) { SignedBefore(p, 31); });
  const PlayerData before = Player();
  Tap(view->SignBtn);  // the button takes the tap: nothing greys it
  Frames(2);
  EXPECT_EQ(Current(), "ui_sign");
  EXPECT_EQ(Player().SignData.SignCount, 31);
  EXPECT_EQ(Player().SignData.LastSignTime, before.SignData.LastSignTime);
  EXPECT_EQ(Player().Money, before.Money);
  EXPECT_EQ(Player().Gold, before.Gold);
  EXPECT_TRUE(SignLooksLive());
}

TEST_F(SignScreen, ClosingThePopupWithoutTakingRecordsNothing) {
  Show([](PlayerData& p) { SignedBefore(p, 3); });
  Tap(view->SignBtn);
  ASSERT_EQ(Current(), "ui_getreward");
  Seconds(3.0f);
  Tap(View<GetRewardView>("ui_getreward")->CloseBtn);
  Frames(2);
  ASSERT_EQ(Current(), "ui_sign");
  EXPECT_EQ(Player().SignData.SignCount, 3);
  EXPECT_FALSE(Player().SignData.TodaySigned());
  EXPECT_EQ(Seen(), Calendar(3, true));
  EXPECT_TRUE(SignLooksLive());
}

TEST_F(SignScreen, TheCloseButtonReturnsToThePage) {
  Show();
  Tap(view->CloseBtn);
  EXPECT_EQ(Current(), "");
}

// --- across midnight and the first of a month ----------------------------------------------------

struct ReopenCase {
  const char* name;
  const char* lastSign;  // the last sign-in, with the game closed after it
  int countThen;
  const char* reopened;  // the first start after it
  int countNow;          // after the day's refresh
  bool canSign;
};

class SignReopen : public SignScreen, public ::testing::WithParamInterface<ReopenCase> {};

TEST_P(SignReopen, TheCalendarCarriesOnOrStartsAgain) {
  const ReopenCase c = GetParam();
  SetNow(c.lastSign);
  PlayerData& then = NewPlayer();
  then.InGuide = false;
  then.SignData.SignCount = c.countThen - 1;
  ASSERT_TRUE(then.SignData.Sign());
  data->SavePlayerData();

  SetNow(c.reopened);
  Start();
  // Away since the last sign-in: the offline earnings come first, and the player closes them.
  if (Current() == "ui_offlineincome") {
    Seconds(3.0f);
    Tap(View<OfflineIncomeView>("ui_offlineincome")->CloseBtn);
    Frames(2);
  }
  ASSERT_EQ(Current(), "");
  Open();
  EXPECT_EQ(Player().SignData.SignCount, c.countNow);
  EXPECT_EQ(Seen(), Calendar(c.countNow, c.canSign));
  EXPECT_EQ(SignLooksLive(), c.canSign);
  if (!c.canSign) return;

  Tap(view->SignBtn);
  Seconds(3.0f);
  auto* offer = View<GetRewardView>("ui_getreward");
  TapAndAnswer(Shown(offer->AdGetBtn) ? offer->AdGetBtn : offer->GetBtn);
  EXPECT_EQ(Player().SignData.SignCount, c.countNow + 1);
  EXPECT_EQ(Seen(), Calendar(c.countNow + 1, false));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, SignReopen,
    ::testing::Values(ReopenCase{"just_before_and_after_midnight", "2026-05-14 23:59:00", 5, "2026-05-15 00:01:00", 5, true},
                      ReopenCase{"later_the_same_day", "2026-05-14 08:00:00", 5, "2026-05-14 23:59:00", 5, false},
                      ReopenCase{"first_of_the_month", "2026-05-31 23:59:00", 20, "2026-06-01 00:01:00", 0, true},
                      ReopenCase{"first_of_the_year", "2026-12-31 21:00:00", 31, "2027-01-01 09:00:00", 0, true},
                      // Not opened on the 1st: the counter carries on into the month.
                      ReopenCase{"second_of_the_month", "2026-05-31 23:59:00", 20, "2026-06-02 09:00:00", 20, true},
                      ReopenCase{"signed_on_the_first", "2026-06-01 08:00:00", 1, "2026-06-01 20:00:00", 1, false}),
    CaseName<ReopenCase>);

}  // namespace
