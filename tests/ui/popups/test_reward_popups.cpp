// The reward popups as the player meets them: held buttons while the feed advert shows, what each
// choice credits, the daily limits, and what the review build does instead.
#include <functional>
#include <string>

#include "core/text/localization_manager.h"
#include "features/tasks/task_data.h"
#include "floor/event_man.h"
#include "floor/table.h"
#include "ui/main_page_fixture.h"
#include "ui/popups/charge_view.h"
#include "ui/popups/clean_table_view.h"
#include "ui/popups/double_profit_view.h"
#include "ui/popups/event_view.h"
#include "ui/popups/get_reward_param.h"
#include "ui/popups/get_reward_view.h"
#include "ui/popups/offline_income_view.h"
#include "ui/popups/publicity_view.h"
#include "ui/popups/reward_view.h"

namespace {

// Only spaces, hyphens and commas are replaced. GoogleTest allows just letters, digits and
// underscores in these names, so a new label with any other sign, such as an apostrophe, needs a
// further replacement here.
template <class P>
std::string CaseName(const ::testing::TestParamInfo<P>& info) {
  std::string name = info.param.what;
  for (char& c : name)
    if (c == ' ' || c == '-' || c == ',') c = '_';
  return name;
}

}  // namespace

class Popups : public MainPageFixture {
 protected:
  void SetUp() override {
    MainPageFixture::SetUp();
    // Apart, so a test can tell the delayed show from the feed advert's end.
    SetConfig("AdFeedAdDelaySeconds", "1");
    // With the delays at 1 and 2 seconds, a look at 1.2 seconds falls between the two events and
    // one at 2.2 seconds falls after both. The waits in the tests below rely on these values.
    SetConfig("FeedAdDelaySeconds", "2");
  }
  // Past both holds.
  void PastHolds() { Seconds(2.2f); }
};

// --- the generic offer --------------------------------------------------------------------------

struct OfferCase {
  const char* what;
  bool ad;
  bool small;
  const char* press;  // "get", "ad" or "small"
  // The amount added to the player's money, which is also the number the confirmation must show.
  int credited;
  // True when the reward was earned with a video; the confirmation must then not add a full-screen
  // advert of its own.
  bool watched;
};

class GenericOffer : public Popups, public ::testing::WithParamInterface<OfferCase> {
 protected:
  // Opens an offer of 100 and counts its two callbacks separately: gets for a reward taken, closes
  // for an offer dismissed. A test can thus tell which way the offer ended and that it ended once.
  void ShowOffer(bool ad, bool small, ERewardType kind = ERewardType::Money) {
    ui->ShowUI("ui_getreward", {GetRewardParam(ad, 100, kind, EGetMoneyType::Task, [this] { ++gets; }, small,
                                               [this] { ++closes; })});
    view = View<GetRewardView>("ui_getreward");
  }
  // Any word other than "ad" or "small" falls through to the plain button. It reads view, so
  // ShowOffer has to run first.
  engine::Button* Pressed(const std::string& press) const {
    if (press == "ad") return view->AdGetBtn;
    if (press == "small") return view->SmallGetBtn;
    return view->GetBtn;
  }
  GetRewardView* view = nullptr;
  int gets = 0;
  int closes = 0;
};

TEST_P(GenericOffer, PaysThePlainOrDoubledAmountAndConfirms) {
  const OfferCase c = GetParam();
  // Every confirmation without a video would show a full-screen advert: that tells the flag apart.
  SetConfig("RewardViewFullAdPro", "1");
  Start();
  ShowOffer(c.ad, c.small);
  engine::Button* press = Pressed(c.press);
  EXPECT_EQ(adverts.Count("showFeedAd"), 1);
  EXPECT_FALSE(Live(press)) << "held while the feed advert shows";
  EXPECT_FALSE(Shown(view->CloseBtn));
  PastHolds();
  EXPECT_TRUE(Shown(view->CloseBtn));
  // The small button needs both flags, and the plain and advert buttons exclude each other. These
  // checks come after the holds because buttons may appear late.
  EXPECT_EQ(Shown(view->SmallGetBtn), c.ad && c.small);
  EXPECT_EQ(Shown(view->AdGetBtn), c.ad);
  EXPECT_EQ(Shown(view->GetBtn), !c.ad);

  const int64_t money = Player().Money;
  TapAndAnswer(press);
  EXPECT_EQ(adverts.Count("playVideoAd"), std::string(c.press) == "ad" ? 1 : 0);
  EXPECT_EQ(Player().Money - money, c.credited);
  EXPECT_EQ(gets, 1);
  // Taking the reward must not also count as dismissing the offer, or the opener would be told
  // twice.
  EXPECT_EQ(closes, 0);
  ASSERT_EQ(Current(), "ui_reward");
  auto* confirm = View<RewardView>("ui_reward");
  EXPECT_EQ(confirm->Num->text(), std::to_string(c.credited));
  EXPECT_EQ(confirm->Des->text(), Localize("message_des_money"));
  EXPECT_EQ(confirm->ItemIcon->sprite(), Localize("reward_icon_money_small"));
  // With the chance set to 1 the full-screen advert is certain, so its absence can only mean that
  // the confirmation knew a video had been watched.
  EXPECT_EQ(adverts.Count("playFullScreen"), c.watched ? 0 : 1);
}

// The doubling hangs on the small button being offered, not on the video alone: with a video
// required the 100 stays 100, and with the small button as the alternative the video pays 2 * 100
// = 200.
INSTANTIATE_TEST_SUITE_P(Offers, GenericOffer,
                         ::testing::Values(OfferCase{"plain", false, false, "get", 100, false},
                                           OfferCase{"video required", true, false, "ad", 100, true},
                                           OfferCase{"video doubles", true, true, "ad", 200, true},
                                           OfferCase{"small button", true, true, "small", 100, false}),
                         CaseName<OfferCase>);

TEST_F(GenericOffer, ReviewBuildPaysCoinsWithoutSmallButtonOrFeedAdvert) {
  SDKManager::SetInAudit(true);
  Start();
  // The offer is opened for money on purpose. In this build it must be paid in coins, as the
  // balances and the coin icon below show.
  ShowOffer(true, true, ERewardType::Money);
  EXPECT_EQ(adverts.Count("showFeedAd"), 0);
  // Nothing to wait for: the advert button and the close button are there at once.
  EXPECT_TRUE(Live(view->AdGetBtn));
  EXPECT_TRUE(Shown(view->CloseBtn));
  PastHolds();
  // Looked at again after the holds, because a button that is hidden at first could still be
  // brought in by a delayed step.
  EXPECT_FALSE(Shown(view->SmallGetBtn));
  const int64_t gold = Player().Gold;
  const int64_t money = Player().Money;
  TapAndAnswer(view->AdGetBtn);
  // The doubling still applies although the small button is not shown: 2 * 100 coins, with the
  // money balance unchanged.
  EXPECT_EQ(Player().Gold - gold, 200);
  EXPECT_EQ(Player().Money, money);
  ASSERT_EQ(Current(), "ui_reward");
  EXPECT_EQ(View<RewardView>("ui_reward")->ItemIcon->sprite(), Localize("reward_icon_gold_small"));
}

TEST_F(GenericOffer, AKindOtherThanCashOrCoinsClosesAtOnce) {
  Start();
  // This is a copy taken before the offer opens, so it keeps the old balances while the live
  // record may change.
  const PlayerData before = Player();
  ShowOffer(false, false, ERewardType::TimeGold);
  EXPECT_EQ(Current(), "");
  // The wait outlasts both delays, so a follow-up of the closed offer that still paid or called
  // back would be noticed.
  Seconds(3.0f);
  EXPECT_EQ(Player().Gold, before.Gold);
  EXPECT_EQ(Player().Money, before.Money);
  EXPECT_EQ(gets + closes, 0);
}

TEST_F(GenericOffer, AnAbandonedVideoPaysNothingAndTheOfferStays) {
  // The host is told to abandon the video before the offer is shown. The tap then starts an advert
  // that ends without a reward.
  adverts.adverts = HostAdverts::Abandon;
  Start();
  ShowOffer(true, true);
  PastHolds();
  const int64_t money = Player().Money;
  TapAndAnswer(view->AdGetBtn);
  EXPECT_EQ(Player().Money, money);
  EXPECT_EQ(Current(), "ui_getreward");
  EXPECT_EQ(gets, 0);
  // Closing still works and pays nothing.
  Tap(view->CloseBtn);
  EXPECT_EQ(Current(), "");
  // Only the close callback runs: the abandoned video has left the offer in a state where it can
  // still be dismissed normally.
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(Player().Money, money);
}

TEST_F(GenericOffer, TheConfirmationOfTheReviewBuildHoldsItsButtonsOnATimer) {
  SDKManager::SetInAudit(true);
  Start();
  ui->ShowUI("ui_reward", {ERewardType::Gold, 30});
  auto* confirm = View<RewardView>("ui_reward");
  EXPECT_EQ(adverts.Count("showFeedAd"), 0);
  EXPECT_FALSE(Live(confirm->SureButton));
  EXPECT_FALSE(Shown(confirm->CloseBtn));
  // With no feed advert to wait for, the hold runs on time alone. The two looks at 1.8 and 2.2
  // seconds enclose the 2 seconds configured in SetUp.
  Seconds(1.8f);
  EXPECT_FALSE(Live(confirm->SureButton));
  Seconds(0.4f);
  EXPECT_TRUE(Live(confirm->SureButton));
  EXPECT_TRUE(Shown(confirm->CloseBtn));
  EXPECT_EQ(confirm->Num->text(), "30");
  Tap(confirm->SureButton);
  EXPECT_EQ(Current(), "");
}

// --- the six offers: holds ----------------------------------------------------------------------

struct HoldCase {
  const char* what;
  const char* view;
  bool audit;
};

class OfferHolds : public Popups, public ::testing::WithParamInterface<HoldCase> {
 protected:
  // Opens the offer with the arguments its opener gives; returns its action and close buttons.
  std::pair<engine::Button*, engine::Button*> OpenOffer(const std::string& name) {
    if (name == "ui_charge") {
      ui->ShowUI(name, {});
      auto* v = View<ChargeView>(name);
      return {v->DoubleGetBtn, v->CloseBtn};
    }
    if (name == "ui_cleantable") {
      // This offer is about one particular table, so it has to be given the table as its argument.
      ui->ShowUI(name, {floor->Tables.at(0)});
      auto* v = View<CleanTableView>(name);
      return {v->CleanBtn, v->CloseBtn};
    }
    if (name == "ui_doubleprofit") {
      ui->ShowUI(name, {});
      auto* v = View<DoubleProfitView>(name);
      // The review build offers the doubling for coins in place of the video, so the action button
      // to watch is a different one there.
      return {SDKManager::InAudit() ? v->MoneyDoubleBtn : v->DoubleBtn, v->CloseBtn};
    }
    if (name == "ui_event") {
      ui->ShowUI(name, {std::function<void()>([] {})});
      auto* v = View<EventView>(name);
      return {v->GetBtn, v->CloseBtn};
    }
    if (name == "ui_offlineincome") {
      ui->ShowUI(name, {5});
      auto* v = View<OfflineIncomeView>(name);
      return {v->DoubleGetBtn, v->CloseBtn};
    }
    // Any name not handled above is opened as the publicity popup and read as a PublicityView. A
    // new offer therefore needs its own branch before this point.
    ui->ShowUI(name, {});
    auto* v = View<PublicityView>(name);
    return {v->GetBtn, v->CloseBtn};
  }
};

TEST_P(OfferHolds, ActionComesBackAfterTheDelayAndCloseWithTheFeedAdvert) {
  const HoldCase c = GetParam();
  SDKManager::SetInAudit(c.audit);
  Start();
  const auto [action, close] = OpenOffer(c.view);
  ASSERT_EQ(Current(), c.view);
  // The review cases are included here, in contrast to the generic offer, which shows no feed
  // advert in that build.
  EXPECT_EQ(adverts.Count("showFeedAd"), 1) << "these offers always show a feed advert";
  EXPECT_FALSE(Live(action));
  EXPECT_FALSE(Shown(close));
  // At 1.2 seconds the first delay has passed and the second has not, which is the one moment when
  // action and close button can differ.
  Seconds(1.2f);
  // The delayed show frees the action early, except in the review build.
  EXPECT_EQ(Live(action), !c.audit);
  EXPECT_FALSE(Shown(close));
  // At 2.2 seconds in total the feed advert's hold is over as well, so both buttons are due in
  // either build.
  Seconds(1.0f);
  EXPECT_TRUE(Live(action));
  EXPECT_TRUE(Shown(close));
  Tap(close);
  EXPECT_EQ(Current(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Views, OfferHolds,
    ::testing::Values(HoldCase{"charge", "ui_charge", false}, HoldCase{"clean table", "ui_cleantable", false},
                      HoldCase{"double profit", "ui_doubleprofit", false}, HoldCase{"event", "ui_event", false},
                      HoldCase{"offline income", "ui_offlineincome", false},
                      HoldCase{"publicity", "ui_publicity", false}, HoldCase{"charge in review", "ui_charge", true},
                      HoldCase{"double profit in review", "ui_doubleprofit", true},
                      HoldCase{"offline income in review", "ui_offlineincome", true}),
    CaseName<HoldCase>);

TEST_F(OfferHolds, ALateFollowUpOfAnEarlierShowingDoesNotFreeTheNextOne) {
  Start();
  auto [action, close] = OpenOffer("ui_charge");
  // The first showing opens at 0 and closes at 0.5 seconds, and the second opens at 1.0. The look
  // at 2.2 comes after the first advert's end at 2.0 but before the second's at 3.0, so the close
  // button must still be hidden; at 3.2 it must be there.
  Seconds(0.5f);
  TapRefused(action);  // held: the tap goes nowhere
  ui->CloseUI();
  Seconds(0.5f);
  std::tie(action, close) = OpenOffer("ui_charge");
  // The first showing's feed advert ends now; this showing's only a second later.
  Seconds(1.2f);
  EXPECT_FALSE(Shown(close));
  Seconds(1.0f);
  EXPECT_TRUE(Shown(close));
}

// --- charge income ------------------------------------------------------------------------------

struct ChargeCase {
  const char* what;
  const char* press;  // "get", "double" or "close"
  int coins;
  // Progress expected on the test's task, which must move by the amount really paid out.
  int task;
  int left;           // charge income afterwards
};

class ChargeOffer : public Popups, public ::testing::WithParamInterface<ChargeCase> {};

TEST_P(ChargeOffer, TakesTheCounterPlainOrDoubledOnce) {
  const ChargeCase c = GetParam();
  // A single task makes the progress easy to read. Its goal of 100000 is far above the 74 coins a
  // case can earn, so the task stays unfinished and pays no reward that would blur the coin count.
  SetTable("Task", R"([{"taskId": "charge_test", "preTaskId": "", "tabType": 1, "taskType": 4,
      "needCount": 100000, "desc": "", "rewardType": 2, "rewardCount": 1, "rewardIcon": "",
      "rewardName": "", "window": "", "sort": 1}])");
  Start([](PlayerData& p) { p.ManageData.ChargeIncome = 37; });
  Tap(page->ChargeIncomBtn);
  ASSERT_EQ(Current(), "ui_charge");
  auto* view = View<ChargeView>("ui_charge");
  EXPECT_EQ(view->Num->text(), "+37");
  PastHolds();
  const int64_t gold = Player().Gold;
  const std::string press = c.press;
  TapAndAnswer(press == "get" ? view->GetBtn : press == "double" ? view->DoubleGetBtn : view->CloseBtn);
  EXPECT_EQ(Player().Gold - gold, c.coins);
  EXPECT_EQ(Player().TaskData.GetTask("charge_test").Count, c.task);
  EXPECT_EQ(Player().ManageData.ChargeIncome, c.left);
  EXPECT_EQ(Current(), "");
  // A payout sends exactly one flight of coins; closing pays nothing and must not play the effect
  // either.
  EXPECT_EQ(Flights(ERewardType::Gold), c.coins > 0 ? 1 : 0);
  EXPECT_EQ(adverts.Count("playVideoAd"), press == "double" ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Choices, ChargeOffer,
                         ::testing::Values(ChargeCase{"plain", "get", 37, 37, 0},
                                           // Twice the income, for coins and task alike.
                                           ChargeCase{"doubled", "double", 74, 74, 0},
                                           ChargeCase{"closed", "close", 0, 0, 37}),
                         CaseName<ChargeCase>);

// --- offline income -----------------------------------------------------------------------------

struct OfflineOfferCase {
  const char* what;
  int doublesToday;
  // Whether the video button is tapped before the offer is closed.
  bool tryDouble;
  int coins;
  int doublesAfter;
  bool refused;
};

class OfflineOffer : public Popups, public ::testing::WithParamInterface<OfflineOfferCase> {};

TEST_P(OfflineOffer, ClosingTakesThePlainIncomeAndTheVideoDoublesIt) {
  const OfflineOfferCase c = GetParam();
  Start([&c](PlayerData& p) {
    Income(p, 5);
    p.OfflineTime = 10 * 3600;
    // This counter starts above zero and must be zero at the end of each case, while the coins
    // credited match the plain or doubled figure on show.
    p.ManageData.ChargeIncome = 40;
    p.OfflineIncomDoubleCount = c.doublesToday;
  });
  // The test opens nothing itself: the offer must come up from Start because of the offline time
  // in the record.
  ASSERT_EQ(Current(), "ui_offlineincome");
  auto* view = View<OfflineIncomeView>("ui_offlineincome");
  EXPECT_EQ(view->GoldNum->text(), "+1500");
  EXPECT_EQ(view->LeaveCount->text(), LocalizeFormat("leave_count", {10 - c.doublesToday}));
  PastHolds();
  const int64_t gold = Player().Gold;
  if (c.tryDouble) TapAndAnswer(view->DoubleGetBtn);
  // With the 10 doublings used up the tap must be turned away before any video starts, and the
  // offer must stay so that the plain income can still be taken.
  if (c.refused) {
    EXPECT_EQ(Toast(), Localize("count_not_enough"));
    EXPECT_EQ(adverts.Count("playVideoAd"), 0);
    ASSERT_EQ(Current(), "ui_offlineincome");
  }
  // A successful doubling closes the offer by itself. In the other cases it is still open, and the
  // close button is what pays the plain 1500.
  if (Current() == "ui_offlineincome") Tap(view->CloseBtn);
  EXPECT_EQ(Current(), "");
  EXPECT_EQ(Player().Gold - gold, c.coins);
  EXPECT_EQ(Player().OfflineIncomDoubleCount, c.doublesAfter);
  EXPECT_EQ(Player().ManageData.ChargeIncome, 0);
  EXPECT_EQ(Flights(ERewardType::Gold), 1);
}

INSTANTIATE_TEST_SUITE_P(Choices, OfflineOffer,
                         ::testing::Values(OfflineOfferCase{"closed", 0, false, 1500, 0, false},
                                           OfflineOfferCase{"doubled", 0, true, 3000, 1, false},
                                           OfflineOfferCase{"no doubling left", 10, true, 1500, 10, true}),
                         CaseName<OfflineOfferCase>);

// --- the special visitor ------------------------------------------------------------------------

class VisitorOffer : public Popups {
 protected:
  void SetUp() override {
    Popups::SetUp();
    SetConfig("EventGenerateTime", "5");
    // One event with equal minimum and maximum leaves nothing random. The factor of 2 on an income
    // of 30 gives the 60 coins expected below.
    SetTable("Event", R"([{"id": 3, "title": "老主顾", "titleBg": "ui_bg_event_title_3", "rewardType": 3,
        "rewardIcon": "ui_icon_timegold", "rewardMin": 2, "rewardMax": 2}])");
  }
  // Looks for an active visitor only, since the same figure is kept for reuse and may still be
  // among the characters while it is switched off.
  EventMan* Visitor() const {
    for (Character* c : floor->Characters())
      if (auto* v = dynamic_cast<EventMan*>(c); v != nullptr && v->node()->ActiveSelf()) return v;
    return nullptr;
  }
  // Stops on the very frame in which the condition first holds, so the caller sees that state
  // before it moves on. The condition is tested after each tick and not before the first one;
  // running out of time returns false.
  bool RunUntil(const std::function<bool()>& done, float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kFrame); ++i) {
      engine_->Tick(kFrame);
      if (done()) return true;
    }
    return false;
  }
  // Waits for the visitor and taps it.
  EventView* TapVisitor() {
    EXPECT_TRUE(RunUntil([&] { return Visitor() != nullptr && Visitor()->State() == CharacterState::Wait; }, 40));
    visitor = Visitor();
    // EXPECT_TRUE does not stop a failed wait, so this return prevents the use of a null visitor.
    // The callers assert on the result.
    if (visitor == nullptr) return nullptr;
    Tap(visitor->Btn);
    TapRefused(visitor->Btn);  // a second tap meets the popup's backdrop
    EXPECT_EQ(Current(), "ui_event");
    return View<EventView>("ui_event");
  }
  // Kept after the popup closes so the tests can follow the same figure while it leaves and
  // returns.
  EventMan* visitor = nullptr;
};

TEST_F(VisitorOffer, AWatchedVideoPaysTheRewardAndTheVisitorLeaves) {
  Start([](PlayerData& p) { Income(p, 30); });
  EventView* view = TapVisitor();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->RewardNum->text(), "+60");
  EXPECT_EQ(view->Title->text(), "老主顾");
  EXPECT_EQ(view->LeaveCount->text(), LocalizeFormat("leave_count", {10}));
  PastHolds();
  const int64_t gold = Player().Gold;
  TapAndAnswer(view->GetBtn);
  // The amount paid must equal the figure shown, 30 * 2 = 60, and the video uses up one of the
  // day's 10 visits.
  EXPECT_EQ(Player().Gold - gold, 60);
  EXPECT_EQ(Player().EventCount, 1);
  EXPECT_EQ(Flights(ERewardType::Gold), 1);
  EXPECT_EQ(Current(), "");
  EXPECT_EQ(visitor->State(), CharacterState::Leave);
  EXPECT_EQ(visitor->StateTxt->text(), "离开");
  // A leaving visitor must not be tappable, or the offer could be opened again for a reward
  // already paid.
  EXPECT_FALSE(visitor->Btn->interactable);
  EXPECT_TRUE(RunUntil([&] { return visitor->State() == CharacterState::Reset; }, 30));
  // The floor must be free again once the figure is reset; otherwise no further visitor could
  // come.
  EXPECT_FALSE(floor->Event());
}

TEST_F(VisitorOffer, ClosedWithoutRewardTheNextVisitorComesAfterTheInterval) {
  Start([](PlayerData& p) { Income(p, 30); });
  EventView* view = TapVisitor();
  ASSERT_NE(view, nullptr);
  PastHolds();
  const int64_t gold = Player().Gold;
  Tap(view->CloseBtn);
  EXPECT_EQ(Current(), "");
  EXPECT_EQ(Player().Gold, gold);
  // Turning the offer down does not use up one of the day's visits.
  EXPECT_EQ(Player().EventCount, 0);
  EXPECT_EQ(adverts.Count("playVideoAd"), 0);
  ASSERT_EQ(visitor->State(), CharacterState::Leave);
  ASSERT_TRUE(RunUntil([&] { return visitor->State() == CharacterState::Reset; }, 30));
  EXPECT_FALSE(floor->Event());
  // Nobody while the interval runs; then the next one, the same figure reused.
  Seconds(4.7f);
  EXPECT_FALSE(floor->Event());
  // The interval counts from the reset. At 4.7 seconds the configured 5 have not passed; at 5.2
  // they have.
  Seconds(0.5f);
  EXPECT_TRUE(floor->Event());
  EXPECT_EQ(Visitor(), visitor);
  EXPECT_EQ(visitor->State(), CharacterState::EnterWait);
}

// --- clean table --------------------------------------------------------------------------------

struct CleanCase {
  const char* what;
  bool take;
};

class CleanTableOffer : public Popups, public ::testing::WithParamInterface<CleanCase> {};

TEST_P(CleanTableOffer, CleansAtOnceAndTheRewardWaitsToBeTaken) {
  const bool take = GetParam().take;
  // Equal minimum and maximum fix the reward at 120 coins, so the amount needs no range check.
  SetTable("CleanTable", R"([{"id": 1, "rewardType": 2, "rewardIcon": "ui_icon_cp_big", "rewardMin": 120,
      "rewardMax": 120}])");
  Start([](PlayerData& p) {
    p.RestaurantData.TableList.at(0).Unlock = true;
    p.RestaurantData.TableList.at(0).DirtyDegree = 10;
  });
  // Gives the floor time to react to the dirty table and bring up its clean button, which the next
  // step taps.
  Seconds(1.0f);
  Table* table = floor->Tables.at(0);
  Tap(table->CleanBtn);
  ASSERT_EQ(Current(), "ui_cleantable");
  auto* view = View<CleanTableView>("ui_cleantable");
  EXPECT_EQ(view->Table->sprite(), table->TableImage->sprite());
  EXPECT_TRUE(Shown(view->CleanBtn));
  EXPECT_FALSE(Shown(view->GetBtn));
  PastHolds();
  // Closing before cleaning changes nothing; the clean needs the video.
  TapAndAnswer(view->CleanBtn);
  // The table is clean as soon as the video ends, before the reward is taken, and the popup swaps
  // its clean button for the get button.
  EXPECT_EQ(Player().RestaurantData.TableList.at(0).DirtyDegree, 0);
  EXPECT_FALSE(Shown(table->CleanBtn));
  EXPECT_FALSE(Shown(view->CleanBtn));
  EXPECT_TRUE(Shown(view->GetBtn));
  EXPECT_EQ(view->RewardNum->text(), "+120");
  EXPECT_EQ(view->RewardIcon->sprite(), "ui_icon_cp_big");
  // An ordinary reward is news, not an error.
  EXPECT_TRUE(log.Contains("获得奖励: 2"));
  EXPECT_FALSE(log.Contains("获得奖励", engine::LogLevel::Warn));

  const int64_t gold = Player().Gold;
  Tap(take ? view->GetBtn : view->CloseBtn);
  EXPECT_EQ(Current(), "");
  // Closing after the clean gives up the 120 coins, but not the clean itself.
  EXPECT_EQ(Player().Gold - gold, take ? 120 : 0);
  EXPECT_EQ(Flights(ERewardType::Gold), take ? 1 : 0);
  EXPECT_EQ(Player().RestaurantData.TableList.at(0).DirtyDegree, 0);
  // Loading the record again proves that the clean was saved and not just changed in memory.
  data->LoadPlayerData();
  EXPECT_EQ(data->PlayerData()->RestaurantData.TableList.at(0).DirtyDegree, 0);
}

INSTANTIATE_TEST_SUITE_P(Endings, CleanTableOffer,
                         ::testing::Values(CleanCase{"taken", true}, CleanCase{"closed", false}),
                         CaseName<CleanCase>);

// --- double profit ------------------------------------------------------------------------------

struct DoubleCase {
  const char* what;
  bool audit;
  int usedToday;
  int gold;
  const char* toast;  // key, or ""
  // Coins expected afterwards; a refusal leaves them equal to the starting amount.
  int goldAfter;
};

class DoubleProfitOffer : public Popups, public ::testing::WithParamInterface<DoubleCase> {};

TEST_P(DoubleProfitOffer, DoublesForAVideoOrTheCoinPriceWithinTheDailyCount) {
  const DoubleCase c = GetParam();
  SDKManager::SetInAudit(c.audit);
  SetConfig("DoubleProfitCount", "10");
  SetConfig("DoubleNeedMoney", "500");
  Start([&c](PlayerData& p) {
    p.DoubleProfitCount = c.usedToday;
    p.Gold = c.gold;
  });
  Tap(page->DoubleProfitBtn);
  ASSERT_EQ(Current(), "ui_doubleprofit");
  auto* view = View<DoubleProfitView>("ui_doubleprofit");
  // Exactly one of the two ways to pay is on offer, chosen by the build: a video normally, coins
  // in review.
  EXPECT_EQ(Shown(view->DoubleBtn), !c.audit);
  EXPECT_EQ(Shown(view->MoneyDoubleBtn), c.audit);
  EXPECT_EQ(view->NeedMoney->text(), "500");
  EXPECT_EQ(view->LeaveCount->text(), LocalizeFormat("leave_count", {10 - c.usedToday}));
  PastHolds();
  TapAndAnswer(c.audit ? view->MoneyDoubleBtn : view->DoubleBtn);
  EXPECT_EQ(Current(), "ui_doubleprofit") << "the offer stays open";
  EXPECT_EQ(Player().Gold, c.goldAfter);
  // A case with a toast key expects a refusal: no use counted, no time granted, no video started.
  // It returns here because the checks below describe a success.
  if (*c.toast) {
    EXPECT_EQ(Toast(), Localize(c.toast));
    EXPECT_EQ(Player().DoubleProfitCount, c.usedToday);
    EXPECT_LE(Player().DoubleProfitTimeLeft(), 0);
    EXPECT_EQ(adverts.Count("playVideoAd"), 0);
    return;
  }
  EXPECT_EQ(adverts.Count("playVideoAd"), c.audit ? 0 : 1);
  EXPECT_EQ(Player().DoubleProfitCount, c.usedToday + 1);
  // The time left is read a little after it was granted and depends on a running clock, hence the
  // tolerance of 2 around 600 seconds.
  EXPECT_NEAR(static_cast<double>(Player().DoubleProfitTimeLeft()), 600.0, 2.0);
  EXPECT_EQ(view->LeaveCount->text(), LocalizeFormat("leave_count", {10 - c.usedToday - 1}));
  // The page's countdown started again with the new time.
  EXPECT_TRUE(page->DoubleProfitDisplay().IsRunning());
  EXPECT_NE(page->DoubleProfitTxt->text(), "收益翻倍");
}

// The price is 500, so 800 coins become 300 and 499 fall one short. The last case has coins
// enough, so its refusal can only come from the daily count of 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoubleProfitOffer,
    ::testing::Values(DoubleCase{"video", false, 0, 0, "", 0},
                      DoubleCase{"used up", false, 10, 0, "count_not_enough", 0},
                      DoubleCase{"coins in review", true, 3, 800, "", 300},
                      DoubleCase{"too few coins in review", true, 3, 499, "money_not_enough", 499},
                      DoubleCase{"used up in review", true, 10, 800, "count_not_enough", 800}),
    CaseName<DoubleCase>);

// --- publicity ----------------------------------------------------------------------------------

struct PublicityOfferCase {
  const char* what;
  // Refills already used; the limit is 10, so a start at 9 still allows one and a start at 10
  // allows none.
  int refillsToday;
  int chargesAfter;
};

class PublicityOffer : public Popups, public ::testing::WithParamInterface<PublicityOfferCase> {};

TEST_P(PublicityOffer, AVideoRefillsTheChargesWithinTheDailyCount) {
  const PublicityOfferCase c = GetParam();
  SetConfig("PublicityAdCount", "10");
  // The refill is larger than the maximum on purpose: 0 + 6 must be cut to 5, although the popup
  // announces +6.
  SetConfig("PublicityAdAddCount", "6");
  SetConfig("PublicityMax", "5");
  Start([&c](PlayerData& p) {
    p.PublicityLeaveCount = 0;
    p.PublicityAdCount = c.refillsToday;
  });
  Tap(page->PublicityBtn);
  ASSERT_EQ(Current(), "ui_publicity");
  auto* view = View<PublicityView>("ui_publicity");
  EXPECT_EQ(view->Num->text(), "+6");
  PastHolds();
  TapAndAnswer(view->GetBtn);
  EXPECT_EQ(Current(), "ui_publicity");
  EXPECT_EQ(Player().PublicityLeaveCount, c.chargesAfter);
  const bool refused = c.refillsToday >= 10;
  // A refused tap must not count as a refill, so the number stays at 10 and the popup goes on
  // showing none left.
  EXPECT_EQ(Player().PublicityAdCount, c.refillsToday + (refused ? 0 : 1));
  EXPECT_EQ(Toast(), refused ? Localize("count_not_enough") : "");
  EXPECT_EQ(view->LeaveCount->text(), LocalizeFormat("leave_count", {10 - Player().PublicityAdCount}));
  // The bar on the main page is updated while frames run, so it is given two before it is read. It
  // must then show 5 / 5 = 1, or 0 after a refusal.
  Frames(2);
  EXPECT_FLOAT_EQ(page->PublicityBar->value(), static_cast<float>(c.chargesAfter) / 5.0f);
}

INSTANTIATE_TEST_SUITE_P(Refills, PublicityOffer,
                         ::testing::Values(PublicityOfferCase{"capped at the maximum", 0, 5},
                                           PublicityOfferCase{"last one today", 9, 5},
                                           PublicityOfferCase{"used up", 10, 0}),
                         CaseName<PublicityOfferCase>);
