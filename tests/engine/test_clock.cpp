/*
 * Covers the date texts, the calendar arithmetic on DateTime and the two modes of the engine's
 * clock. Texts are parsed and formatted back, so both directions are held to one form. The clock
 * tests set a manual time, advance it and return to system time at the end, because the clock is
 * shared by the whole process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/clock.h"

namespace {

using engine::DateTime;

TEST(DateTimeText, RoundTripsAcrossCalendarEdges) {
  for (const char* text : {"0001-01-01 00:00:00", "1970-01-01 00:00:00", "2024-02-29 23:59:59",
                           "2026-12-31 12:00:00", "9999-12-31 23:59:59"}) {
    SCOPED_TRACE(text);
    auto t = engine::ParseDateTime(text);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(engine::FormatDateTime(*t), text);
  }
  EXPECT_EQ(engine::ParseDateTime("0001-01-01 00:00:00")->Ticks(), 0);
  // 1970-01-01 lies 719162 days after 0001-01-01.
  EXPECT_EQ(engine::ParseDate("1970-01-01")->Ticks(), 719162LL * engine::kTicksPerDay);
}

TEST(DateTimeText, RefusesAnythingButTheExactForms) {
  // Some of these have the wrong shape, such as a one-digit month or a leading blank; others have
  // the right shape but name no real moment, such as February 30 or hour 24.
  for (const char* text : {"2026-5-04 10:00:00", "2026-05-04T10:00:00", "2026-05-04 10:00", "2026-02-30 10:00:00",
                           "2026-13-01 00:00:00", "2026-05-04 24:00:00", "2026-05-04 10:00:60", " 2026-05-04 10:00:00",
                           "2025-02-29 00:00:00", "abcd-ef-gh ij:kl:mn", ""}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(engine::ParseDateTime(text).has_value());
  }
  EXPECT_FALSE(engine::ParseDate("2026-05-4").has_value());
  EXPECT_FALSE(engine::ParseDate("2026-05-04 ").has_value());
  EXPECT_TRUE(engine::ParseDate("2024-02-29").has_value());
}

TEST(DateTime, PartsAndDayArithmetic) {
  DateTime t = *engine::ParseDateTime("2026-03-01 00:00:05");
  // Six seconds back from 00:00:05 crosses midnight and the month's start; 2026 is no leap year,
  // so it lands on February 28.
  EXPECT_EQ(engine::FormatDateTime(t.AddSeconds(-6)), "2026-02-28 23:59:59");
  EXPECT_EQ(engine::FormatDateTime(t.Date()), "2026-03-01 00:00:00");
  EXPECT_EQ(t.Year(), 2026);
  EXPECT_EQ(t.Month(), 3);
  EXPECT_EQ(t.Day(), 1);
  EXPECT_EQ(t.Second(), 5);
  EXPECT_EQ(engine::FormatDate(t.AddDays(365)), "2027-03-01");
}

TEST(Clock, ManualClockMovesOnlyWhenAdvanced) {
  engine::Clock::Set(*engine::ParseDateTime("2026-05-04 23:59:59"));
  EXPECT_TRUE(engine::Clock::IsManual());
  const DateTime before = engine::Clock::Now();
  EXPECT_EQ(engine::Clock::Now(), before);
  for (int i = 0; i < 60; ++i) engine::Clock::Advance(1.0f / 60.0f);
  // The text shows whole seconds, so sixty steps that added up to even slightly less than one
  // second would still read 23:59:59.
  EXPECT_EQ(engine::FormatDateTime(engine::Clock::Now()), "2026-05-05 00:00:00");
  engine::Clock::UseSystem();
  EXPECT_FALSE(engine::Clock::IsManual());
  EXPECT_GT(engine::Clock::Now().Year(), 2000);
}

// The embedded server reads the game's clock from its request threads while the frame loop moves
// it: a reader on another thread sees only moments the clock passed through, in order (and the
// tsan tree sees no race).
TEST(Clock, AReaderOnAnotherThreadSeesTheManualClockMoveInOrder) {
  const DateTime start = *engine::ParseDateTime("2026-05-04 12:00:00");
  engine::Clock::Set(start);
  constexpr int kSteps = 2000;
  std::atomic<bool> done{false};
  std::atomic<int> outOfOrder{0};
  std::thread reader([&] {
    DateTime last = start;
    while (!done.load()) {
      const DateTime now = engine::Clock::Now();
      // Equal moments are fine, since the reader may look several times between two steps.
      if (now < last || now < start) outOfOrder.fetch_add(1);
      last = now;
    }
  });
  for (int i = 0; i < kSteps; ++i) engine::Clock::Advance(0.5);
  done.store(true);
  reader.join();
  EXPECT_EQ(outOfOrder.load(), 0);
  // 0.5 is exact in binary, so 2000 steps make exactly 1000 seconds and the moments can be
  // compared for equality.
  EXPECT_EQ(engine::Clock::Now(), start.AddSeconds(kSteps / 2));
  engine::Clock::UseSystem();
}

}  // namespace
