// The main page as the player meets it: offline income at start, the per-minute charge income, the
// publicity button and its refills, the double-profit countdown, the guide-task banner, the
// automatic clock-in, the buttons and every reward kind credited through the economy's AddReward.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "player/data_manager.h"
#include "core/text/localization_manager.h"
#include "engine/prefs_store.h"
#include "engine/resources.h"
#include "features/clockin/clock_data.h"
#include "features/guide/guide_task.h"
#include "main_page_fixture.h"
#include "ui/popups/offline_income_view.h"

namespace {

// Drives the main page through simulated starts, frames and taps, then compares the player record,
// labels, open view, toast, log and stored save. Tests shape the record in the callback handed to
// Start or Open; the audit flag and config values go in before it, so the page starts under them.
// Tick, Frames and Seconds move time on, and LoadPlayerData reads the record back where saving
// matters. CaseName builds a row's test name from its text: gtest wants letters, digits and
// underscores, and names that differ within a suite.
template <class P>
std::string CaseName(const ::testing::TestParamInfo<P>& info) {
  std::string name = info.param.what;
  for (char& c : name)
    if (c == ' ' || c == '-' || c == ',') c = '_';
  return name;
}

}  // namespace

// --- offline income -----------------------------------------------------------------------------

struct OfflineCase {
  const char* what;
  int secondsAway;  // between the last save and the load; -1: a record created just now
  int minutesShown; // 0: no popup
};

class OfflineIncome : public MainPageFixture, public ::testing::WithParamInterface<OfflineCase> {};

// The log must carry the uncapped minutes while the popup shows the capped figure: 36000 seconds
// give 600 in the log and 300 on the label. Below 60 seconds the integer division gives 0 and no
// view opens.
TEST_P(OfflineIncome, OpensThePopupFromTheMinuteOnCappedAtTheMaximum) {
  const OfflineCase c = GetParam();
  // The -1 row skips NewPlayer and leaves the clock alone. The other rows save a record first and
  // only then move the clock, which puts the gap between save and load.
  if (c.secondsAway >= 0) {
    NewPlayer();  // saved now
    engine::Clock::Set(engine::Clock::Now().AddSeconds(c.secondsAway));
  }
  Start();  // loads the stored record, as the start flow does
  const int minutes = c.secondsAway < 0 ? 0 : c.secondsAway / 60;
  EXPECT_TRUE(log.Contains("离线时间为: " + std::to_string(minutes)));
  if (c.minutesShown == 0) {
    EXPECT_EQ(Current(), "");
  } else {
    ASSERT_EQ(Current(), "ui_offlineincome");
    auto* view = View<OfflineIncomeView>("ui_offlineincome");
    EXPECT_EQ(view->OfflineTime->text(), LocalizeFormat("offline_time", {c.minutesShown}));
  }
  // Used up at start, and saved so: a second load does not pay the same hours again.
  EXPECT_EQ(Player().OfflineTime, 0);
  data->LoadPlayerData();
  EXPECT_EQ(data->PlayerData()->OfflineTime, 0);
}

INSTANTIATE_TEST_SUITE_P(Away, OfflineIncome,
                         ::testing::Values(OfflineCase{"new record", -1, 0}, OfflineCase{"59 seconds", 59, 0},
                                           OfflineCase{"one minute", 60, 1}, OfflineCase{"ten hours", 36000, 300}),
                         CaseName<OfflineCase>);

// --- charge income ------------------------------------------------------------------------------

struct ChargeTimeCase {
  const char* what;
  std::vector<float> frames;  // seconds per frame
  int minutes;                // whole minutes credited
  float left;                 // seconds carried to the next minute
};

class ChargeIncomeTime : public MainPageFixture, public ::testing::WithParamInterface<ChargeTimeCase> {};

// Whole minutes are taken out of the summed frame time and the rest is carried over. Frames of 1,
// 200 and 1 seconds make 202: three minutes pay 3 * 12 = 36 and 22 seconds stay.
TEST_P(ChargeIncomeTime, EveryWholeMinuteOfPlayCountsEvenInOneLongFrame) {
  const ChargeTimeCase c = GetParam();
  Open([](PlayerData& p) { Income(p, 12); });
  for (float dt : c.frames) engine_->Tick(dt);
  EXPECT_EQ(Player().ManageData.ChargeIncome, 12 * c.minutes);
  EXPECT_NEAR(economy->ChargeIncomTime(), c.left, 0.01f);
  if (c.minutes > 0) {
    EXPECT_TRUE(log.Contains("增加充值收入: 12"));
  }
  // The label is compared only after one more frame, so that it can pick up income credited in the
  // last long one. The carried seconds are read before it, as this frame adds its own length.
  engine_->Tick(kFrame);
  EXPECT_EQ(page->ChargeIncomeNum->text(), std::to_string(12 * c.minutes));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ChargeIncomeTime,
    ::testing::Values(ChargeTimeCase{"just short of a minute", {59.5f}, 0, 59.5f},
                      ChargeTimeCase{"two halves", {30.0f, 30.0f}, 1, 0.0f},
                      ChargeTimeCase{"one frame of 130 seconds", {130.0f}, 2, 10.0f},
                      ChargeTimeCase{"after a pause", {1.0f, 200.0f, 1.0f}, 3, 22.0f}),
    CaseName<ChargeTimeCase>);

// A plain TEST_F on the parameterised fixture has no row, so GetParam must not be called here. At
// 12 a minute with a cap of 100, the first minute would take 95 to 107 and is cut to 100; the
// second adds nothing.
TEST_F(ChargeIncomeTime, StopsAtTheCapAndIsSaved) {
  Open([](PlayerData& p) {
    Income(p, 12, 100);
    p.ManageData.ChargeIncome = 95;
  });
  engine_->Tick(60.0f);
  EXPECT_EQ(Player().ManageData.ChargeIncome, 100);
  engine_->Tick(60.0f);
  EXPECT_EQ(Player().ManageData.ChargeIncome, 100);
  data->LoadPlayerData();
  EXPECT_EQ(data->PlayerData()->ManageData.ChargeIncome, 100);
}

// --- publicity ----------------------------------------------------------------------------------

struct PublicityCase {
  const char* what;
  int charges;
  bool audit;
  const char* view;   // opened, or ""
  bool toast;         // "nopublicity"
};

class PublicityButton : public MainPageFixture, public ::testing::WithParamInterface<PublicityCase> {};

// With a charge left, the tap uses it and opens no view. With none left the audit flag decides
// between the view and the toast; either way the count stays at 0 and no customer is asked for.
TEST_P(PublicityButton, SpendsAChargeOrOffersTheAdvertOrSaysNone) {
  const PublicityCase c = GetParam();
  SDKManager::SetInAudit(c.audit);
  Start([&c](PlayerData& p) { p.PublicityLeaveCount = c.charges; });
  // Only active nodes count, so a character that is in the list but switched off does not pass for
  // a customer on the floor.
  auto customers = [this] {
    int n = 0;
    for (Character* ch : floor->Characters()) n += ch->node()->ActiveSelf() ? 1 : 0;
    return n;
  };
  const int before = customers();
  Tap(page->PublicityBtn);
  EXPECT_EQ(Current(), c.view);
  EXPECT_EQ(Toast(), c.toast ? Localize("nopublicity") : "");
  if (c.charges > 0) {
    EXPECT_EQ(Player().PublicityLeaveCount, c.charges - 1);
    // Checked before time moves on: the tap only files a request for one customer, and the floor
    // needs frames to bring them in.
    EXPECT_EQ(floor->NeedAdd(), 1);
    // The extra customer walks in.
    Seconds(2.0f);
    EXPECT_EQ(customers(), before + 1);
  } else {
    EXPECT_EQ(Player().PublicityLeaveCount, 0);
    EXPECT_EQ(floor->NeedAdd(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Charges, PublicityButton,
                         ::testing::Values(PublicityCase{"three charges", 3, false, "", false},
                                           PublicityCase{"none left", 0, false, "ui_publicity", false},
                                           PublicityCase{"none left in audit", 0, true, "", true}),
                         CaseName<PublicityCase>);

// Every 5 seconds 2 charges come in, up to 10. At 4.8 s the count is still 7, at 5.2 s it is 9,
// and at 10.2 s it would be 11 but stops at 10. The bar shows count over maximum, hence 0.7 and
// then 1.0.
TEST_F(PublicityButton, ChargesRefillOverTimeUpToTheMaximum) {
  SetConfig("PublicityTime", "5");
  SetConfig("PublicityTimeAddCount", "2");
  SetConfig("PublicityMax", "10");
  Start([](PlayerData& p) { p.PublicityLeaveCount = 7; });
  EXPECT_FLOAT_EQ(page->PublicityBar->value(), 0.7f);
  Seconds(4.8f);
  EXPECT_EQ(Player().PublicityLeaveCount, 7);
  Seconds(0.4f);
  EXPECT_EQ(Player().PublicityLeaveCount, 9);
  Seconds(5.0f);
  EXPECT_EQ(Player().PublicityLeaveCount, 10);
  EXPECT_FLOAT_EQ(page->PublicityBar->value(), 1.0f);
  data->LoadPlayerData();
  EXPECT_EQ(data->PlayerData()->PublicityLeaveCount, 10);
}

// --- double profit ------------------------------------------------------------------------------

class DoubleProfitDisplay : public MainPageFixture {};

// The record holds the end as an absolute time, 90 seconds ahead. The label shows whole seconds,
// cut down, so a little under 90 left reads 01:29, and 30 seconds later it reads 00:59.
TEST_F(DoubleProfitDisplay, OneCountdownRunsAndTheLabelReturnsWhenItEnds) {
  Start([](PlayerData& p) { p.DoubleProfitTime = engine::Clock::Now().AddSeconds(90).Ticks(); });
  EXPECT_EQ(page->DoubleProfitTxt->text(), "01:29");
  // A restart must replace the running countdown, not add one: after two restarts the number of
  // routines is unchanged, the handle taken beforehand has stopped, and the page's present handle
  // runs. Two live countdowns would write to the same label.
  const int running = engine_->RunningRoutineCount();
  const engine::RoutineHandle first = page->DoubleProfitDisplay();
  page->RestartDoubleProfit();
  page->RestartDoubleProfit();
  EXPECT_EQ(engine_->RunningRoutineCount(), running);
  EXPECT_FALSE(first.IsRunning());
  EXPECT_TRUE(page->DoubleProfitDisplay().IsRunning());

  Seconds(30.0f);
  EXPECT_EQ(page->DoubleProfitTxt->text(), "00:59");
  // Over at 90 s; the label says so within half a second.
  Seconds(59.5f);
  Seconds(0.6f);
  EXPECT_EQ(page->DoubleProfitTxt->text(), "收益翻倍");
  EXPECT_FALSE(page->DoubleProfitDisplay().IsRunning());
}

TEST_F(DoubleProfitDisplay, ReadsDoubleProfitWhenNoneRuns) {
  Start();
  EXPECT_EQ(page->DoubleProfitTxt->text(), "收益翻倍");
  EXPECT_FALSE(page->DoubleProfitDisplay().IsRunning());
}

// --- AddReward ----------------------------------------------------------------------------------

struct RewardCase {
  const char* what;
  int type;
  int num;
  int64_t gold;
  int64_t money;
  int customers;
  const char* error;  // logged, or ""
};

class AddRewardKinds : public MainPageFixture, public ::testing::WithParamInterface<RewardCase> {};

// Kind 3 pays its number as minutes of income, in gold: 5 * 12 = 60. An unknown kind credits
// nothing and logs an error, yet it is still logged as a reward and saved.
TEST_P(AddRewardKinds, CreditsByKindAndAlwaysSaves) {
  const RewardCase c = GetParam();
  Start([](PlayerData& p) { Income(p, 12); });
  // A copy, not a reference: Player() gives access to the live record, and the differences below
  // need the old balances.
  const PlayerData before = Player();
  const std::string stored = store.GetString(DataManager::kPlayerKey, "");
  // Without this step a reward that changes nothing in the record, such as the unknown kind, could
  // be saved as the very same text, and the last check could not tell that from no save at all.
  engine::Clock::Set(engine::Clock::Now().AddSeconds(1));  // the save stamps a new moment
  economy->AddReward(c.type, c.num, EGetMoneyType::Board);
  EXPECT_EQ(Player().Gold - before.Gold, c.gold);
  EXPECT_EQ(Player().Money - before.Money, c.money);
  EXPECT_EQ(floor->NeedAdd(), c.customers);
  EXPECT_TRUE(log.Contains("获得奖励: " + std::to_string(c.type) + " 数量: " + std::to_string(c.num)));
  if (*c.error) {
    EXPECT_TRUE(log.Contains(c.error, engine::LogLevel::Error));
  }
  // Granted between frames, as a tap grants it: the next frame's end writes it.
  engine_->Tick(0.0f);
  EXPECT_NE(store.GetString(DataManager::kPlayerKey, ""), stored) << "not saved";
}

INSTANTIATE_TEST_SUITE_P(Kinds, AddRewardKinds,
                         ::testing::Values(RewardCase{"cash", 1, 200, 0, 200, 0, ""},
                                           RewardCase{"coins", 2, 50, 50, 0, 0, ""},
                                           RewardCase{"five minutes of income", 3, 5, 60, 0, 0, ""},
                                           RewardCase{"customers", 4, 3, 0, 0, 3, ""},
                                           RewardCase{"rmb", 5, 9, 0, 0, 0, ""},
                                           RewardCase{"unknown kind", 7, 1, 0, 0, 0, "Error rewardType: 7"}),
                         CaseName<RewardCase>);

// --- guide-task banner --------------------------------------------------------------------------

class GuideBanner : public MainPageFixture {
 protected:
  // The id of a shipped staff row of that level, or 0.
  static int StaffOfLevel(int level) {
    for (const StaffConfig& s : Must(TableManager::GetTable<StaffTbl>())->list)
      if (s.level == level) return s.id;
    return 0;
  }
};

// The target is a staff row of level 4, so the description takes 4 as its argument, and the
// progress stays at 0/1 until that row is unlocked. Four upgrades of its type unlock it.
TEST_F(GuideBanner, ShowsTheTaskWithItsProgressUntilDone) {
  const int staff = StaffOfLevel(4);
  ASSERT_NE(staff, 0);
  const StaffConfig row = *Must(Must(TableManager::GetTable<StaffTbl>())->GetConfig(staff));
  SetTable("GuideTask", R"([{"id": 7, "taskType": 3, "targetId": )" + std::to_string(staff) +
                            R"(, "rewardType": 2, "rewardIcon": "ui_icon_cp_6", "rewardNum": 10}])");
  Start([](PlayerData& p) { p.GuideTaskId = 7; });
  EXPECT_TRUE(Shown(page->GuideTaskBtn));
  EXPECT_EQ(page->GuideDesc->text(), LocalizeFormat("guide_task_desc3", {"4"}) + "（0/1）");

  for (int i = 0; i < 4; ++i) Player().ManageData.StaffData.Upgrade(row.type);
  ASSERT_TRUE(Player().ManageData.StaffData.IsUnlock(staff));
  Frames(4);
  EXPECT_EQ(page->GuideDesc->text(), LocalizeFormat("guide_task_desc3", {"4"}) + "（1/1）");
}

// The banner's text is made again only when what it is made of changes: each of those changes must
// show within a check.
TEST_F(GuideBanner, TheTextFollowsEveryChangeOfWhatItIsMadeOf) {
  const int staff = StaffOfLevel(4);
  ASSERT_NE(staff, 0);
  // A copy, since one of the steps below replaces the Staff table and the row's type is still
  // needed after that.
  const StaffConfig row = *Must(Must(TableManager::GetTable<StaffTbl>())->GetConfig(staff));
  const std::string task = R"("rewardType": 2, "rewardIcon": "ui_icon_cp_6", "rewardNum": 10)";
  const std::string staffTask = R"({"id": 7, "taskType": 3, "targetId": )" + std::to_string(staff) + ", " + task + "}";
  SetTable("GuideTask", "[" + staffTask + "]");
  Start([](PlayerData& p) { p.GuideTaskId = 7; });
  ASSERT_EQ(page->GuideDesc->text(), LocalizeFormat("guide_task_desc3", {"4"}) + "（0/1）");

  struct Step {
    const char* what;
    std::function<void()> change;
    // A function, so that the expected text is built after the change, from the texts in force by
    // then.
    std::function<std::string()> wanted;
  };
  // The steps run in order on one page and build on each other: the replaced text, the level 9 row
  // and the upgrades stay in place. Moving or dropping a step changes what later ones must expect.
  const Step steps[] = {
      {"the label set by someone else", [&] { page->GuideDesc->SetText("?"); },
       [] { return LocalizeFormat("guide_task_desc3", {"4"}) + "（0/1）"; }},
      {"the texts replaced by the server",
       [] { LocalizationManager::Instance()->RefreshDic("guide_task_desc3 = 升到{0}级"); },
       [] { return std::string("升到4级（0/1）"); }},
      {"the target's table refreshed",
       [&] {
         StaffConfig changed = row;
         changed.level = 9;
         SetTable("Staff", engine::ToJsonText(std::vector<StaffConfig>{changed}));
       },
       [] { return std::string("升到9级（0/1）"); }},
      {"the task done",
       [&] {
         for (int i = 0; i < 9; ++i) Player().ManageData.StaffData.Upgrade(row.type);
       },
       [] { return std::string("升到9级（1/1）"); }},
      {"the guide table refreshed with another task under the same id",
       [&] {
         // The id stays 7 while type and target change, so the id alone cannot tell the banner
         // that its task is still the same. The finished progress of the old task must go too: 1/1
         // becomes 0/1.
         SetTable("GuideTask", R"([{"id": 7, "taskType": 2, "targetId": 424242, )" + task + "}]");
       },
       [] { return LocalizeFormat("guide_task_desc2", {""}) + "（0/1）"; }},
      {"the next task of the chain",
       [&] {
         SetTable("GuideTask", "[" + staffTask + R"(, {"id": 8, "taskType": 2, "targetId": 424243, )" + task + "}]");
         // The text wanted for task 8 is the one the previous step left on the banner. Going back
         // to task 7 for a few frames puts a different text there first, so the final check needs
         // a real change.
         Player().GuideTaskId = 7;
         Frames(4);
         Player().GuideTaskId = 8;
       },
       [] { return LocalizeFormat("guide_task_desc2", {""}) + "（0/1）"; }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    Frames(4);
    EXPECT_EQ(page->GuideDesc->text(), step.wanted());
  }
}

// An id without a row is set to 0 during the start. The reload shows that the 0 was saved as well,
// so the unknown id does not come back with the next load.
TEST_F(GuideBanner, HiddenWithoutATaskAndAnUnknownIdIsCleared) {
  Start([](PlayerData& p) { p.GuideTaskId = 4242; });
  EXPECT_FALSE(Shown(page->GuideTaskBtn));
  EXPECT_EQ(Player().GuideTaskId, 0);
  data->LoadPlayerData();
  EXPECT_EQ(data->PlayerData()->GuideTaskId, 0);
}

// --- automatic clock-in -------------------------------------------------------------------------

struct ClockCase {
  const char* what;
  int shortBy;  // adverts missing from today's requirement
  bool clocked;
};

class AutoClock : public MainPageFixture, public ::testing::WithParamInterface<ClockCase> {};

// Nothing is tapped, so the clock-in must happen during Start. The advert count is the requirement
// less shortBy, held at 0 or above; the rows stand at the limit and one under it.
TEST_P(AutoClock, ClocksInOnceTodaysAdvertsAreEnough) {
  const ClockCase c = GetParam();
  const int need = Must(TableManager::GetTable<ClockTbl>())->GetAdCount(0);
  Start([&](PlayerData& p) { p.DailyAdCoin = std::max(0, need - c.shortBy); });
  EXPECT_EQ(Player().ClockData.TodayClocked(), c.clocked);
  EXPECT_EQ(Player().ClockData.ClockCount, c.clocked ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Adverts, AutoClock,
                         ::testing::Values(ClockCase{"enough", 0, true}, ClockCase{"one short", 1, false}),
                         CaseName<ClockCase>);

// --- the buttons --------------------------------------------------------------------------------

struct ButtonCase {
  const char* what;
  // A pointer to member, because the rows are made before any page exists; the test binds it to
  // the live page with page->*c.button.
  engine::Button* MainPage::*button;
  const char* view;
  // Whether the view's screen is part of the game yet. A button whose screen exists must open it;
  // one whose screen is still to come must ask for exactly that name (and nothing else), and its
  // layout must really be absent, so the row turns red as soon as the screen lands until the flag
  // is set.
  bool built;
};

class PageButtons : public MainPageFixture, public ::testing::WithParamInterface<ButtonCase> {
 protected:
  int ErrorsWith(const std::string& fragment) const {
    int n = 0;
    for (const std::string& line : log.Errors()) n += line.find(fragment) != std::string::npos;
    return n;
  }
  std::string AllErrors() const {
    std::string all;
    for (const std::string& line : log.Errors()) all += line + "\n";
    return all;
  }
};

TEST_P(PageButtons, ATapOnTheButtonOpensItsView) {
  const ButtonCase c = GetParam();
  SetConfig("PublicityInitCount", "0");
  Start([](PlayerData& p) {
    p.GuideTaskId = 1;  // the banner shows
    // With no charges the publicity button opens its view. With one left it would spend it and
    // open nothing, and the publicity row would fail.
    p.PublicityLeaveCount = 0;
  });
  // Errors logged during the start would otherwise be counted as caused by the tap.
  engine::Log::ClearCaptured();
  Tap(page->*c.button);
  const bool layoutShipped = engine::Resources::LoadText(std::string("scenes/views/") + c.view).has_value();
  EXPECT_EQ(layoutShipped, c.built) << c.view;
  if (c.built) {
    EXPECT_EQ(Current(), c.view);
    EXPECT_EQ(ErrorsWith("ui not exist"), 0) << AllErrors();
  } else {
    EXPECT_EQ(Current(), "");
    EXPECT_EQ(ErrorsWith(std::string("ui not exist : ") + c.view), 1) << AllErrors();
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, PageButtons,
    ::testing::Values(ButtonCase{"head", &MainPage::HeadBtn, "ui_usercenter", true},
                      ButtonCase{"withdraw", &MainPage::WithDrawBtn, "ui_withdraw", true},
                      ButtonCase{"charge", &MainPage::ChargeIncomBtn, "ui_charge", true},
                      ButtonCase{"daily benefit", &MainPage::DailyBenefitBtn, "ui_withDrawVideo", true},
                      ButtonCase{"clock", &MainPage::ClockBtn, "ui_clock", true},
                      ButtonCase{"level up", &MainPage::LevelUpBtn, "ui_levelupreward", true},
                      ButtonCase{"seven goals", &MainPage::SevenGoalBtn, "ui_sevengoal", true},
                      ButtonCase{"task", &MainPage::TaskBtn, "ui_task", true},
                      ButtonCase{"double profit", &MainPage::DoubleProfitBtn, "ui_doubleprofit", true},
                      ButtonCase{"roulette", &MainPage::RouletteBtn, "ui_roulette", true},
                      ButtonCase{"manage", &MainPage::ManageBtn, "ui_manage", true},
                      ButtonCase{"publicity", &MainPage::PublicityBtn, "ui_publicity", true},
                      ButtonCase{"sign", &MainPage::SignBtn, "ui_sign", true},
                      ButtonCase{"guide task", &MainPage::GuideTaskBtn, "ui_guidetask", true}),
    CaseName<ButtonCase>);

// The report carries two strings, the page's node name and the button's name. The first uiEvent is
// the one examined, so no other button may be tapped before TaskBtn.
TEST_F(PageButtons, ButtonsReportTheirClicksUnderThePageName) {
  Start();
  Tap(page->TaskBtn);
  ASSERT_GE(adverts.Count("uiEvent"), 1);
  const HostCallRecord call = adverts.CallsOf("uiEvent").front();
  ASSERT_EQ(call.args.size(), 2u);
  EXPECT_EQ(std::get<std::string>(call.args[0]), page->node()->Name());
  EXPECT_EQ(std::get<std::string>(call.args[1]), "TaskBtn");
}

// With the end already in the record, the tap shows the toast and does not even ask for the view,
// hence the check of the log.
TEST_F(PageButtons, SevenGoalsOverOnlySaySo) {
  Start([](PlayerData& p) { p.SevenGoalDatas.IsEnd = true; });
  Tap(page->SevenGoalBtn);
  EXPECT_EQ(Current(), "");
  EXPECT_FALSE(log.Contains("ui not exist : ui_sevengoal"));
  EXPECT_EQ(Toast(), Localize("seven_end"));
}

// The clock moves only after Start, so here it is the tap that finds the event over. It must set
// IsEnd and save it besides showing the toast, which the reload confirms.
TEST_F(PageButtons, SevenGoalsFoundOverAreToldAndTheEndIsSaved) {
  Start([](PlayerData&) {});
  SetNow("2026-06-15 12:00:00");  // weeks after the event began with the record
  Tap(page->SevenGoalBtn);
  EXPECT_EQ(Current(), "");
  EXPECT_EQ(Toast(), Localize("seven_end"));
  data->LoadPlayerData();
  EXPECT_TRUE(data->PlayerData()->SevenGoalDatas.IsEnd);
}

TEST_F(PageButtons, AViewCoversThePage) {
  Start();
  Tap(page->ChargeIncomBtn);
  ASSERT_EQ(Current(), "ui_charge");
  TapRefused(page->TaskBtn);
  EXPECT_EQ(Current(), "ui_charge");
}

// --- start and review build ---------------------------------------------------------------------

class PageStart : public MainPageFixture {};

// Each call must be made exactly once during a start. The login hands over the player's GUID as
// its first argument; at() throws if there is none.
TEST_F(PageStart, TellsTheHostTheGameWasEnteredAndWhoPlays) {
  Start();
  ASSERT_EQ(adverts.Count("gameEntrance"), 1);
  const std::vector<HostCallRecord> login = adverts.CallsOf("SDKLogin");
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(std::get<std::string>(login[0].args.at(0)), Player().GUID);
}

TEST_F(PageStart, CountersShowTheBalances) {
  Start([](PlayerData& p) {
    p.Money = 12345;
    p.Gold = 678;
  });
  EXPECT_EQ(page->Money->text(), "12345");
  EXPECT_EQ(page->Gold->text(), "678");
}

struct AuditCase {
  const char* what;
  bool audit;
};

class ReviewBuild : public MainPageFixture, public ::testing::WithParamInterface<AuditCase> {};

TEST_P(ReviewBuild, HidesCashFlightsAndCashOutAndSwitchesTexts) {
  const bool audit = GetParam().audit;
  SDKManager::SetInAudit(audit);
  Start();
  EXPECT_EQ(Localize("message_des_money"), audit ? "恭喜获得金币" : "恭喜获得红包");

  int finished = 0;
  // In the review build no money flight is launched and the callback runs within this call, so
  // finished is already 1. In the live build the flight is under way and finished stays 0, as no
  // frame has run since. Gold flies in both.
  page->GenerateFlyRed({0, 0, 0}, ERewardType::Money, [&finished] { ++finished; });
  EXPECT_EQ(Flights(ERewardType::Money), audit ? 0 : 1);
  // A flight that is not shown is over at once.
  EXPECT_EQ(finished, audit ? 1 : 0);
  page->GenerateFlyRed({0, 0, 0}, ERewardType::Gold, nullptr);
  EXPECT_EQ(Flights(ERewardType::Gold), 1);

  // The review build has no cash-out: the button opens nothing there.
  Tap(page->WithDrawBtn);
  EXPECT_EQ(Current() == "ui_withdraw", !audit);
}

INSTANTIATE_TEST_SUITE_P(Modes, ReviewBuild, ::testing::Values(AuditCase{"live", false}, AuditCase{"review", true}),
                         CaseName<AuditCase>);
