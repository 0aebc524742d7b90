// Arithmetic that stops at the limits, and the clock's arithmetic on moments a record may hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/clock.h"
#include "engine/saturating.h"

namespace {

namespace sat = engine::sat;
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

TEST(Saturating, IntegersStopAtTheirLimits) {
  // Results are held as 64-bit values, so the int and unsigned ones widen without change before
  // the comparison.
  struct Case { const char* what; int64_t got; int64_t want; };
  // Each overflowing result stops at the limit it passed: min * -1 would be one above the maximum,
  // so it gives the maximum. With mixed widths the first operand sets the type, so 5 plus a huge
  // 64-bit amount stops at the int limit.
  const Case cases[] = {
      {"64 max + 30", sat::Add(kMax64, 30), kMax64},
      {"64 min + -1", sat::Add(kMin64, -1), kMin64},
      {"64 min - 3000", sat::Sub(kMin64, 3000), kMin64},
      {"now - min", sat::Sub(int64_t{639134856000000000}, kMin64), kMax64},
      {"64 max * 2", sat::Mul(kMax64, 2), kMax64},
      {"64 max * -2", sat::Mul(kMax64, -2), kMin64},
      {"64 min * -1", sat::Mul(kMin64, -1), kMax64},
      {"ordinary", sat::Add(int64_t{40}, 2), 42},
      {"int max + 1", sat::Add(kMax, 1), kMax},
      {"10 - int min", sat::Sub(10, kMin), kMax},
      {"int min - 1", sat::Sub(kMin, 1), kMin},
      {"int + a 64-bit amount", sat::Add(5, kMax64), kMax},
      {"int - a 64-bit amount", sat::Add(5, kMin64), kMin},
      {"unsigned below zero", static_cast<int64_t>(sat::Sub(3u, 5u)), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(Saturating, CastsClampAndCutTowardZero) {
  struct Case { const char* what; int64_t got; int64_t want; };
  // 2^63 is one more than the largest int64_t, and a plain cast of it is undefined. The limit
  // itself has no exact float or double form and rounds up to 2^63, so a range check must treat
  // equality as too large.
  const Case cases[] = {
      {"2^63 as float", sat::Cast<int64_t>(std::ldexp(1.0f, 63)), kMax64},
      {"-2^63 as double", sat::Cast<int64_t>(-std::ldexp(1.0, 63)), kMin64},
      {"1e30", sat::Cast<int64_t>(1e30f), kMax64},
      {"-inf", sat::Cast<int64_t>(-INFINITY), kMin64},
      {"nan", sat::Cast<int64_t>(NAN), 0},
      {"3.9", sat::Cast<int64_t>(3.9), 3},
      {"-3.9", sat::Cast<int64_t>(-3.9), -3},
      {"3e9 into int", sat::Cast<int>(3e9), kMax},
      {"-0.5 into unsigned", sat::Cast<unsigned>(-0.5), 0},
      {"-1 into unsigned", sat::Cast<unsigned>(-1.0), 0},
      {"64-bit into int", sat::Cast<int>(kMax64), kMax},
      {"negative into unsigned", sat::Cast<unsigned>(-7), 0},
      {"fits", sat::Cast<int>(int64_t{-7}), -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(Saturating, MomentsAtTheEndsOfTimeStayThere) {
  using engine::DateTime;
  const DateTime first = DateTime::FromTicks(kMin64);
  const DateTime last = DateTime::FromTicks(kMax64);
  // The start of this day lies below the smallest tick count, so the date stops at the minimum
  // instead of wrapping round.
  EXPECT_EQ(first.Date().Ticks(), kMin64);
  EXPECT_LE(last.Date().Ticks(), kMax64);
  EXPECT_EQ(last.Date().Hour(), 0);
  // Remainders of negative numbers are negative in C++, so an hour taken directly from negative
  // ticks could fall below zero.
  EXPECT_GE(first.Hour(), 0);
  EXPECT_LT(first.Hour(), 24);
  EXPECT_EQ(last.AddDays(1).Ticks(), kMax64);
  EXPECT_EQ(first.AddDays(-1).Ticks(), kMin64);
  EXPECT_EQ(last.AddSeconds(600).Ticks(), kMax64);
  // The amount is far outside the 64-bit range even before it is converted to ticks, so that
  // conversion has to clamp too.
  EXPECT_EQ(first.AddSeconds(-1e300).Ticks(), kMin64);
  EXPECT_EQ(engine::FormatDate(first).empty(), false);
  // Ordinary moments keep their arithmetic.
  const DateTime noon = *engine::ParseDateTime("2026-05-04 12:30:15");
  EXPECT_EQ(engine::FormatDateTime(noon.Date()), "2026-05-04 00:00:00");
  // Four days back from 4 May crosses into April, and the time of day is kept.
  EXPECT_EQ(engine::FormatDateTime(noon.AddDays(-4)), "2026-04-30 12:30:15");
  EXPECT_EQ(engine::FormatDateTime(noon.AddSeconds(-15)), "2026-05-04 12:30:00");
  const DateTime before = DateTime::FromTicks(-engine::kTicksPerSecond * 90);  // the last day before the first
  // 90 seconds before tick zero is 24:00:00 less 1:30, so 23:58:30 on the previous day. Dividing
  // toward zero would put it in the wrong day.
  EXPECT_EQ(before.Hour(), 23);
  EXPECT_EQ(before.Minute(), 58);
  EXPECT_EQ(before.Second(), 30);
  EXPECT_EQ(before.Date().Ticks(), -engine::kTicksPerDay);
}

}  // namespace
