/*
 * Checks how owned decorations give a charge cap and a per-minute income, and how buying, putting
 * in use and charging change the player's record. Some cases build a bare record through Owning,
 * so that nothing bought beforehand mixes in; the others work on the live record behind Manage(),
 * which already owns decorations 1 and 2. Unlock has to come before ChangeUsing, which refuses a
 * decoration that is not owned. A refusal is proved by the captured error together with the
 * record's JSON text, equal before and after.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "management/decoration_data.h"
#include "management/manage_data.h"
#include "management/manage_tables.h"
#include "manage_fixture.h"

namespace manage_test {
namespace {

class DecorationDataTest : public ManageFixture {
 protected:
  // A record that owns exactly these decorations, bought in this order.
  DecorationData Owning(const std::vector<int>& ids) {
    // Init is not called, so the record starts without purchases and EffectLimitMaxId depends on
    // the ids passed in alone.
    DecorationData d;
    for (int id : ids) d.Unlock(Deco(id));
    return d;
  }
};

TEST_F(DecorationDataTest, TheCapIsTheLargestOwnedLimitAndTheFirstBoughtOnATie) {
  struct Case {
    const char* what;
    std::vector<int> bought;
    int capId, cap;
  };
  const Case cases[] = {
      {"300 then 200 keeps 300", {5, 6}, 5, 300},
      {"a later 500 takes over", {5, 6, 7}, 7, 500},
      {"order does not matter for a larger one", {6, 5}, 5, 300},
      {"equal values keep the earlier", {5, 8}, 5, 300},
      {"equal values keep the earlier, other way", {8, 5}, 8, 300},
      {"income decorations never become the cap", {1, 2, 3}, 1, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DecorationData d = Owning(c.bought);
    // The id is checked besides the value because a tie between 5 and 8 reads 300 either way; only
    // the id shows which purchase won.
    EXPECT_EQ(d.EffectLimitMaxId, c.capId);
    EXPECT_EQ(d.EffectValue(EDecorationEffectType::Limit), c.cap);
  }
}

TEST_F(DecorationDataTest, PerMinuteIncomeSumsEveryOwnedIncomeDecorationInUseOrNot) {
  struct Case {
    const char* what;
    std::vector<int> bought;
    int income;
  };
  const Case cases[] = {
      {"5 and 7 in the same row, one in use", {2, 3}, 12},
      {"cap decorations add nothing", {1, 5, 2}, 5},
      {"an unknown effect kind adds nothing", {9}, 0},
      {"nothing owned", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecorationData d = Owning(c.bought);
    // front() needs a non-empty list, hence the guard. For {2, 3} this puts 2 in use and leaves 3
    // idle, and the sum must still be 5 + 7 = 12.
    if (!c.bought.empty()) d.ChangeUsing(Deco(c.bought.front()));
    EXPECT_EQ(d.EffectValue(EDecorationEffectType::PerMinuteIncome), c.income);
    // The plain number 2 must lead to the same sum as the enumerator.
    EXPECT_EQ(d.EffectValue(2), c.income);
  }
}

TEST_F(DecorationDataTest, AnUnknownEffectKindIsLoggedAndWorthNothing) {
  const DecorationData& d = Manage().DecorationData;
  EXPECT_EQ(d.EffectValue(3), 0);
  EXPECT_TRUE(log.Contains("错误的效果类型：3", engine::LogLevel::Error));
  EXPECT_EQ(d.EffectValue(0), 0);
  EXPECT_TRUE(log.Contains("错误的效果类型：0", engine::LogLevel::Error));
}

TEST_F(DecorationDataTest, WithoutAnOwnedCapTheCapIsZeroAndLogged) {
  // Decoration 2 gives income only, so buying it leaves EffectLimitMaxId at 0, the value for no
  // cap.
  DecorationData d = Owning({2});
  EXPECT_EQ(d.EffectLimitMaxId, 0);
  EXPECT_EQ(d.EffectValue(EDecorationEffectType::Limit), 0);
  EXPECT_FALSE(log.Errors().empty());

  // A cap id that the design data no longer has is no cap either.
  d.EffectLimitMaxId = 999;
  EXPECT_EQ(d.EffectValue(EDecorationEffectType::Limit), 0);
}

TEST_F(DecorationDataTest, ARepeatedUnlockIsRefusedAndChangesNothing) {
  DecorationData& d = Manage().DecorationData;
  // The whole player is compared, not just the decorations, so a side effect elsewhere in the
  // record would show as well.
  const std::string before = engine::ToJsonText(Player());
  d.Unlock(Deco(2));
  EXPECT_TRUE(log.Contains("重复解锁: 2", engine::LogLevel::Error));
  EXPECT_EQ(engine::ToJsonText(Player()), before);
}

TEST_F(DecorationDataTest, UsingAnUnownedDecorationIsRefusedAndChangesNothing) {
  DecorationData& d = Manage().DecorationData;
  const std::string before = engine::ToJsonText(d);
  // Decoration 3 shares row 1 with decoration 2, which is in use; the unchanged text shows that
  // the refusal leaves that row's entry alone.
  d.ChangeUsing(Deco(3));
  EXPECT_TRUE(log.Contains("使用未解锁的装修: 3", engine::LogLevel::Error));
  EXPECT_EQ(engine::ToJsonText(d), before);
  EXPECT_FALSE(d.IsUsing(Deco(3)));
}

TEST_F(DecorationDataTest, ChangeUsingReplacesTheRowsEntryAndNewRowsGetOne) {
  DecorationData& d = Manage().DecorationData;
  ASSERT_TRUE(d.IsUsing(Deco(2)));
  d.Unlock(Deco(3));
  EXPECT_FALSE(d.IsUsing(Deco(3)));  // buying alone does not put it in use

  d.ChangeUsing(Deco(3));
  EXPECT_TRUE(d.IsUsing(Deco(3)));
  EXPECT_FALSE(d.IsUsing(Deco(2)));
  // Counts the entries of row 1: switching from 2 to 3 has to overwrite the entry, because a
  // second one would put two decorations of the same row in use.
  int entriesOfRow1 = 0;
  for (const DecorationUsingData& e : d.UsingData) entriesOfRow1 += e.row == 1 ? 1 : 0;
  EXPECT_EQ(entriesOfRow1, 1);

  d.Unlock(Deco(5));
  d.ChangeUsing(Deco(5));
  // Rows 0 and 1 have entries from the start, so row 10 adds the third, and it goes to the end
  // where back() finds it.
  ASSERT_EQ(d.UsingData.size(), 3u);
  EXPECT_EQ(d.UsingData.back().row, 10);
  EXPECT_EQ(d.UsingData.back().id, 5);
  EXPECT_FALSE(d.IsUsing(Deco(6)));  // same row, not the one in use
  EXPECT_FALSE(d.IsUsing(Deco(7)));  // a row nobody uses yet
}

TEST_F(DecorationDataTest, ATableDecorationUnlocksTheRestaurantTableBeforeIt) {
  ASSERT_EQ(Restaurant().TableList.size(), 3u);
  // tableIndex counts from 1 and TableList from 0, so tableIndex 3 opens entry 2. The call goes
  // through the player, whose record holds both the decorations and the restaurant.
  Player().UnlockDecoration(Deco(4));  // tableIndex 3
  EXPECT_TRUE(Restaurant().TableList[2].Unlock);
  EXPECT_FALSE(Restaurant().TableList[1].Unlock);
  EXPECT_TRUE(Restaurant().TableList[0].Unlock);  // the init decoration of table 1
}

TEST_F(DecorationDataTest, ChargeIncomeGrowsByTheIncomeUpToTheCap) {
  Manage().DecorationData.Unlock(Deco(3));  // income 5 + 7, cap 100
  struct Case {
    int start;
    std::vector<int> afterEachMinute;
  };
  // Each minute adds 12 and then limits the result to 100: 95 + 12 = 107 becomes 100 and stays
  // there, while 88 + 12 lands exactly on the cap.
  const Case cases[] = {
      {95, {100, 100}},
      {0, {12, 24}},
      {88, {100}},
      {150, {100}},  // above a cap that was lowered: pulled back to it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("start " + std::to_string(c.start));
    Manage().ChargeIncome = c.start;
    for (int expected : c.afterEachMinute) {
      Manage().AddChargeIncome();
      EXPECT_EQ(Manage().ChargeIncome, expected);
    }
  }
}

}  // namespace
}  // namespace manage_test
