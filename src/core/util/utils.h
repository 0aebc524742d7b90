#pragma once
// Small shared services: number and money texts, date arithmetic, random draws, delayed calls.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/clock.h"
#include "engine/routine.h"

class Utils {
 public:
  // Short number text: 999, 1.5K, 1.0M, ... (one decimal, suffixes K M B T P G).
  static std::string GetString(float value);
  // Yuan with two decimals, cut rather than rounded: 12.349 -> 12.34, -0.5 -> -0.50. A balance
  // in ten-thousandths has its exact text in MoneyUnits::YuanText.
  static std::string Rmb(float rmb);

  // Uniform integer in [from, to], both ends included.
  static int RandomRange(int from, int to);
  // Uniform float in [from, to + 1]: the upper bound is raised by one, like the integer form.
  static float RandomRange(float from, float to);
  // True with `prob` percent (0 never, 100 always).
  static bool RandomResult(int prob);
  // True with probability `prob` (a fraction from 0 to 1).
  static bool RandomResult(float prob);

  // (a - b) in whole seconds, the fraction dropped toward zero.
  static int64_t DateDiffSecond(engine::DateTime a, engine::DateTime b);
  // (a - b) in days, with the fraction.
  static double DateDiffDay(engine::DateTime a, engine::DateTime b);
  // Milliseconds from local midnight of 1970-01-01 to the local moment: the wall time counted as
  // if it were UTC, so it runs ahead of Unix time by the zone's offset. The real-name service's
  // `time` field is this divided by 1000.
  static int64_t GetTimeStamp(engine::DateTime local);

  // A routine that waits `seconds` of game time, then runs `action` if there is one. Start it on
  // one of the caller's own components; it stops with that component.
  static engine::Routine DelayInvoke(std::function<void()> action, float seconds);
};

class TimeUtils {
 public:
  // True when the moment lies on an earlier calendar day than today (before local midnight).
  static bool IsDailyFirst(int64_t ticks);
  // "mm:ss" of a countdown: 59 -> 00:59, 61 -> 01:01, 3600 -> 60:00.
  static std::string GetCountDownTimeNoHour(int seconds);
  // The localized days-and-hours countdown ("qrmb_5" with days and hours).
  static std::string GetDayCountDownTime(int seconds);
};
