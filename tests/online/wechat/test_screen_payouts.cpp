// The seven-day and daily-benefit payouts end to end over real HTTP on 127.0.0.1: the main scene
// with the screens, WeChatUtil and the game's client against our own server in-process. One payout
// in flight per screen, the answer lost after the server paid, a double tap, the review build: the
// ledger and the record must agree that each payout happened once.
#include "features/sevenday/seven_goal_data.h"
#include "online/wechat/payout_online_fixture.h"
#include "player/daily_benefits.h"
#include "ui/benefits/daily_benefits_item.h"
#include "ui/benefits/daily_benefits_view.h"
#include "ui/sevenday/seven_goal_view.h"

namespace {

// The shipped tables: item 12 can be taken twice (1201, 1202), each after 5 to 10 of the screen's
// videos; the event's item 1 (1000101) needs a score of 250, which only day 7 reaches, and the
// server pays it from then on to a player with at least 8 ordinary videos.
constexpr int kTwice = 12;
constexpr const char* kDay1 = "2026-05-04 10:00:00";
constexpr const char* kDay7 = "2026-05-10 10:00:00";
constexpr int kSevenDayVideos = 8;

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
  // The player watches the screen's video until item `id` is full, as a player does, and the
  // server has counted every one of them.
  void WatchUntilFull(DailyBenefitsView* view, int id) {
    for (int i = 0; i < 40 && Item(id).Progress < 1.0f; ++i) {
      const size_t counted = Outcomes(net_id::kAddAdCount).size();
      Tap(view->AdBtn);
      Require(Until([&] { return Outcomes(net_id::kAddAdCount).size() > counted; }), "the server hears of the video");
      Require(Current() == "ui_tipsView", "the video's tip shows");
      ui->CloseTop();
      For(0.05);
    }
    Require(Item(id).Progress >= 1.0f, "the item fills");
  }
  // A player in the seven-day event since `kDay1` with the score of its withdrawal, on day 7.
  void BeginSevenDay(const std::string& playerId, bool bound) {
    SetNow(kDay1);
    Begin(playerId, kSevenDayVideos, bound, [](PlayerData& p) { p.SevenGoalDatas.CurrentProgress = 250; });
    SetNow(kDay7);
  }
  static void Full(PlayerData& p) {
    DailyBenefits::SyncItems(p.WithDrawVideoDataList);
    for (WithDrawVideoData& item : p.WithDrawVideoDataList) item.Progress = 1.0f;
  }
};

TEST_F(ScreenPayouts, ADailyBenefitIsPaidForItsNextIdAndEveryButtonWaitsForTheAnswer) {
  Begin("benefit", 0, true, nullptr);
  DailyBenefitsView* view = OpenBenefits();
  WatchUntilFull(view, kTwice);
  Tap(Row(view, kTwice)->WithDrawBtn);
  EXPECT_TRUE(view->PayoutInFlight());
  EXPECT_TRUE(AllHeld(view)) << "one payout at a time";
  ASSERT_TRUE(Until([&] { return !view->PayoutInFlight(); }));
  EXPECT_EQ(toasts->Take(), std::vector<std::string>{Localize("withdraw_success")});
  EXPECT_EQ(Item(kTwice).LeaveCount, 1);
  EXPECT_FLOAT_EQ(Item(kTwice).Progress, 0.0f);
  EXPECT_FALSE(Row(view, kTwice)->WithDrawBtn->IsInteractable());
  EXPECT_TRUE(Row(view, 11)->WithDrawBtn->IsInteractable());

  ui->ReturnHome();
  view = OpenBenefits();
  WatchUntilFull(view, kTwice);
  Tap(Row(view, kTwice)->WithDrawBtn);
  ASSERT_TRUE(Until([&] { return !view->PayoutInFlight(); }));
  EXPECT_EQ(LedgerIds("benefit"), (std::vector<std::string>{"1201", "1202"}));
  EXPECT_TRUE(Item(kTwice).Finished);
  // The row now looks taken, not empty.
  EXPECT_TRUE(Row(view, kTwice)->DoneObj->ActiveSelf());
  EXPECT_FALSE(Row(view, kTwice)->WithDrawBtn->node()->ActiveSelf());
  data->LoadPlayerData();
  EXPECT_EQ(Item(kTwice).LeaveCount, 0);
}

TEST_F(ScreenPayouts, ADoubleTapOnADailyBenefitSendsOnePayout) {
  Begin("tapper", 0, true, nullptr);
  DailyBenefitsView* view = OpenBenefits();
  WatchUntilFull(view, kTwice);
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
  Begin("dropped", 0, true, nullptr);
  DailyBenefitsView* view = OpenBenefits();
  WatchUntilFull(view, kTwice);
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
  BeginSevenDay("seven", true);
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
  BeginSevenDay("newcomer", false);
  SevenGoalView* view = OpenSeven();
  Tap(view->DrawBtn);
  ASSERT_TRUE(Until([&] { return Player().BindWeChat; }));
  EXPECT_FALSE(view->PayoutInFlight());
  EXPECT_TRUE(Outcomes(net_id::kWithdraw).empty());
  Tap(view->DrawBtn);
  ASSERT_TRUE(Until([&] { return !view->PayoutInFlight(); }));
  EXPECT_EQ(LedgerIds("newcomer"), std::vector<std::string>{"1000101"});
}

// As on the withdrawal screen, a full daily benefit pressed while WeChat is unbound starts the
// binding and sends nothing; once bound, the next press is paid.
TEST_F(ScreenPayouts, AnUnboundPlayersFirstPressOnADailyBenefitOnlyBinds) {
  Begin("unbound-benefit", 0, false, nullptr);
  DailyBenefitsView* view = OpenBenefits();
  WatchUntilFull(view, 11);
  toasts->Take();
  Tap(Row(view, 11)->WithDrawBtn);
  ASSERT_TRUE(Until([&] { return Player().BindWeChat; }));
  EXPECT_FALSE(view->PayoutInFlight());
  EXPECT_TRUE(Outcomes(net_id::kWithdraw).empty());
  for (const std::string& toast : toasts->Take()) EXPECT_NE(toast, Localize("withdraw_fail"));
  EXPECT_EQ(Item(11).LeaveCount, 1);
  Tap(Row(view, 11)->WithDrawBtn);
  ASSERT_TRUE(Until([&] { return !view->PayoutInFlight(); }));
  EXPECT_EQ(LedgerIds("unbound-benefit"), std::vector<std::string>{"1101"});
}

// A phone whose record claims the event's score before day 7 (or a made-up request for it): the
// server refuses, the phone says so and the item stays open.
TEST_F(ScreenPayouts, ASevenDayWithdrawalBeforeItsDayIsRefusedAndStaysOpen) {
  SetNow(kDay1);
  Begin("early", kSevenDayVideos, true, [](PlayerData& p) { p.SevenGoalDatas.CurrentProgress = 250; });
  SevenGoalView* view = OpenSeven();
  Tap(view->DrawBtn);
  ASSERT_TRUE(Until([&] { return !view->PayoutInFlight(); }));
  EXPECT_EQ(toasts->Take(), std::vector<std::string>{Localize("withdraw_fail")});
  EXPECT_EQ(Outcomes(net_id::kWithdraw), std::vector<std::string>{"refused:not_yet"});
  EXPECT_EQ(Must(Player().SevenGoalDatas.GetWithDrawInfo(1))->Status, SevenWithDrawStatus::Open);
  EXPECT_TRUE(LedgerIds("early").empty());
  EXPECT_TRUE(view->DrawBtn->IsInteractable());
}

// The server books each kind of video as the phone's own counters do: the advert coins and the
// video count the next connect hands the phone are the ones it already shows, however many of
// the daily benefits' videos were watched in between.
TEST_F(ScreenPayouts, TheServersCountsAreThePhonesWhateverKindOfVideoWasWatched) {
  Begin("counter", 0, false, nullptr);
  DailyBenefitsView* view = OpenBenefits();
  for (int i = 0; i < 2; ++i) {
    const size_t counted = Outcomes(net_id::kAddAdCount).size();
    Tap(view->AdBtn);
    ASSERT_TRUE(Until([&] { return Outcomes(net_id::kAddAdCount).size() > counted; }));
    ui->CloseTop();
    For(0.05);
  }
  ui->ReturnHome();
  for (int i = 0; i < 3; ++i) {
    const size_t counted = Outcomes(net_id::kAddAdCount).size();
    sdk->PlayVideoAd(AdType::ADReward, nullptr);
    ASSERT_TRUE(Until([&] { return Outcomes(net_id::kAddAdCount).size() > counted; }));
  }
  const int coins = Player().AdCoin, videos = Player().TotalADCount;
  EXPECT_EQ(coins, 3);
  EXPECT_EQ(videos, 3);
  bool heard = false;
  net->Connect("counter", [&](bool) { heard = true; });
  ASSERT_TRUE(Until([&] { return heard; }));
  EXPECT_EQ(Player().AdCoin, coins);
  EXPECT_EQ(Player().TotalADCount, videos);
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
