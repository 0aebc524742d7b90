// Cash texts and yuan amounts: every whole-cent balance up to 100 yuan against a text built
// digit by digit, plus the limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "core/util/money.h"
#include "core/util/utils.h"

namespace {

// "y.cc" from whole cents, written without any floating point.
std::string CentsText(int64_t cents) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld.%02lld", static_cast<long long>(cents / 100),
                static_cast<long long>(cents % 100));
  return buf;
}

TEST(MoneyText, EveryCentBalanceUpToOneHundredYuan) {
  for (int64_t cents = 0; cents <= 100 * 100; ++cents) {
    SCOPED_TRACE(cents);
    const std::string expected = CentsText(cents);
    const int64_t money = cents * 100;
    // The way the screens call it: a balance in ten-thousandths, as yuan.
    ASSERT_EQ(Utils::Rmb(static_cast<float>(money) / static_cast<float>(MoneyUnits::kPerYuan)), expected);
    if (cents > 0) {
      ASSERT_EQ(Utils::Rmb(-static_cast<float>(money) / static_cast<float>(MoneyUnits::kPerYuan)), "-" + expected);
    }
    // Fractions of a cent are cut, never rounded up.
    for (int64_t below : {0, 1, 50, 99}) ASSERT_EQ(MoneyUnits::YuanText(money + below), expected) << below;
    if (cents > 0) {
      ASSERT_EQ(MoneyUnits::YuanText(-money), "-" + expected);
    }
  }
}

TEST(MoneyText, CutWithTheSignKeptAndExactAtTheLimits) {
  struct Rmb { float yuan; const char* text; };
  for (const Rmb& c : {Rmb{12.349f, "12.34"}, Rmb{-0.5f, "-0.50"}, Rmb{0.29f, "0.29"}, Rmb{0.2999f, "0.29"},
                       Rmb{-0.001f, "-0.00"}, Rmb{100, "100.00"}, Rmb{1e30f, "922337203685477.58"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Utils::Rmb(c.yuan), c.text);
  }
  struct Units { int64_t units; const char* text; };
  for (const Units& c : {Units{0, "0.00"}, Units{-1, "-0.00"}, Units{123490, "12.34"}, Units{-5000, "-0.50"},
                         Units{std::numeric_limits<int64_t>::max(), "922337203685477.58"},
                         Units{std::numeric_limits<int64_t>::min(), "-922337203685477.58"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MoneyUnits::YuanText(c.units), c.text);
  }
}

TEST(MoneyUnits, YuanFromTablesAreTheirDecimalCut) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Case { float yuan; int64_t units; };
  for (const Case& c : {Case{0.29f, 2900}, Case{0.3f, 3000}, Case{0.33f, 3300}, Case{1.0f, 10000},
                        Case{12.34567f, 123456}, Case{0.00009f, 0}, Case{-0.5f, -5000}, Case{1e30f, kMax},
                        Case{-1e30f, -kMax}, Case{INFINITY, kMax}, Case{-INFINITY, -kMax}, Case{NAN, 0}}) {
    SCOPED_TRACE(c.yuan);
    EXPECT_EQ(MoneyUnits::FromYuan(c.yuan), c.units);
  }
  // Every whole-cent amount a table can state comes out exact.
  for (int cents = 0; cents <= 100 * 100; ++cents) {
    const float yuan = static_cast<float>(cents) / 100.0f;
    ASSERT_EQ(MoneyUnits::FromYuan(yuan), cents * 100) << cents;
  }
}

}  // namespace
