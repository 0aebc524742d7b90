#include "core/util/money.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/saturating.h"

int64_t MoneyUnits::FromYuan(float yuan) {
  if (std::isnan(yuan)) return 0;
  // Symmetric around zero, like the cut.
  constexpr int64_t kLimit = std::numeric_limits<int64_t>::max();
  if (std::isinf(yuan)) return yuan > 0 ? kLimit : -kLimit;
  // The largest float written out in full is 39 digits; the buffer holds any of them.
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, yuan, std::chars_format::fixed);
  if (ec != std::errc()) return engine::sat::Cast<int64_t>(static_cast<double>(yuan) * static_cast<double>(kPerYuan));

  const char* p = text;
  const bool negative = *p == '-';
  if (negative) ++p;
  int64_t units = 0;
  for (; p != end && *p != '.'; ++p) units = engine::sat::Add(engine::sat::Mul(units, 10), *p - '0');
  units = engine::sat::Mul(units, kPerYuan);
  if (p != end) ++p;  // the decimal point
  int64_t scale = kPerYuan / 10;
  for (; p != end && scale > 0; ++p, scale /= 10) units = engine::sat::Add(units, (*p - '0') * scale);
  return negative ? -units : units;
}

std::string MoneyUnits::YuanText(int64_t units) {
  // In unsigned arithmetic the most negative balance has a magnitude too.
  const uint64_t magnitude = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  const uint64_t cents = magnitude % static_cast<uint64_t>(kPerYuan) / 100;
  std::string out = units < 0 ? "-" : "";
  out += std::to_string(magnitude / static_cast<uint64_t>(kPerYuan));
  out += '.';
  out += static_cast<char>('0' + cents / 10);
  out += static_cast<char>('0' + cents % 10);
  return out;
}
