// Payouts end to end over real HTTP on 127.0.0.1: the main scene with the withdrawal screen,
// WeChatUtil and the game's client against our own server in-process, frames following the wall
// clock. Every fault switch on "withdraw" and "bindwechat", the answer lost after the server paid,
// and a double tap: the ledger and the record must agree that each payout happened once.
#include "cashout/withdraw_data.h"
#include "online/wechat/payout_online_fixture.h"
#include "ui/withdraw/withdraw_toggle.h"
#include "ui/withdraw/withdraw_view.h"

namespace {

class WithdrawOnline : public PayoutOnlineFixture {
 protected:
  WithDrawView* OpenScreen() {
    Tap(page->WithDrawBtn);
    For(0.05);
    auto* view = View<WithDrawView>("ui_withdraw");
    Require(view != nullptr && Current() == "ui_withdraw", "the cash-out button opens ui_withdraw");
    return view;
  }
};

struct Fault {
  const char* name;
  const char* plan;
  bool commits;  // the server made the change although the client hears a failure
};
const Fault kFaults[] = {
    {"delay past the time-out", R"({"delay_ms": 1500, "times": 1})", true},
    {"HTTP 500", R"({"fault": "http_500", "times": 1})", false},
    {"empty 200 body", R"({"fault": "empty_body", "times": 1})", true},
    {"garbled body", R"({"fault": "garbled", "times": 1})", true},
    {"wrong key", R"({"fault": "wrong_key", "times": 1})", true},
    {"refusal envelope", R"({"fault": "refuse", "times": 1})", false},
    {"reply dropped after commit", R"({"fault": "drop_after_commit", "times": 1})", true},
};

// Each fault once on a payout: one failure heard, the record untouched; then the player asks
// again with the same id and is paid exactly once, whether or not the server had paid already.
TEST_F(WithdrawOnline, EachFaultSwitchOnWithdrawEndsInOneFailureAndTheRetryPaysOnce) {
  int n = 0;
  for (const Fault& f : kFaults) {
    SCOPED_TRACE(f.name);
    const std::string player = "wd-fault-" + std::to_string(++n);
    Begin(player, 3, true, nullptr);
    ASSERT_EQ(Player().AdCoin, 3);
    SetFaults(std::string(R"({"endpoints": {"withdraw": )") + f.plan + "}}");
    int success = 0, fail = 0;
    wechat->WithDraw(101, "test", [&] { ++success; }, [&] { ++fail; });
    ASSERT_TRUE(Until([&] { return success + fail > 0; }));
    For(0.1);
    EXPECT_EQ(success, 0);
    EXPECT_EQ(fail, 1);
    EXPECT_EQ(Player().AdCoin, 3) << "nothing the client could read";
    EXPECT_EQ(toasts->Take(), std::vector<std::string>{Localize("withdraw_fail")});
    ASSERT_TRUE(Until([&] { return Outcomes(net_id::kWithdraw).size() == 1; }, 5.0)) << "the server is done with it";
    EXPECT_EQ(Ledger(player).size(), f.commits ? 1u : 0u);

    wechat->WithDraw(101, "test", [&] { ++success; }, [&] { ++fail; });
    ASSERT_TRUE(Until([&] { return success + fail > 1; }));
    EXPECT_EQ(success, 1);
    EXPECT_EQ(Player().AdCoin, 0) << "the coins were taken once";
    EXPECT_EQ(Outcomes(net_id::kWithdraw).back(), f.commits ? "replayed" : "paid");
    EXPECT_EQ(Ledger(player).size(), 1u);
    Fresh();
  }
}

TEST_F(WithdrawOnline, EachFaultSwitchOnBindWeChatLeavesThePlayerUnboundUntilTheNextTry) {
  int n = 0;
  for (const Fault& f : kFaults) {
    SCOPED_TRACE(f.name);
    const std::string player = "bind-fault-" + std::to_string(++n);
    Begin(player, 0, false, nullptr);
    SetFaults(std::string(R"({"endpoints": {"bindwechat": )") + f.plan + "}}");
    EXPECT_FALSE(wechat->CheckWeChat());
    ASSERT_TRUE(Until([&] { return !wechat->Binding() && !toasts->Take().empty(); }));
    EXPECT_FALSE(Player().BindWeChat);
    EXPECT_EQ(Player().OpenId, "desktop-openid") << "the host's login is kept for the next try";
    ASSERT_TRUE(Until([&] { return Outcomes(net_id::kBindWeChat).size() == 1; }, 5.0));

    // The next press sends the stored identifiers again, without a new login.
    const int logins = Count("wLogin");
    EXPECT_FALSE(wechat->CheckWeChat());
    ASSERT_TRUE(Until([&] { return !wechat->Binding(); }));
    EXPECT_EQ(Count("wLogin"), logins);
    EXPECT_TRUE(Player().BindWeChat);
    EXPECT_TRUE(wechat->CheckWeChat());
    Fresh();
  }
}

// The answer is lost after the server paid: the player sees "withdraw_fail", presses again, the
// same id goes out, the server tells its yes again, and the money is taken once.
TEST_F(WithdrawOnline, AReplyLostAfterThePayoutIsPaidOnceWhenThePlayerPressesAgain) {
  Begin("dropped", 3, true, [](PlayerData& p) {
    p.Money = 10000;
    p.PlayerLevel = 4;
  });
  WithDrawView* view = OpenScreen();
  SetFaults(R"({"endpoints": {"withdraw": {"fault": "drop_after_commit", "times": 1}}})");
  Tap(view->GetMoneyBtn);
  ASSERT_TRUE(Until([&] { return view->PendingId() == 0; }));
  EXPECT_EQ(toasts->Take(), std::vector<std::string>{Localize("withdraw_fail")});
  EXPECT_EQ(Player().Money, 10000);
  EXPECT_EQ(Ledger("dropped").size(), 1u) << "the server paid";

  Tap(view->GetMoneyBtn);
  ASSERT_TRUE(Until([&] { return view->PendingId() == 0; }));
  EXPECT_EQ(Outcomes(net_id::kWithdraw), (std::vector<std::string>{"paid fault:drop_after_commit", "replayed"}));
  EXPECT_EQ(toasts->Take(), std::vector<std::string>{Localize("withdraw_success")});
  EXPECT_EQ(Player().Money, 7000);
  EXPECT_EQ(Player().AdCoin, 0);
  const auto ledger = Ledger("dropped");
  ASSERT_EQ(ledger.size(), 1u);
  ASSERT_EQ(Player().WithDrawData.WithDrawRecordList.size(), 1u);
  EXPECT_EQ(static_cast<int64_t>(-Player().WithDrawData.WithDrawRecordList[0].Rmb), ledger[0].amount);
  EXPECT_EQ(view->Toggles().empty() ? 0 : view->Toggles().front()->GetId(), 201);
}

TEST_F(WithdrawOnline, ADoubleTapSendsOnePayout) {
  Begin("tapper", 3, true, [](PlayerData& p) {
    p.Money = 10000;
    p.PlayerLevel = 4;
  });
  WithDrawView* view = OpenScreen();
  Tap(view->GetMoneyBtn);
  engine::HitTest::Tap(root, view->GetMoneyBtn->node()->WorldPosition().XY());
  engine_->Tick(0.01f);
  engine::HitTest::Tap(root, view->GetMoneyBtn->node()->WorldPosition().XY());
  ASSERT_TRUE(Until([&] { return view->PendingId() == 0; }));
  For(0.2);
  EXPECT_EQ(Outcomes(net_id::kWithdraw), std::vector<std::string>{"paid"});
  EXPECT_EQ(Player().Money, 7000);
  EXPECT_EQ(Ledger("tapper").size(), 1u);
}

// A new player: the host's login binds it, cash is credited, the first tier is paid, and the
// record and the server's ledger agree.
TEST_F(WithdrawOnline, ANewPlayerBindsEarnsCashAndWithdrawsTheFirstTier) {
  Begin("newcomer", 3, false, [](PlayerData& p) {
    p.PlayerLevel = 4;
    p.Money = 0;
  });
  WithDrawView* view = OpenScreen();
  EXPECT_FALSE(Player().BindWeChat);
  Tap(view->GetMoneyBtn);  // not bound yet: the host logs in, the server binds
  ASSERT_TRUE(Until([&] { return Player().BindWeChat; }));
  EXPECT_EQ(Player().OpenId, "desktop-openid");
  EXPECT_TRUE(Outcomes(net_id::kWithdraw).empty()) << "the first press only binds";

  // Cash as the game credits it (the floor pays through the same call; playing until 0.3 yuan
  // have come in takes far longer than a test should).
  ui->ReturnHome();
  economy->AddReward(static_cast<int>(ERewardType::Money), 3000, EGetMoneyType::Eating);
  EXPECT_EQ(Player().Money, 3000);
  view = OpenScreen();
  Tap(view->GetMoneyBtn);
  ASSERT_TRUE(Until([&] { return view->PendingId() == 0; }));
  const auto ledger = Ledger("newcomer");
  ASSERT_EQ(ledger.size(), 1u);
  EXPECT_EQ(ledger[0].withdrawId, "101");
  ASSERT_EQ(Player().WithDrawData.WithDrawRecordList.size(), 1u);
  EXPECT_EQ(static_cast<int64_t>(-Player().WithDrawData.WithDrawRecordList[0].Rmb), ledger[0].amount);
  EXPECT_EQ(Player().AdCoin, 0);
}

}  // namespace
