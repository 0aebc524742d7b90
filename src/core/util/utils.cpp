/*
 * Stateless helpers over the engine's clock, random and routine calls, plus short number, money
 * and countdown texts. Money goes through MoneyUnits, and the other texts through the formatting
 * and localization functions.
 */
#include "core/util/utils.h"

#include <cmath>

#include "core/text/localization_manager.h"
#include "core/text/string_format.h"
#include "core/util/money.h"
#include "engine/random.h"
#include "engine/saturating.h"

std::string Utils::GetString(float value) {
  struct Rule { double from; double to; double unit; const char* suffix; };
  static constexpr Rule kRules[] = {
      {1e3, 1e6, 1e3, "K"},   {1e6, 1e9, 1e6, "M"},   {1e9, 1e12, 1e9, "B"},
      {1e12, 1e15, 1e12, "T"}, {1e15, 1e18, 1e15, "P"}, {1e18, INFINITY, 1e18, "G"},
  };
  const double v = value;
  for (const Rule& r : kRules) {
    // The ranges are half-open and adjoin, so at most one rule fits: 1500 gives "1.5K". Values
    // below 1000, negatives included, fit none and get the default text.
    if (v >= r.from && v < r.to) {
      const auto x = static_cast<float>(v / r.unit);
      return StringFormat("{0}{1}", {FormatValue(x, "0.0"), r.suffix});
    }
  }
  return FormatValue(value, "");
}

std::string Utils::Rmb(float rmb) {
  // Cut in whole ten-thousandths: flooring the float itself loses a cent on values such as 0.01,
  // which sit just below their decimal.
  const std::string text = MoneyUnits::YuanText(MoneyUnits::FromYuan(std::fabs(rmb)));
  // The text was made from the magnitude, so the sign returns here, even for amounts that cut to
  // "-0.00".
  return rmb < 0 ? "-" + text : text;
}

int Utils::RandomRange(int from, int to) { return engine::Random::Range(from, to); }

float Utils::RandomRange(float from, float to) { return engine::Random::RangeF(from, to + 1.0f); }

// The draw has 100 outcomes; with prob 30, the values 0 to 29 succeed.
bool Utils::RandomResult(int prob) { return engine::Random::Range(0, 99) < prob; }

bool Utils::RandomResult(float prob) { return engine::Random::Value01() <= prob; }

int64_t Utils::DateDiffSecond(engine::DateTime a, engine::DateTime b) {
  return engine::sat::Sub(a.Ticks(), b.Ticks()) / engine::kTicksPerSecond;
}

double Utils::DateDiffDay(engine::DateTime a, engine::DateTime b) {
  return static_cast<double>(engine::sat::Sub(a.Ticks(), b.Ticks())) / static_cast<double>(engine::kTicksPerDay);
}

int64_t Utils::GetTimeStamp(engine::DateTime local) {
  static const int64_t kEpoch = engine::DateTime::FromParts(1970, 1, 1)->Ticks();
  return (local.Ticks() - kEpoch) / engine::kTicksPerMillisecond;
}

engine::Routine Utils::DelayInvoke(std::function<void()> action, float seconds) {
  return engine::DelayInvoke(std::move(action), seconds);
}

bool TimeUtils::IsDailyFirst(int64_t ticks) {
  return ticks < engine::Clock::Now().Date().Ticks();
}

std::string TimeUtils::GetCountDownTimeNoHour(int s) {
  int m = 0;
  if (s >= 61) {
    m = s / 60;
    s = s % 60;
  }
  // Whole hours are dropped from 61 minutes on: 3660 seconds show "01:00".
  if (m >= 61) m = m % 60;
  return StringFormat("{0:00}:{1:00}", {m, s});
}

std::string TimeUtils::GetDayCountDownTime(int s) {
  int h = s / 3600;
  int d = 0;
  // Days appear from 25 hours: 86400 gives 0 days 24 hours, 90000 gives 1 day 1 hour.
  if (s >= 90000) {
    d = s / 86400;
    h = h % 24;
  }
  return LocalizeFormat("qrmb_5", {d, h});
}
