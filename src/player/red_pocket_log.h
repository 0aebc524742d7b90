#pragma once
// The rules of the cash log (PlayerData::RedRecordList), a list of RedPocketRecord, oldest first, as
// the stored record holds it. A credit joins the day's entry of its source, each spend (a
// withdrawal) keeps an entry of its own, and days older than the kept number of days are dropped:
// a player who plays for years keeps a log of at most one entry per source and day, plus
// withdrawals, and each day's sum per source is the sum of that day's credits.
#include <string>
#include <vector>

#include "core/types/red_pocket_record.h"
#include "engine/clock.h"

class RedPocketLog {
 public:
  using List = std::vector<RedPocketRecord>;

  // Days kept before today (the settings row RedRecordKeepDays; 90 when it is missing or wrong).
  static int KeepDays();
  // As `keepDays` below (or any value under 1): KeepDays(), read when it is needed (once a day,
  // not once a credit).
  static constexpr int kKeepDaysFromSettings = 0;

  // A gain of `amount` ten-thousandths of a yuan from source `type` at `now`.
  static void AddCredit(List& log, engine::DateTime now, float amount, int type,
                        int keepDays = kKeepDaysFromSettings);
  // A spend of `amount` (positive; stored negative), one entry of its own.
  static void AddSpend(List& log, engine::DateTime now, float amount, int type,
                       int keepDays = kKeepDaysFromSettings);

  // Brings a loaded log to the rules: folds credits kept one by one (a stored record may hold them), and
  // drops the days before the kept ones. Entries whose day does not read as a date are kept as
  // they are (they cannot be aged, and nothing of a record is thrown away unread).
  static void Tidy(List& log, engine::DateTime now, int keepDays = kKeepDaysFromSettings);

 private:
  static void DropOld(List& log, engine::DateTime now, int keepDays);
};
