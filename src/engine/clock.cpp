/*
 * Converts between tick counts and calendar fields, and supplies the current local moment from the
 * machine or from a manually moved clock. Building a moment checks the fields, counts days since
 * year 1 and adds the time of day; reading a field splits the ticks the other way. The parsers
 * check the text's shape and leave ranges to FromParts. The clock mode and manual ticks are one
 * process-wide state, which Now consults on each call.
 */
#include "engine/clock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "engine/saturating.h"

namespace engine {
namespace {

// Days since 0001-01-01 of a proleptic Gregorian date (Howard Hinnant's civil algorithm,
// shifted from the 1970 epoch to year 1).
constexpr int64_t kDaysFrom0001To1970 = 719162;

// Years are counted from March, so a leap day falls at the year's end and month lengths follow one
// formula; January and February belong to the year before. 1970-01-01 becomes day 306 of 1969,
// which sums to 719468 and returns 719162.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted by 399 first: -1 lands in era -1
  // and yoe stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468 + kDaysFrom0001To1970;
}

struct Civil { int year; int month; int day; };

Civil CivilFromDays(int64_t days0001) {
  const int64_t z = days0001 - kDaysFrom0001To1970 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. Day 1460 is the 29 February closing the fourth
  // year: 1460 - 1 = 1459 still gives year 3.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months from March: day 306 gives 1532 / 153 = 10, which is January.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// month must already be 1 to 12, since it indexes the table. February has 28 days in 1900 and 29
// in 2000.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  return kDays[month - 1];
}

// Rounds down where plain division rounds toward zero: tick -1 belongs to day -1, in step with
// TimeOfDay, which makes it that day's last tick.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Ticks since the moment's midnight, in [0, kTicksPerDay), for any tick count a record may hold.
int64_t TimeOfDay(int64_t ticks) { return (ticks % kTicksPerDay + kTicksPerDay) % kTicksPerDay; }

// Atomic because the embedded server's request threads read the clock the frame loop moves. Only
// the game's thread writes it, and it stores the moment before the switch to manual, so a reader
// that sees the manual clock sees its moment too.
struct ClockState {
  std::atomic<bool> manual{false};
  std::atomic<int64_t> ticks{0};
};

ClockState& State() {
  static ClockState state;
  return state;
}

DateTime SystemNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&secs, &local);
  // localtime_r stops at whole seconds, so the fraction is taken from the clock itself and added
  // below in units of 100 ns.
  const auto sub = duration_cast<nanoseconds>(now.time_since_epoch()) % seconds(1);
  // A leap second can arrive as 60, which FromParts refuses; the cap at 59 keeps the dereference
  // below valid.
  auto moment = DateTime::FromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                    local.tm_hour, local.tm_min, std::min(local.tm_sec, 59));
  return DateTime::FromTicks(moment->Ticks() + sub.count() / 100);
}

// Reads without a bounds check, so callers verify the length first; out is meaningful only on
// true.
bool ReadDigits(std::string_view text, size_t at, size_t count, int& out) {
  out = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<DateTime> DateTime::FromParts(int year, int month, int day, int hour, int minute,
                                            int second) {
  // The month is tested before DaysInMonth uses it as an index, so this order matters.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59)
    return std::nullopt;
  const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  return FromTicks(days * kTicksPerDay + (hour * 3600LL + minute * 60LL + second) * kTicksPerSecond);
}

int DateTime::Year() const { return CivilFromDays(FloorDiv(_ticks, kTicksPerDay)).year; }
int DateTime::Month() const { return CivilFromDays(FloorDiv(_ticks, kTicksPerDay)).month; }
int DateTime::Day() const { return CivilFromDays(FloorDiv(_ticks, kTicksPerDay)).day; }
int DateTime::Hour() const { return static_cast<int>(TimeOfDay(_ticks) / (3600 * kTicksPerSecond)); }
int DateTime::Minute() const { return static_cast<int>(TimeOfDay(_ticks) / (60 * kTicksPerSecond) % 60); }
int DateTime::Second() const { return static_cast<int>(TimeOfDay(_ticks) / kTicksPerSecond % 60); }
// The first day's midnight may lie before the first tick: such a moment's day starts there.
DateTime DateTime::Date() const { return FromTicks(sat::Sub(_ticks, TimeOfDay(_ticks))); }

DateTime DateTime::AddDays(int days) const { return FromTicks(sat::Add(_ticks, sat::Mul(int64_t{days}, kTicksPerDay))); }

DateTime DateTime::AddSeconds(double seconds) const {
  // Rounded to the nearest tick: 0.1 has no exact binary form, yet adds exactly 1,000,000 ticks.
  return FromTicks(sat::Add(_ticks, sat::Cast<int64_t>(std::round(seconds * static_cast<double>(kTicksPerSecond)))));
}

int64_t DateTime::ToUnixMilliseconds() const {
  std::tm local{};
  local.tm_year = Year() - 1900;
  local.tm_mon = Month() - 1;
  local.tm_mday = Day();
  local.tm_hour = Hour();
  local.tm_min = Minute();
  local.tm_sec = Second();
  // A negative value lets mktime work out whether daylight saving applied at that moment.
  local.tm_isdst = -1;
  const std::time_t secs = std::mktime(&local);
  // The fields above stop at whole seconds, so milliseconds come from the ticks: 1,234,567 left
  // over adds 123.
  const int64_t subTicks = _ticks % kTicksPerSecond;
  return static_cast<int64_t>(secs) * 1000 + subTicks / kTicksPerMillisecond;
}

std::string FormatDateTime(DateTime m) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", m.Year(), m.Month(), m.Day(),
                m.Hour(), m.Minute(), m.Second());
  return buf;
}

std::string FormatDate(DateTime m) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", m.Year(), m.Month(), m.Day());
  return buf;
}

std::optional<DateTime> ParseDate(std::string_view t) {
  int y, mo, d;
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  if (!ReadDigits(t, 0, 4, y) || !ReadDigits(t, 5, 2, mo) || !ReadDigits(t, 8, 2, d)) return std::nullopt;
  return DateTime::FromParts(y, mo, d);
}

std::optional<DateTime> ParseDateTime(std::string_view t) {
  int h, mi, s;
  if (t.size() != 19 || t[10] != ' ' || t[13] != ':' || t[16] != ':') return std::nullopt;
  auto date = ParseDate(t.substr(0, 10));
  if (!date || !ReadDigits(t, 11, 2, h) || !ReadDigits(t, 14, 2, mi) || !ReadDigits(t, 17, 2, s))
    return std::nullopt;
  // The time parts are only known to be digits here; FromParts refuses values such as 24:00:00.
  return DateTime::FromParts(date->Year(), date->Month(), date->Day(), h, mi, s);
}

DateTime Clock::Now() {
  const ClockState& s = State();
  return s.manual ? DateTime::FromTicks(s.ticks) : SystemNow();
}

void Clock::Set(DateTime start) {
  State().ticks = start.Ticks();
  State().manual = true;
}

void Clock::UseSystem() { State().manual = false; }
bool Clock::IsManual() { return State().manual; }

void Clock::Advance(double seconds) {
  ClockState& s = State();
  // Does nothing on the system clock. A frame of 0.016 s adds 160,000 ticks.
  if (s.manual) s.ticks.fetch_add(std::llround(seconds * static_cast<double>(kTicksPerSecond)));
}

}  // namespace engine
