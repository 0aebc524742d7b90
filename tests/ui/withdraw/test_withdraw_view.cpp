// The withdrawal screen as a player meets it: opened from the page, the choices it offers, the hint
// of the selected one, the checks of the button in their order, one payout at a time, and what a
// confirmed payout changes. The server's answers come from the test (tests/online has the real one).
#include <climits>

#include "cashout/withdraw_data.h"
#include "core/util/money.h"
#include "ui/withdraw/withdraw_fixture.h"

namespace {

using History = std::vector<WithDrawLimitItem>;

// Adds nothing to the fixture beyond a suite name of its own. Each test has to call OpenScreen
// before it touches `view`, which stays null until the cash-out button has been tapped.
class WithDrawViewTest : public WithDrawFixture {};

// Choice ids carry the tier in the hundreds and the turn within it in the last digits: a history
// of {3, 1} means tier 3 was paid once, so the list starts at 302. When level and advert coins are
// both short the hint names the level: level 1 with no coins gives "1 of 4", while level 4 with 2
// coins gives "2 of 3".
TEST_F(WithDrawViewTest, OffersTheWithdrawalsStillToComeAndHintsTheSelectedOne) {
  struct Case {
    const char* name;
    History history;
    int level;
    int adCoin;
    int select;             // 0: the first choice, as the screen opens
    std::vector<int> head;  // the first choices offered
    std::string hint;
    std::string need;
  };
  // Tiers 1 and 2 used up, so 301 is the next in turn. Selecting 303 or 401 from here must give
  // the prior-withdrawal hint and a need of "0", even though level 30 and 99 coins are plenty.
  const History tiers12 = {{1, 1}, {2, 2}};
  const Case cases[] = {
      {"a new player", {}, 1, 0, 0, {101, 201, 202, 301}, Said("withdraw_need_level", {1, 4}), "3"},
      {"level enough: the coins", {}, 4, 2, 0, {101, 201}, Said("withdraw_adCoin", {2, 3}), "3"},
      {"a once-only tier taken is not offered", {{1, 1}}, 6, 12, 0, {201, 202, 301}, Said("withdraw_adCoin", {12, 10}),
       "10"},
      {"a tier's done withdrawals are not offered", {{1, 1}, {2, 2}, {3, 1}}, 12, 0, 0, {302, 303, 401},
       Said("withdraw_adCoin", {0, 40}), "40"},
      {"a later withdrawal before its turn", tiers12, 30, 99, 303, {301, 302, 303}, Said("withdraw_needPrior"), "0"},
      {"a higher tier before its turn", tiers12, 30, 99, 401, {301}, Said("withdraw_needPrior"), "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenScreen([&](PlayerData& p) {
      p.WithDrawData.WithDrawList = c.history;
      p.PlayerLevel = c.level;
      p.AdCoin = c.adCoin;
    });
    const std::vector<int> ids = Ids();
    // Must stop the test here if the list is short, because the next line builds a range of
    // head.size() elements from ids.begin(). Only the head is compared, so further choices after
    // it are allowed.
    ASSERT_GE(ids.size(), c.head.size());
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(c.head.size())), c.head);
    EXPECT_EQ(view->GetCurSelect(), ids.front()) << "the first choice is selected";
    // Case 0 leaves the selection the screen opened with; otherwise the choice is tapped like a
    // player would, and Must fails the test if that id is not offered.
    if (c.select != 0) Tap(Must(Choice(c.select))->Button);
    EXPECT_EQ(view->GetCurSelect(), c.select != 0 ? c.select : ids.front());
    EXPECT_EQ(view->LimitAdTxt->text(), c.hint);
    EXPECT_EQ(view->NeedAdTxt->text(), c.need);
    EXPECT_EQ(view->MyAdTxt->text(), "当前剩余：    " + std::to_string(c.adCoin));
    // Exactly one of the two looks of a toggle is visible, and it follows IsOn(), so a stale
    // highlight on the previously selected choice would show up here.
    for (const WithDrawToggle* t : view->Toggles()) {
      EXPECT_EQ(t->Active->ActiveInHierarchy(), t->IsOn());
      EXPECT_NE(t->UnActive->ActiveInHierarchy(), t->IsOn());
    }
    // Drops the saved record and rebuilds the game, otherwise the next case would open on this
    // one's history and coins.
    Fresh();
  }
}

// The withdrawal tier table has its own fixtures here: a disabled tier below, a row whose lists
// disagree, a table with nothing left.
TEST_F(WithDrawViewTest, DisabledAndMalformedTiersAndAnEmptyTable) {
  // Replaced before OpenScreen, so the choices are built from these three rows. Tier 3 allows one
  // withdrawal, which is why paying 301 later leaves nothing to offer.
  SetTable("WithDraw", R"([
    {"id":1,"amount":0.3,"costAdCoin":"1","songCount":"1","maxCount":0},
    {"id":3,"amount":1.0,"costAdCoin":"2","songCount":"1","maxCount":1},
    {"id":4,"amount":0.5,"costAdCoin":"1,2","songCount":"1","maxCount":2}
  ])");
  // Level, coins and money all exceed what tier 3 asks, so the missing tiers can only be due to
  // their rows.
  OpenScreen([](PlayerData& p) {
    p.PlayerLevel = 5;
    p.AdCoin = 9;
    p.Money = 1000000;
  });
  // Tier 1 is disabled: never offered, and it blocks nothing above it. Tier 4's lists disagree.
  EXPECT_EQ(Ids(), std::vector<int>{301});
  int mismatches = 0;
  // Each line containing the message adds 1, so other logged errors do not disturb the count.
  for (const std::string& line : log.Errors()) mismatches += line.find("提现配置条件长度不一致: 4") != std::string::npos;
  EXPECT_EQ(mismatches, 1) << "one line per entry into the view";
  EXPECT_EQ(view->LimitAdTxt->text(), Said("withdraw_adCoin", {9, 2})) << "the hint says what the button will do";
  Tap(view->GetMoneyBtn);
  EXPECT_EQ(PayoutBodies(), std::vector<std::string>{R"({"withdrawId":"301"})"}) << "and the button does it";
  // 9 coins less the cost of 2 gives 7. This success also uses up tier 3's only withdrawal.
  AnswerLast(R"({"success":true,"adCoin":7,"adCount":0})");
  EXPECT_EQ(toasts->Take(), std::vector<std::string>{Said("withdraw_success")});

  // Nothing left: an empty state, no selection, a button that takes no tap.
  EXPECT_TRUE(Ids().empty());
  EXPECT_TRUE(view->EmptyTip->ActiveInHierarchy());
  EXPECT_EQ(view->GetCurSelect(), 0);
  EXPECT_EQ(view->LimitAdTxt->text(), "");
  EXPECT_EQ(view->NeedAdTxt->text(), "0");
  EXPECT_FALSE(Live(view->GetMoneyBtn));
  // Called directly because the button no longer takes taps: with selection 0 the method itself
  // has to refuse with a toast and send nothing.
  view->GetMoney();
  EXPECT_EQ(toasts->Take(), std::vector<std::string>{Said("choose_money")});
  EXPECT_EQ(PayoutBodies().size(), 1u);
}

// The button's checks run in their order; each case fails two of them at once, so that any two
// swapped show.
TEST_F(WithDrawViewTest, TheButtonRefusesWithTheFirstUnmetCondition) {
  struct Case {
    const char* name;
    bool bound;
    int64_t money;
    int adCoin;
    int level;
    std::vector<std::string> toasts;
    bool sent;
  };
  // The first choice, 101, asks for 3000 money, 3 advert coins and level 4. The pairs fix the
  // order as binding, money, coins, level: 2999 money with 2 coins complains about money, 2 coins
  // at level 3 complains about coins.
  const Case cases[] = {
      {"enough of everything", true, 3000, 3, 4, {Said("withdraw_success")}, true},
      {"money and advert coins short", true, 2999, 2, 4, {Said("not_sufficient_funds")}, false},
      {"advert coins and level short", true, 3000, 2, 3, {Said("withdraw_adCoinNotEnough")}, false},
      {"money and level short", true, 2999, 3, 3, {Said("not_sufficient_funds")}, false},
      {"not bound, and broke: the binding starts first", false, 0, 0, 1, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This runs after OpenScreen has filled in a bound player, so it can undo the binding; the two
    // ids are cleared along with the flag.
    OpenScreen([&](PlayerData& p) {
      p.Money = c.money;
      p.AdCoin = c.adCoin;
      p.PlayerLevel = c.level;
      p.BindWeChat = c.bound;
      p.OpenId.clear();
      p.UserId.clear();
    });
    adverts.Clear();
    Tap(view->GetMoneyBtn);
    // AnswerLast replies to the newest request whatever it is, so it is only called when a payout
    // really went out.
    if (c.sent) AnswerLast(R"({"success":true,"adCoin":0,"adCount":0})");
    EXPECT_EQ(toasts->Take(), c.toasts);
    EXPECT_EQ(PayoutBodies().size(), c.sent ? 1u : 0u);
    EXPECT_EQ(Count("wLogin"), c.bound ? 0 : 1);
    Fresh();
  }
}

TEST_F(WithDrawViewTest, AConfirmedPayoutIsTakenOnceCountedRecordedAndTheScreenRebuilt) {
  // Pins the clock, so the time stamped on the withdrawal record can be compared exactly.
  SetNow("2026-05-04 12:34:56");
  OpenScreen([](PlayerData& p) {
    p.Money = 10000;
    p.AdCoin = 5;
    p.PlayerLevel = 4;
    // Emptied so that the record list starts in its empty state and the size of 1 below counts
    // this payout alone.
    p.RedRecordList.clear();
  });
  EXPECT_TRUE(view->RecordEmpty->ActiveInHierarchy());
  // A double tap: the second lands on a button already held.
  Tap(view->GetMoneyBtn);
  TapRefused(view->GetMoneyBtn);
  // Goes past the disabled button straight to the handler; the pending id has to block it, or a
  // second body would appear in the list below.
  view->OnGetMoney(101);  // nor does a call from elsewhere get through
  EXPECT_EQ(view->PendingId(), 101);
  EXPECT_EQ(PayoutBodies(), std::vector<std::string>{R"({"withdrawId":"101"})"});
  AnswerLast(R"({"success":true,"adCoin":2,"adCount":7})");

  const PlayerData& p = Player();
  // 0.3 yuan is 3000 money at 10000 to the yuan, so 10000 becomes 7000.
  EXPECT_EQ(p.Money, 7000);
  EXPECT_EQ(p.AdCoin, 2) << "the server's figure";
  EXPECT_EQ(p.TotalADCount, 7);
  ASSERT_EQ(p.WithDrawData.WithDrawRecordList.size(), 1u);
  EXPECT_EQ(p.WithDrawData.WithDrawRecordList[0].Time, "2026-05-04 12:34:56");
  // Stored negative and in money units, not yuan; the record row divides it down, so -3000 reads
  // as "-0.30".
  EXPECT_FLOAT_EQ(p.WithDrawData.WithDrawRecordList[0].Rmb, -3000.0f);
  EXPECT_EQ(p.RedRecordList.size(), 1u);
  EXPECT_EQ(toasts->Take(), std::vector<std::string>{Said("withdraw_success")}) << "once";
  EXPECT_EQ(view->PendingId(), 0);
  EXPECT_TRUE(Live(view->GetMoneyBtn));
  EXPECT_EQ(Ids().front(), 201) << "the taken choice is gone, the next one selected";
  EXPECT_EQ(view->GetCurSelect(), 201);
  ASSERT_EQ(view->RecordItems().size(), 1u);
  EXPECT_EQ(view->RecordItems()[0]->Amount->text(), Said("money_rule", {"-0.30"}));
  EXPECT_EQ(view->RecordItems()[0]->Type->text(), Said("redRecord_10"));
  EXPECT_FALSE(view->RecordEmpty->ActiveInHierarchy());
  Frames(1);
  EXPECT_EQ(view->Money->text(), "7000");
  EXPECT_EQ(view->CurrentMoney->text(), Said("money_rule1", {"0.70"}));
}

TEST_F(WithDrawViewTest, EveryEndOfARequestLetsTheButtonGo) {
  // `end` finishes a pending request in one particular way; money and adCoin are what the player
  // should hold afterwards.
  struct Case {
    const char* name;
    std::function<void()> end;
    int64_t money;  // afterwards
    int adCoin;
  };
  // The lambdas capture `this`, not the view, because the table is built before OpenScreen sets
  // `view`. A refusal keeps the money but still takes over the server's coin figure, 1 instead of
  // 5.
  const Case cases[] = {
      {"refused with figures", [this] { AnswerLast(R"({"success":false,"adCoin":1,"adCount":0})"); },
       10000, 1},
      {"transport failure",
       [this] {
         http->FailNetwork(LastRequest());
         Frames(2);
       },
       10000, 5},
      {"time-out", [this] { Seconds(2.5f); }, 10000, 5},
      {"closed meanwhile, then paid",
       [this] {
         // The reply arrives while the screen is closed and must still be booked: 3000 money and 3
         // coins go. The screen is then opened again so that the button can be checked.
         Tap(view->CloseButton);
         AnswerLast(R"({"success":true,"adCoin":2,"adCount":0})");
         TapAndAnswer(page->WithDrawBtn);
       },
       7000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenScreen([](PlayerData& p) {
      p.Money = 10000;
      p.AdCoin = 5;
      p.PlayerLevel = 4;
    });
    Tap(view->GetMoneyBtn);
    // Proves the request is holding the button; without this, a tap that sent nothing would pass
    // the checks after `end`.
    EXPECT_FALSE(Live(view->GetMoneyBtn));
    c.end();
    EXPECT_EQ(view->PendingId(), 0);
    EXPECT_TRUE(Live(view->GetMoneyBtn));
    EXPECT_EQ(Player().Money, c.money);
    EXPECT_EQ(Player().AdCoin, c.adCoin);
    Fresh();
  }
}

TEST_F(WithDrawViewTest, TheReviewBuildSendsNothingAndHoldsNothing) {
  OpenScreen([](PlayerData& p) {
    p.Money = 10000;
    p.AdCoin = 5;
    p.PlayerLevel = 4;
  });
  // The player meets every condition of choice 101, so it is the audit flag alone that keeps the
  // request from going out.
  SDKManager::SetInAudit(true);
  view->GetMoney();
  EXPECT_EQ(view->PendingId(), 0);
  EXPECT_TRUE(Live(view->GetMoneyBtn));
  EXPECT_TRUE(PayoutBodies().empty());
  EXPECT_EQ(Player().Money, 10000);
}

TEST_F(WithDrawViewTest, NewPlayerTiersUnlockByLevelAndPayOnce) {
  OpenScreen([](PlayerData& p) {
    p.Money = 20000;
    p.AdCoin = 5;
    p.PlayerLevel = 3;
  });
  const auto& items = view->NewPlayerItems();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_TRUE(Shown(items[0]->Button) && Shown(items[1]->Button));
  EXPECT_FALSE(Shown(items[2]->Button)) << "level 5 tier, locked";
  EXPECT_EQ(items[2]->LockDesc->text(), Said("withdraw_lockdesc", {5}));

  Tap(items[1]->Button);  // 0.5 yuan for 5 coins
  // New-player tier 2 is sent under an id of its own, apart from the ordinary 201, while
  // NewPlayerList below keeps the plain tier number 2.
  EXPECT_EQ(PayoutBodies(), std::vector<std::string>{R"({"withdrawId":"2000201"})"});
  EXPECT_FALSE(Live(view->GetMoneyBtn)) << "one payout at a time, whichever button";
  AnswerLast(R"({"success":true,"adCoin":0,"adCount":0})");
  // 0.5 yuan is 5000 money, taken from 20000.
  EXPECT_EQ(Player().Money, 15000);
  EXPECT_EQ(Player().WithDrawData.NewPlayerList, std::vector<int>{2});
  EXPECT_EQ(Player().RedRecordList.back().RedPocketType, static_cast<int>(EGetMoneyType::WithDrawNewPlayer));
  EXPECT_EQ(toasts->Take(), std::vector<std::string>{Said("withdraw_success")});
  EXPECT_TRUE(view->NewPlayerItems()[1]->DoneObj->ActiveInHierarchy());
  EXPECT_FALSE(Shown(view->NewPlayerItems()[1]->Button));
  // The button is hidden by now, so the handler is called directly. The player has 0 coins left as
  // well, yet the toast is about the count, so that check comes before the coins.
  view->OnGetNewPlayerMoney(2);
  EXPECT_EQ(toasts->Take(), std::vector<std::string>{Said("withdraw_CountNotEnough")});
  EXPECT_EQ(PayoutBodies().size(), 1u);
}

}  // namespace
