/*
 * Checks when a player may withdraw money, what each withdrawal costs, and how a confirmed one is
 * booked. The tests load small JSON tier tables, write a withdrawal history into the player's
 * record, and ask the rule, which combines the table row, that history and a wallet. The rule only
 * returns a verdict; showing the reason as a toast is a separate step, so answer and toast are
 * checked apart. Confirmation is what changes state: it takes the money, counts the withdrawal,
 * adds the records and saves. Money is held in ten-thousandths of a yuan, so an amount of 1.0
 * costs 10000.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cashout/withdraw_data.h"
#include "cashout/withdraw_tables.h"
#include "core/util/money.h"
#include "core/util/toast.h"
#include "support/game_fixture.h"
#include "support/toast_recorder.h"

namespace {

// Tier 1: two withdrawals with rising prices. Tier 2: once, 0.33 yuan (3300.000244 when worked out
// in float). Tier 3: once, dear. Tier 4: disabled. Tier 5: the top.
constexpr const char* kTiers = R"([
  {"id":1,"amount":1.0,"costAdCoin":"10,20","songCount":"3,5","maxCount":2},
  {"id":2,"amount":0.33,"costAdCoin":"5","songCount":"1","maxCount":-1},
  {"id":3,"amount":2.0,"costAdCoin":"30","songCount":"8","maxCount":1},
  {"id":4,"amount":9.0,"costAdCoin":"1","songCount":"1","maxCount":0},
  {"id":5,"amount":5.0,"costAdCoin":"1","songCount":"1","maxCount":1}
])";

// As the withdrawal screen passes the rule's answer on: the reason, if any, is shown.
bool AsTheScreenShows(const Verdict& verdict) { return !Toast::Declined(verdict); }

// Turns a case's toast key into the full list of toasts expected, so comparing it with what the
// recorder took also catches a second toast. An empty key becomes an empty list: no toast at all.
std::vector<std::string> Shown(const char* key) {
  if (key == nullptr || *key == '\0') return {};
  return {Localize(key)};
}

// Each test starts from kTiers and a player with no withdrawals behind it. A test that needs other
// rows calls SetTable again, and one that needs a history writes it through Record().
class WithDrawRulesTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    SetTable("WithDraw", kTiers);
    NewPlayer();
  }
  // Asks the table manager on each call, so after a test has replaced the table this finds the new
  // rows.
  const WithDrawConfig& Tier(int id) {
    const WithDrawConfig* row = Must(TableManager::GetTable<WithDrawTbl>())->GetDrawItemById(id);
    EXPECT_NE(row, nullptr) << id;
    return *row;
  }
  WithDrawData& Record() { return Player().WithDrawData; }
  ToastRecorder toasts;
};

// One question to the rule. History entries are {tier id, withdrawals made}, count is the
// withdrawal asked for, starting at 1, and the wallet reads money, advert coins, level.
struct RuleCase {
  const char* name;
  std::vector<WithDrawLimitItem> history;
  int id;
  int count;
  WithDrawWallet wallet;
  bool allowed;
  const char* toast;  // "" = no toast
};

// Every refusal shows exactly one toast, the first unmet condition, in this order: earlier tiers
// and the tier's own sequence, its count limit, money, advert coins, level.
TEST_F(WithDrawRulesTest, RefusesWithTheFirstUnmetCondition) {
  const std::vector<WithDrawLimitItem> tier1Done = {{1, 2}};
  const std::vector<WithDrawLimitItem> lowerDone = {{1, 2}, {2, 1}, {3, 1}};
  // Tier 1's first withdrawal takes 10000 money, 10 advert coins and level 3; its second takes the
  // same money, 20 coins and level 5, the second entries of its lists. Most wallets sit exactly on
  // a limit or one below it, so a comparison that is off by one shows. The wallets of 99999 and 99
  // rule out a shortage where another refusal is meant.
  const RuleCase cases[] = {
      {"first withdrawal, just enough of everything", {}, 1, 1, {10000, 10, 3}, true, ""},
      {"one ten-thousandth short", {}, 1, 1, {9999, 10, 3}, false, "not_sufficient_funds"},
      {"one advert coin short", {}, 1, 1, {10000, 9, 3}, false, "withdraw_adCoinNotEnough"},
      {"one level short", {}, 1, 1, {10000, 10, 2}, false, "withdraw_levelNotEnough"},
      // Two checks failing at once: the earlier one speaks, so swapping any two of them shows.
      {"money and advert coins short", {}, 1, 1, {9999, 9, 3}, false, "not_sufficient_funds"},
      {"advert coins and level short", {}, 1, 1, {10000, 9, 2}, false, "withdraw_adCoinNotEnough"},
      {"money and level short", {}, 1, 1, {9999, 10, 2}, false, "not_sufficient_funds"},
      {"second before the first", {}, 1, 2, {99999, 99, 99}, false, "withDraw_tips3"},
      {"second needs the second price", {{1, 1}}, 1, 2, {99999, 19, 99}, false, "withdraw_adCoinNotEnough"},
      {"second needs the second level", {{1, 1}}, 1, 2, {99999, 20, 4}, false, "withdraw_levelNotEnough"},
      {"second withdrawal", {{1, 1}}, 1, 2, {10000, 20, 5}, true, ""},
      {"exhausted beats being broke", tier1Done, 1, 3, {0, 0, 0}, false, "withdraw_CountNotEnough"},
      {"lower tier taken once of twice", {{1, 1}}, 2, 1, {99999, 99, 99}, false, "withDraw_tips3"},
      {"lower tier first beats everything", {}, 2, 1, {0, 0, 0}, false, "withDraw_tips3"},
      {"0.33 yuan with exactly 3300", tier1Done, 2, 1, {3300, 5, 1}, true, ""},
      {"0.33 yuan with 3299", tier1Done, 2, 1, {3299, 5, 1}, false, "not_sufficient_funds"},
      {"once-only tier taken", {{1, 2}, {2, 1}}, 2, 1, {99999, 99, 99}, false, "withdraw_CountNotEnough"},
      {"once-only tier counts as exhausted", {{1, 2}, {2, 1}}, 3, 1, {20000, 30, 8}, true, ""},
      {"once-only tier never taken", tier1Done, 3, 1, {99999, 99, 99}, false, "withDraw_tips3"},
      {"disabled tier, silently", lowerDone, 4, 1, {99999, 99, 99}, false, ""},
      {"a disabled lower tier does not block", lowerDone, 5, 1, {50000, 1, 1}, true, ""},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The history is replaced for each case, so no case depends on the one before it.
    Record().WithDrawList = c.history;
    EXPECT_EQ(static_cast<bool>(Record().isCanWithDraw(c.id, c.count, c.wallet)), c.allowed);
    EXPECT_TRUE(toasts.Take().empty());  // the rule tells the screen, never the player
    // Asked a second time, now with the toast shown; asking changes nothing, so the answer must be
    // the same.
    EXPECT_EQ(AsTheScreenShows(Record().isCanWithDraw(c.id, c.count, c.wallet)), c.allowed);
    EXPECT_EQ(toasts.Take(), Shown(c.toast));
  }
}

// Without a wallet the rule takes Money, AdCoin and PlayerLevel from the player at the time of the
// call. The balances just meet tier 1's first withdrawal, so lowering the level from 3 to 2 is
// enough to turn the answer.
TEST_F(WithDrawRulesTest, TheShortFormReadsThePlayersBalances) {
  PlayerData& p = Player();
  p.Money = 10000;
  p.AdCoin = 10;
  p.PlayerLevel = 3;
  EXPECT_TRUE(AsTheScreenShows(p.isCanWithDraw(1, 1)));
  p.PlayerLevel = 2;
  EXPECT_FALSE(AsTheScreenShows(p.isCanWithDraw(1, 1)));
  EXPECT_EQ(toasts.Take(), Shown("withdraw_levelNotEnough"));
}

TEST_F(WithDrawRulesTest, RequestsTheCallersNeverMakeAreRejectedWithoutAToast) {
  // Tier 7 is not in the table, and withdrawals are numbered from 1, so 0 and -3 name none. The
  // wallet is ample, so the refusal can only come from the request itself, and it is logged as an
  // error instead of being shown.
  const std::pair<int, int> cases[] = {{7, 1}, {1, 0}, {1, -3}};
  for (auto [id, count] : cases) {
    SCOPED_TRACE(std::to_string(id) + "/" + std::to_string(count));
    EXPECT_FALSE(AsTheScreenShows(Record().isCanWithDraw(id, count, {99999, 99, 99})));
    EXPECT_TRUE(toasts.Take().empty());
  }
  EXPECT_TRUE(log.Contains("不存在的提现档位: 7", engine::LogLevel::Error));
  EXPECT_TRUE(log.Contains("错误的提现次数: 0", engine::LogLevel::Error));
}

TEST_F(WithDrawRulesTest, NextWithdrawalAndItsPriceFollowTheHistory) {
  const WithDrawConfig& tier1 = Tier(1);
  EXPECT_EQ(tier1.GetWithDrawTimes(Record()), 1);
  EXPECT_EQ(tier1.GetCostAdCoin(Record()), 10);

  Record().AddWithDraw(1);
  ASSERT_EQ(Record().WithDrawList.size(), 1u);
  EXPECT_EQ(Record().WithDrawList[0].count, 1);
  EXPECT_EQ(tier1.GetWithDrawTimes(Record()), 2);
  EXPECT_EQ(tier1.GetCostAdCoin(Record()), 20);

  // A second withdrawal from the same tier raises the count of its entry; it must not add another
  // entry with the same id.
  Record().AddWithDraw(1);
  EXPECT_EQ(Record().WithDrawList.size(), 1u);
  EXPECT_FALSE(AsTheScreenShows(Record().isCanWithDraw(1, tier1.GetWithDrawTimes(Record()), {99999, 99, 99})));
  EXPECT_EQ(toasts.Take(), Shown("withdraw_CountNotEnough"));

  // A once-only tier always offers its first withdrawal at its single price.
  const WithDrawConfig& tier2 = Tier(2);
  // The number stays at 1 even after the tier has been taken, so it cannot tell whether a
  // once-only tier is still open; the history has to.
  Record().AddWithDraw(2);
  EXPECT_EQ(tier2.GetWithDrawTimes(Record()), 1);
  EXPECT_EQ(tier2.GetCostAdCoin(Record()), 5);
}

TEST_F(WithDrawRulesTest, PriceListsThatDoNotFitTheTier) {
  // The space in "10, 20" must not spoil the list. Tier 1 allows three withdrawals but has two
  // prices, so with two made the third costs 20 again.
  SetTable("WithDraw", R"([
    {"id":1,"amount":1.0,"costAdCoin":"10, 20","songCount":"1,1,1","maxCount":3},
    {"id":2,"amount":1.0,"costAdCoin":"10,abc","songCount":"1","maxCount":1},
    {"id":3,"amount":1.0,"costAdCoin":"1","songCount":"","maxCount":1}
  ])");
  const auto* table = TableManager::GetTable<WithDrawTbl>();

  // Shorter than the tier's count: the last price goes on applying, never a free withdrawal.
  Record().WithDrawList = {{1, 2}};
  EXPECT_EQ(Tier(1).CostList(), (std::vector<int>{10, 20}));
  EXPECT_EQ(table->GetDrawItemById(1)->GetCostAdCoin(Record()), 20);
  EXPECT_TRUE(log.Contains("沿用最后一个", engine::LogLevel::Error));

  // Unreadable: the tier cannot be paid for.
  Record().WithDrawList = {{1, 3}};
  // One bad entry discards the whole list, including the readable 10. An empty price list means
  // unpayable, not free: even 9999 advert coins are too few. The history has tier 1 used up, so
  // the earlier-tier check does not answer first.
  EXPECT_TRUE(table->GetDrawItemById(2)->CostList().empty());
  EXPECT_FALSE(AsTheScreenShows(Record().isCanWithDraw(2, 1, {99999, 9999, 99})));
  EXPECT_EQ(toasts.Take(), Shown("withdraw_adCoinNotEnough"));
  EXPECT_TRUE(log.Contains("costAdCoin无法解析", engine::LogLevel::Error));

  // No level for the withdrawal: refused at the level check.
  Record().WithDrawList = {{1, 3}, {2, 1}};
  // Tiers 1 and 2 are marked as done so that the question gets as far as the level check, where an
  // empty songCount refuses even level 99.
  EXPECT_FALSE(AsTheScreenShows(Record().isCanWithDraw(3, 1, {99999, 99, 99})));
  EXPECT_EQ(toasts.Take(), Shown("withdraw_levelNotEnough"));
}

TEST_F(WithDrawRulesTest, TableLookups) {
  const auto* table = TableManager::GetTable<WithDrawTbl>();
  EXPECT_EQ(table->GetMaxCountById(1), 2);
  EXPECT_EQ(table->GetMaxCountById(2), -1);
  // An unknown id gives 0, the same as a disabled tier, so callers that must tell the two apart
  // need GetDrawItemById, which gives null.
  EXPECT_EQ(table->GetMaxCountById(42), 0);
  EXPECT_EQ(table->GetDrawItemById(42), nullptr);
  EXPECT_FLOAT_EQ(Must(table->GetDrawItemById(3))->amount, 2.0f);

  std::set<int> drawn;
  // The disabled tier 4 is drawn as well: the draw does not look at maxCount. With even odds, the
  // chance that 200 draws miss one of the five rows is about 2 in 10^19, so the test does not fail
  // by luck.
  for (int i = 0; i < 200; ++i) drawn.insert(table->GetRandomConfig()->id);
  EXPECT_EQ(drawn, (std::set<int>{1, 2, 3, 4, 5}));
  SetTable("WithDraw", "[]");
  // With no rows there is nothing to draw, and the result is null.
  EXPECT_EQ(Must(TableManager::GetTable<WithDrawTbl>())->GetRandomConfig(), nullptr);
}

TEST_F(WithDrawRulesTest, NewPlayerTierRatiosStayInTheirRange) {
  SetTable("WithDrawNewPlayer", R"([
    {"id":1,"unlockLevel":2,"amount":0.3,"randomRatioMin":0.2,"randomRatioMax":0.4,"withDrawCoin":5}
  ])");
  const auto* row = TableManager::GetConfig<WithDrawNewPlayerTbl, WithDrawNewPlayerConfig>(1);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->unlockLevel, 2);
  for (int i = 0; i < 100; ++i) {
    // The result is the bare ratio, not multiplied by the amount: 0.3 times 0.2 would be 0.06,
    // below the lower bound. Both ends of the range are allowed.
    const float r = row->RandomResult();
    EXPECT_GE(r, 0.2f);
    EXPECT_LE(r, 0.4f);
  }
}

// Records are appended oldest first, so trimming drops them from the front and keeps the order of
// the rest. Of 120 records, t70 to t119 stay; of 51, only t0 goes; up to 50 are left as they are.
TEST_F(WithDrawRulesTest, TheHistoryKeepsItsNewestFifty) {
  const size_t cases[] = {0, 49, 50, 51, 120};
  for (size_t n : cases) {
    SCOPED_TRACE(n);
    Record().WithDrawRecordList.clear();
    for (size_t i = 0; i < n; ++i)
      Record().WithDrawRecordList.push_back({Numbered("t", i), -static_cast<float>(i), 10});
    Record().CheckDate();
    const size_t kept = std::min<size_t>(n, 50);
    ASSERT_EQ(Record().WithDrawRecordList.size(), kept);
    for (size_t i = 0; i < kept; ++i)
      EXPECT_EQ(Record().WithDrawRecordList[i].Time, Numbered("t", static_cast<long long>(n - kept + i)));
  }
}

TEST_F(WithDrawRulesTest, TheDailyRefreshTrimsTheHistoryAtLoad) {
  // One record over the limit goes through a save and a load, and t0 is gone afterwards.
  for (int i = 0; i < 51; ++i) Record().WithDrawRecordList.push_back({Numbered("t", i), -1, 10});
  data->SavePlayerData();
  data->LoadPlayerData();
  ASSERT_EQ(Record().WithDrawRecordList.size(), 50u);
  EXPECT_EQ(Record().WithDrawRecordList.front().Time, "t1");
}

TEST_F(WithDrawRulesTest, AConfirmedWithdrawalIsTakenCountedRecordedAndSaved) {
  SetNow("2026-05-04 21:30:15");
  Player().Money = 5000;
  Player().RedRecordList.clear();
  // A confirmation id is the tier's id times 100 plus the number of the withdrawal, so 201 is the
  // first of tier 2. Tier 1 has not been taken here and the confirmation is still applied: the
  // order of tiers is checked when asking, not when confirming.
  EXPECT_TRUE(Player().OnWithDrawConfirmed(Tier(2), 201));

  // The test itself never saves, so reading the player back shows that the confirmation did. Money
  // is 5000 - 3300 = 1700.
  data->LoadPlayerData();
  const PlayerData& p = Player();
  EXPECT_EQ(p.Money, 1700);
  ASSERT_EQ(p.WithDrawData.WithDrawList.size(), 1u);
  EXPECT_EQ(p.WithDrawData.WithDrawList[0].id, 2);
  EXPECT_EQ(p.WithDrawData.WithDrawList[0].count, 1);
  ASSERT_EQ(p.WithDrawData.WithDrawRecordList.size(), 1u);
  const RedPocketRecord& record = p.WithDrawData.WithDrawRecordList[0];
  EXPECT_EQ(record.Time, "2026-05-04 21:30:15");
  // Records hold the amount in the same units as Money, negative for money paid out. The
  // withdrawal is entered in both lists, the withdrawal history and the general money records.
  EXPECT_FLOAT_EQ(record.Rmb, -3300.0f);
  EXPECT_EQ(record.RedPocketType, static_cast<int>(EGetMoneyType::WithDraw));
  ASSERT_EQ(p.RedRecordList.size(), 1u);
  EXPECT_FLOAT_EQ(p.RedRecordList[0].Rmb, -3300.0f);
}

// A payout is applied once: only the confirmation of the tier's next withdrawal takes money.
TEST_F(WithDrawRulesTest, OnlyTheNextWithdrawalsConfirmationIsApplied) {
  struct Case {
    const char* name;
    std::vector<WithDrawLimitItem> history;
    int tier;
    std::vector<int> ids;  // confirmations, in order
    int applied;
  };
  // After 101 the next id for tier 1 is 102, so a repeated 101 no longer matches. A once-only
  // tier's next number stays 1, so a second 201 would match by number; it must be stopped because
  // the tier is already taken.
  const Case cases[] = {
      {"one confirmation", {}, 1, {101}, 1},
      {"the same confirmation twice", {}, 1, {101, 101}, 1},
      {"first and second in turn", {}, 1, {101, 102}, 2},
      {"an id ahead of the tier", {}, 1, {102}, 0},
      {"another tier's id", {}, 1, {201}, 0},
      {"beyond the count limit", {{1, 2}}, 1, {103}, 0},
      {"a once-only tier twice", {{1, 2}}, 2, {201, 201}, 1},
      {"a once-only tier already taken", {{1, 2}, {2, 1}}, 2, {201}, 0},
      {"a disabled tier", {}, 4, {401}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the withdrawal records, which would otherwise add up over the cases and upset the
    // size check below.
    Record().Init();
    Record().WithDrawList = c.history;
    Player().Money = 1000000;
    const int64_t before = Player().Money;
    int applied = 0;
    for (int id : c.ids) applied += Player().OnWithDrawConfirmed(Tier(c.tier), id) ? 1 : 0;
    EXPECT_EQ(applied, c.applied);
    // The money must fall by exactly the price of the applied confirmations: 101 and 102 in turn
    // leave 1000000 - 2 x 10000 = 980000, and an ignored one costs nothing.
    EXPECT_EQ(Player().Money, before - c.applied * MoneyUnits::FromYuan(Tier(c.tier).amount));
    EXPECT_EQ(Record().WithDrawRecordList.size(), static_cast<size_t>(c.applied));
  }
}

// What the screen offers of each tier: every withdrawal still to come, none of a disabled tier or
// of a once-only tier taken, never more than the count limit or the level list allows.
TEST_F(WithDrawRulesTest, OffersOnlyTheWithdrawalsStillToCome) {
  SetTable("WithDraw", R"([
    {"id":1,"amount":1.0,"costAdCoin":"1,2,3","songCount":"1,2,3","maxCount":3},
    {"id":2,"amount":1.0,"costAdCoin":"5","songCount":"1","maxCount":-1},
    {"id":3,"amount":1.0,"costAdCoin":"1","songCount":"1","maxCount":0},
    {"id":4,"amount":1.0,"costAdCoin":"1,2,3","songCount":"1,2,3","maxCount":2},
    {"id":5,"amount":1.0,"costAdCoin":"1,2","songCount":"1,2","maxCount":5}
  ])");
  struct Case {
    const char* name;
    std::vector<WithDrawLimitItem> history;
    int tier;
    std::vector<int> offered;
  };
  // The offer runs from the first withdrawal not yet made to the smaller of maxCount and the
  // length of songCount: 2 of 3 levels for tier 4, 2 of 5 withdrawals for tier 5. Earlier tiers
  // are not looked at, so tier 2 is offered with an empty history although isCanWithDraw would
  // still refuse it.
  const Case cases[] = {
      {"new tier", {}, 1, {1, 2, 3}},
      {"first done", {{1, 1}}, 1, {2, 3}},
      {"all done", {{1, 3}}, 1, {}},
      {"once-only, new", {}, 2, {1}},
      {"once-only, taken", {{2, 1}}, 2, {}},
      {"disabled", {}, 3, {}},
      {"more levels than the count allows", {}, 4, {1, 2}},
      {"a count beyond the level list", {}, 5, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record().WithDrawList = c.history;
    EXPECT_EQ(Record().OfferedWithdrawals(Tier(c.tier)), c.offered);
  }
}

}  // namespace
