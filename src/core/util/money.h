#pragma once
// Cash amounts in one place. The player's Money counts ten-thousandths of a yuan (10000 = 1 yuan);
// tables state yuan as decimal numbers; players read yuan with two decimals.
#include <cstdint>
#include <string>

struct MoneyUnits {
  static constexpr int64_t kPerYuan = 10000;

  // The whole ten-thousandths in a yuan amount from a table, anything finer cut. Read through
  // the float's shortest decimal text, so 0.29 is 2900 and not the 2899 its binary value would
  // truncate to. Saturates beyond the 64-bit range; not-a-number is 0.
  static int64_t FromYuan(float yuan);

  // Yuan with two decimals, cut rather than rounded, a "-" before a negative amount:
  // 123490 -> "12.34", -5000 -> "-0.50", -1 -> "-0.00". Exact for every balance.
  static std::string YuanText(int64_t units);
};
