#pragma once
// The device clock: local date and time as ticks (100 ns since 0001-01-01 00:00:00, local time).
// No code reads the system clock except through Clock, so tests and the headless player can set
// the time and move it like a player changing the phone's clock.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

inline constexpr int64_t kTicksPerSecond = 10'000'000;
inline constexpr int64_t kTicksPerMillisecond = 10'000;
inline constexpr int64_t kTicksPerDay = 86'400 * kTicksPerSecond;

class DateTime {
 public:
  constexpr DateTime() = default;
  static constexpr DateTime FromTicks(int64_t ticks) { DateTime d; d._ticks = ticks; return d; }
  // Nothing when the parts do not name a real calendar moment.
  static std::optional<DateTime> FromParts(int year, int month, int day, int hour = 0,
                                           int minute = 0, int second = 0);

  constexpr int64_t Ticks() const { return _ticks; }
  int Year() const;
  int Month() const;
  int Day() const;
  int Hour() const;
  int Minute() const;
  int Second() const;
  // Midnight at the start of this moment's calendar day.
  DateTime Date() const;
  DateTime AddSeconds(double seconds) const;
  DateTime AddDays(int days) const;
  // Milliseconds from 1970-01-01 00:00:00 UTC to this local moment (uses the machine's zone).
  int64_t ToUnixMilliseconds() const;

  friend constexpr auto operator<=>(DateTime a, DateTime b) = default;

 private:
  int64_t _ticks = 0;
};

// Exact "yyyy-MM-dd HH:mm:ss" and "yyyy-MM-dd" texts; parsing refuses anything else.
std::string FormatDateTime(DateTime moment);
std::string FormatDate(DateTime moment);
std::optional<DateTime> ParseDateTime(std::string_view text);
std::optional<DateTime> ParseDate(std::string_view text);

class Clock {
 public:
  // The current local moment of the device.
  static DateTime Now();
  // Switch to a manual clock that starts at `start` and only moves through Advance or Set.
  static void Set(DateTime start);
  // Back to the machine's own clock.
  static void UseSystem();
  static bool IsManual();
  // Moves a manual clock by game time; the frame loop calls this with each frame's dt.
  static void Advance(double seconds);
};

}  // namespace engine
