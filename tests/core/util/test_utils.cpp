/*
 * Exercises the small helpers for texts, dates, chance, sorting and timers through their results
 * alone. The date and random tests first set state that the whole process shares, the engine's
 * clock and its random seed, so their outcome does not hang on the moment of the run. The clock is
 * handed back to the system afterwards; the seed is simply set again by the next test that draws.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/util/random_by_weight.h"
#include "core/util/sort.h"
#include "core/util/timer.h"
#include "core/util/utils.h"
#include "engine/clock.h"
#include "engine/random.h"

namespace {

// Dereferences the parse result unchecked, so the text must be a valid date and time in the exact
// form.
engine::DateTime At(const char* text) { return *engine::ParseDateTime(text); }

TEST(UtilsText, ShortNumbersAndMoney) {
  struct Case { float v; const char* text; };
  for (const Case& c : {Case{999, "999"}, Case{12.5f, "12.5"}, Case{1500, "1.5K"}, Case{1234, "1.2K"},
                        Case{1000000, "1.0M"}, Case{2.5e9f, "2.5B"}, Case{-5000, "-5000"}, Case{0, "0"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Utils::GetString(c.v), c.text);
  }
  struct Money { float v; const char* text; };
  for (const Money& c : {Money{12.349f, "12.34"}, Money{-0.5f, "-0.50"}, Money{0.3f, "0.30"}, Money{0, "0.00"},
                         Money{100, "100.00"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Utils::Rmb(c.v), c.text);
  }
}

// The limits themselves do not roll over: 60 stays 00:60 and 3600 stays 60:00, while 61 becomes
// 01:01.
TEST(UtilsText, CountDowns) {
  struct Case { int s; const char* text; };
  for (const Case& c : {Case{59, "00:59"}, Case{60, "00:60"}, Case{61, "01:01"}, Case{3600, "60:00"},
                        Case{3660, "01:00"}, Case{0, "00:00"}}) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(TimeUtils::GetCountDownTimeNoHour(c.s), c.text);
  }
}

TEST(UtilsDates, DifferencesAndTheDailyBoundary) {
  const engine::DateTime now = At("2026-05-04 10:00:00");
  // First argument minus second, cut toward zero: -1.9 gives -1, where rounding down would give
  // -2.
  EXPECT_EQ(Utils::DateDiffSecond(now, now.AddSeconds(-1.9)), 1);
  EXPECT_EQ(Utils::DateDiffSecond(now.AddSeconds(-1.9), now), -1);
  EXPECT_DOUBLE_EQ(Utils::DateDiffDay(now, now.AddSeconds(-43200)), 0.5);

  engine::Clock::Set(now);
  // The calendar date decides, not 24 hours gone by: 23:59 yesterday is only about ten hours back
  // and counts, midnight today does not, nor does a later day.
  EXPECT_TRUE(TimeUtils::IsDailyFirst(At("2026-05-03 23:59:00").Ticks()));
  EXPECT_FALSE(TimeUtils::IsDailyFirst(At("2026-05-04 00:00:00").Ticks()));
  EXPECT_FALSE(TimeUtils::IsDailyFirst(At("2026-05-05 08:00:00").Ticks()));
  engine::Clock::UseSystem();
}

TEST(UtilsRandom, RangesAndChances) {
  engine::Random::Seed(3);
  std::set<int> indexes;
  bool reachedAboveUpper = false;
  for (int i = 0; i < 3000; ++i) {
    EXPECT_EQ(Utils::RandomRange(0, 0), 0);
    indexes.insert(Utils::RandomRange(0, 4));
    const float f = Utils::RandomRange(-3.0f, 3.0f);
    ASSERT_GE(f, -3.0f);
    ASSERT_LE(f, 4.0f);
    if (f > 3.0f) reachedAboveUpper = true;
    EXPECT_FALSE(Utils::RandomResult(0));
    EXPECT_TRUE(Utils::RandomResult(100));
    EXPECT_TRUE(Utils::RandomResult(1.0f));
  }
  // The upper bound belongs to the int range: all five values from 0 to 4 must turn up.
  EXPECT_EQ(indexes, (std::set<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(reachedAboveUpper);
}

struct Weighted : IRandomWeight {
  Weighted(int n, int w) : name(n), weight(w) {}
  int Weight() const override { return weight; }
  int name;
  int weight;
};

TEST(RandomByWeightPick, FollowsTheWeightsAndSkipsZero) {
  engine::Random::Seed(11);
  RandomByWeight<Weighted> picker({Weighted(0, 1), Weighted(1, 0), Weighted(2, 3)});
  EXPECT_EQ(picker.TotalWeight(), 4);
  std::map<int, int> counts;
  const int n = 8000;
  for (int i = 0; i < n; ++i) counts[picker.Random()->name]++;
  EXPECT_EQ(counts[1], 0);
  // Weight 1 out of 4 is a share of 0.25. The tolerance is about six standard deviations at 8000
  // picks.
  EXPECT_NEAR(counts[0] / static_cast<double>(n), 0.25, 0.03);
  RandomByWeight<Weighted> none({Weighted(0, 0)});
  EXPECT_EQ(none.Random(), nullptr);
}

TEST(SortBy, FirstNonTieDecides) {
  struct Row { int a; int b; };
  auto sorter = Sort<Row>::By({[](const Row& x, const Row& y) { return x.a - y.a; },
                               [](const Row& x, const Row& y) { return y.b - x.b; }});
  EXPECT_LT(sorter.Compare({1, 0}, {2, 9}), 0);
  // The first comparer ties at 1, so the second decides: 0 - 9 is negative, which puts the larger
  // b first.
  EXPECT_LT(sorter.Compare({1, 9}, {1, 0}), 0);
  EXPECT_EQ(sorter.Compare({1, 1}, {1, 1}), 0);
}

TEST(TimerCountdown, FiresOnceWhenTimeRunsOut) {
  Timer t;
  EXPECT_EQ(t.state(), Timer::State::Init);
  int fired = 0;
  t.Start(0.5f, [&] { ++fired; });
  t.Update(0.2f);
  EXPECT_EQ(fired, 0);
  t.Update(0.3f);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(t.state(), Timer::State::Over);
  EXPECT_EQ(t.time(), 0.0f);
  t.Update(1.0f);
  EXPECT_EQ(fired, 1);
  t.Reset();
  EXPECT_EQ(t.state(), Timer::State::Init);
}

}  // namespace
