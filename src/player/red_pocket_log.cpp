#include "player/red_pocket_log.h"

#include <algorithm>
#include <map>

#include "core/tables/config.h"
#include "engine/log.h"

namespace {

constexpr int kDefaultKeepDays = 90;
// Whole amounts stay exact in a float up to 2^24; a day's entry that would pass it starts a new one.
constexpr float kExactSum = 16777216.0f;

bool IsCredit(const RedPocketRecord& entry) { return entry.Rmb >= 0; }

bool CanTake(const RedPocketRecord& entry, float amount) { return entry.Rmb + amount <= kExactSum; }

}  // namespace

int RedPocketLog::KeepDays() {
  const int days = Config::Get<int>("RedRecordKeepDays", kDefaultKeepDays);
  if (days >= 1) return days;
  engine::Log::Error("RedRecordKeepDays must be at least 1; the cash log keeps " +
                     std::to_string(kDefaultKeepDays) + " days");
  return kDefaultKeepDays;
}

void RedPocketLog::AddCredit(List& log, engine::DateTime now, float amount, int type, int keepDays) {
  const std::string day = engine::FormatDate(now);
  // Today's entries are the tail of the log; the source's entry is among them if it has one.
  for (auto it = log.rbegin(); it != log.rend() && it->Time == day; ++it) {
    if (it->RedPocketType == type && IsCredit(*it) && CanTake(*it, amount)) {
      it->Rmb += amount;
      return;
    }
  }
  const bool newDay = log.empty() || log.back().Time != day;
  log.push_back({day, amount, type});
  if (newDay) DropOld(log, now, keepDays);
}

void RedPocketLog::AddSpend(List& log, engine::DateTime now, float amount, int type, int keepDays) {
  const std::string day = engine::FormatDate(now);
  const bool newDay = log.empty() || log.back().Time != day;
  log.push_back({day, -amount, type});
  if (newDay) DropOld(log, now, keepDays);
}

void RedPocketLog::Tidy(List& log, engine::DateTime now, int keepDays) {
  DropOld(log, now, keepDays);
  // One pass over runs of the same day: each source's credits go into its first entry of the run.
  List tidy;
  tidy.reserve(log.size());
  std::map<int, size_t> dayEntry;  // source -> its credit entry in `tidy` for the current run
  for (RedPocketRecord& entry : log) {
    if (tidy.empty() || tidy.back().Time != entry.Time) dayEntry.clear();
    if (IsCredit(entry)) {
      auto found = dayEntry.find(entry.RedPocketType);
      if (found != dayEntry.end() && CanTake(tidy[found->second], entry.Rmb)) {
        tidy[found->second].Rmb += entry.Rmb;
        continue;
      }
      dayEntry[entry.RedPocketType] = tidy.size();
    }
    tidy.push_back(std::move(entry));
  }
  log = std::move(tidy);
}

void RedPocketLog::DropOld(List& log, engine::DateTime now, int keepDays) {
  if (keepDays < 1) keepDays = KeepDays();
  // Exact "yyyy-MM-dd" texts sort as their days do.
  const std::string first = engine::FormatDate(now.Date().AddDays(-keepDays));
  std::erase_if(log, [&](const RedPocketRecord& entry) {
    return entry.Time < first && engine::ParseDate(entry.Time).has_value();
  });
}
