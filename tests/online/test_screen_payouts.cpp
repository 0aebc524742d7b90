// The seven-day and daily-benefit payouts end to end over real HTTP on 127.0.0.1: the main scene
// with the screens, WeChatUtil and the game's client against our own server in-process. One payout
// in flight per screen, the answer lost after the server paid, a double tap, the review build: the
// ledger and the record must agree that each payout happened once.
#include "features/sevenday/seven_goal_data.h"
#include "online/payout_online_fixture.h"
#include "player/daily_benefits.h"
#include "ui/benefits/daily_benefits_item.h"
#include "ui/benefits/daily_benefits_view.h"
#include "ui/sevenday/seven_goal_view.h"

namespace {

// The shipped tables: item 12 can be taken twice (1201, 1202); the event's item 1 (1000101) needs
// a score of 250.
constexpr int kTwice = 12;

class ScreenPayouts : public PayoutOnlineFixture {
 protected:
  DailyBenefitsView* OpenBenefits() {
    Tap(page->DailyBenefitBtn);
    For(0.3);
    auto* view = View<DailyBenefitsView>("ui_withDrawVideo");
    Require(view != nullptr && Current() == "ui_withDrawVideo", "the daily-benefit button opens its screen");
    return view;
  }
  SevenGoalView* OpenSeven() {
    Tap(page->SevenGoalBtn);
    For(0.05);
    auto* view = View<SevenGoalView>("ui_sevengoal");
    Require(view != nullptr && Current() == "ui_sevengoal", "the seven-day button opens its screen");
    return view;
  }
  static DailyBenefitsItem* Row(DailyBenefitsView* view, int id) {
    for (DailyBenefitsItem* item : view->Items())
      if (item->Id() == id) return item;
    Require(false, "no row for item " + std::to_string(id));
    return nullptr;
  }
  WithDrawVideoData& Item(int id) { return *Must(DailyBenefits::FindItem(Player().WithDrawVideoDataList, id)); }
  std::vector<std::string> LedgerIds(const std::string& player) {
    std::vector<std::string> ids;
    for (const LedgerEntry& e : Ledger(player)) ids.push_back(e.withdrawId);
    return ids;
  }
  // Every withdraw button of the screen takes taps exactly when its item can be withdrawn.
  static bool AllHeld(DailyBenefitsView* view) {
    for (const DailyBenefitsItem* item : view->Items())
      if (item->WithDrawBtn->IsInteractable()) return false;
    return true;
  }
  static void Full(PlayerData& p) {
    DailyBenefits::SyncItems(p.WithDrawVideoDataList);
    for (WithDrawVideoData& item : p.WithDrawVideoDataList) item.Progress = 1.0f;
  }
};

TEST_F(ScreenPayouts, ADailyBenefitIsPaidForItsNextIdAndEveryButtonWaitsForTheAnswer) {
  Begin("benefit", 0, true, Full);
  DailyBenefitsView* view = OpenBenefits();
  Tap(Row(view, kTwice)->WithDrawBtn);
  EXPECT_TRUE(view->PayoutInFlight());
  EXPECT_TRUE(AllHeld(view)) << "one payout at a time";
  ASSERT_TRUE(Until([&] { return !view->PayoutInFlight(); }));
  EXPECT_EQ(toasts->Take(), std::vector<std::string>{Localize("withdraw_success")});
  EXPECT_EQ(Item(kTwice).LeaveCount, 1);
  EXPECT_FLOAT_EQ(Item(kTwice).Progress, 0.0f);
  EXPECT_FALSE(Row(view, kTwice)->WithDrawBtn->IsInteractable());
  EXPECT_TRUE(Row(view, 11)->WithDrawBtn->IsInteractable());

  Item(kTwice).Progress = 1.0f;
  ui->ReturnHome();
  view = OpenBenefits();
  Tap(Row(view, kTwice)->WithDrawBtn);
  ASSERT_TRUE(Until([&] { return !view->PayoutInFlight(); }));
  EXPECT_EQ(LedgerIds("benefit"), (std::vector<std::string>{"1201", "1202"}));
  EXPECT_TRUE(Item(kTwice).Finished);
  data->LoadPlayerData();
  EXPECT_EQ(Item(kTwice).LeaveCount, 0);
}

TEST_F(ScreenPayouts, ADoubleTapOnADailyBenefitSendsOnePayout) {
  Begin("tapper", 0, true, Full);
  DailyBenefitsView* view = OpenBenefits();
  // The answer takes a moment, so every tap below lands while the payout is on its way.
  SetFaults(R"({"endpoints": {"withdraw": {"delay_ms": 300, "times": 1}}})");
  const engine::Vec2 at = Row(view, kTwice)->WithDrawBtn->node()->WorldPosition().XY();
  const engine::Vec2 other = Row(view, 11)->WithDrawBtn->node()->WorldPosition().XY();
  engine::HitTest::Tap(root, at);
  engine_->Tick(0.01f);
  engine::HitTest::Tap(root, at);
  engine::HitTest::Tap(root, other);  // another item while the first is on its way
  ASSERT_TRUE(Until([&] { return !view->PayoutInFlight(); }));
  For(0.2);
  EXPECT_EQ(Outcomes(net_id::kWithdraw).size(), 1u);
  EXPECT_EQ(LedgerIds("tapper"), std::vector<std::string>{"1201"});
  EXPECT_EQ(Item(kTwice).LeaveCount, 1);
  EXPECT_EQ(Item(11).LeaveCount, 1);
  EXPECT_EQ(toasts->Take(), std::vector<std::string>{Localize("withdraw_success")});
}

// The answer is lost after the server paid: "withdraw_fail", the item as it was; the next press
// sends the same id, the server tells its yes again, and the item is taken once.
TEST_F(ScreenPayouts, ADailyBenefitWhoseReplyWasLostIsTakenOnceOnTheNextPress) {
  Begin("dropped", 0, true, Full);
  DailyBenefitsView* view = OpenBenefits();
  SetFaults(R"({"endpoints": {"withdraw": {"fault": "drop_after_commit", "times": 1}}})");
  Tap(Row(view, kTwice)->WithDrawBtn);
  ASSERT_TRUE(Until([&] { return !view->PayoutInFlight(); }));
  EXPECT_EQ(toasts->Take(), std::vector<std::string>{Localize("withdraw_fail")});
  EXPECT_EQ(Item(kTwice).LeaveCount, 2);
  EXPECT_TRUE(Row(view, kTwice)->WithDrawBtn->IsInteractable());
  EXPECT_EQ(LedgerIds("dropped"), std::vector<std::string>{"1201"}) << "the server paid";

  Tap(Row(view, kTwice)->WithDrawBtn);
  ASSERT_TRUE(Until([&] { return !view->PayoutInFlight(); }));
  EXPECT_EQ(Outcomes(net_id::kWithdraw), (std::vector<std::string>{"paid fault:drop_after_commit", "replayed"}));
  EXPECT_EQ(toasts->Take(), std::vector<std::string>{Localize("withdraw_success")});
  EXPECT_EQ(Item(kTwice).LeaveCount, 1);
  EXPECT_EQ(LedgerIds("dropped"), std::vector<std::string>{"1201"});
}

TEST_F(ScreenPayouts, TheSevenDayWithdrawalIsSentAndMarkedOnlyOnTheServersYes) {
  Begin("seven", 0, true, [](PlayerData& p) { p.SevenGoalDatas.CurrentProgress = 250; });
  SevenGoalView* view = OpenSeven();
  Tap(view->DrawBtn);
  EXPECT_TRUE(view->PayoutInFlight());
  EXPECT_FALSE(view->DrawBtn->IsInteractable());
  EXPECT_EQ(Must(Player().SevenGoalDatas.GetWithDrawInfo(1))->Status, SevenWithDrawStatus::Open);
  EXPECT_TRUE(toasts->Take().empty()) << "nothing is said before the answer";
  ASSERT_TRUE(Until([&] { return !view->PayoutInFlight(); }));
  EXPECT_EQ(toasts->Take(), std::vector<std::string>{Localize("withdraw_success")});
  EXPECT_EQ(LedgerIds("seven"), std::vector<std::string>{"1000101"});
  data->LoadPlayerData();
  EXPECT_EQ(Must(Player().SevenGoalDatas.GetWithDrawInfo(1))->Status, SevenWithDrawStatus::WithDrawn);

  // Once is all.
  ui->ReturnHome();
  view = OpenSeven();
  Tap(view->DrawBtn);
  For(0.2);
  EXPECT_EQ(toasts->Take(), std::vector<std::string>{Localize("withdraw_haveDone")});
  EXPECT_EQ(Outcomes(net_id::kWithdraw).size(), 1u);
}

TEST_F(ScreenPayouts, ASevenDayWithdrawalTheServerRefusesStaysOpen) {
  Begin("unbound-on-server", 0, false, [](PlayerData& p) { p.SevenGoalDatas.CurrentProgress = 250; });
  Player().BindWeChat = true;  // the phone thinks so; the server knows no binding
  SevenGoalView* view = OpenSeven();
  Tap(view->DrawBtn);
  ASSERT_TRUE(Until([&] { return !view->PayoutInFlight(); }));
  EXPECT_EQ(toasts->Take(), std::vector<std::string>{Localize("withdraw_fail")});
  EXPECT_EQ(Must(Player().SevenGoalDatas.GetWithDrawInfo(1))->Status, SevenWithDrawStatus::Open);
  EXPECT_TRUE(LedgerIds("unbound-on-server").empty());
  EXPECT_TRUE(view->DrawBtn->IsInteractable());
}

TEST_F(ScreenPayouts, AnUnboundPlayersFirstPressOnlyBinds) {
  Begin("newcomer", 0, false, [](PlayerData& p) { p.SevenGoalDatas.CurrentProgress = 250; });
  SevenGoalView* view = OpenSeven();
  Tap(view->DrawBtn);
  ASSERT_TRUE(Until([&] { return Player().BindWeChat; }));
  EXPECT_FALSE(view->PayoutInFlight());
  EXPECT_TRUE(Outcomes(net_id::kWithdraw).empty());
  Tap(view->DrawBtn);
  ASSERT_TRUE(Until([&] { return !view->PayoutInFlight(); }));
  EXPECT_EQ(LedgerIds("newcomer"), std::vector<std::string>{"1000101"});
}

// The review build's game server hears nothing and answers nothing: the screen's buttons must not
// wait for good. (The seven-day screen offers no withdrawal there at all.)
TEST_F(ScreenPayouts, TheReviewBuildSendsNothingAndHoldsNoButton) {
  Begin("review", 0, true, Full);
  SDKManager::SetInAudit(true);
  DailyBenefitsView* view = OpenBenefits();
  Tap(Row(view, kTwice)->WithDrawBtn);
  EXPECT_FALSE(view->PayoutInFlight());
  EXPECT_TRUE(Row(view, kTwice)->WithDrawBtn->IsInteractable());
  Tap(Row(view, 11)->WithDrawBtn);
  For(0.2);
  EXPECT_TRUE(Outcomes(net_id::kWithdraw).empty());
  EXPECT_EQ(Item(kTwice).LeaveCount, 2);
  EXPECT_EQ(Item(11).LeaveCount, 1);
}

}  // namespace
