/*
 * Tracks a streak of clocked days, the adverts each day needs and the milestones the streak
 * unlocks. TryAutoClock compares today's adverts with the table's requirement for the current
 * streak, then clocks in and requests a save. Milestones are judged against the same ClockCount,
 * while Rewarded remembers what was taken, so a reset streak cannot earn a taken one again.
 */
#include "features/clockin/clock_data.h"

#include <algorithm>
#include <charconv>

#include "core/services.h"
#include "core/tables/table_manager.h"
#include "core/util/money.h"
#include "engine/clock.h"
#include "engine/log.h"
#include "engine/saturating.h"

DH_REGISTER_TABLE(ClockTbl)

namespace {

// Compares dates, not elapsed hours: 23:59 to 00:01 the next day counts as 1.
int CalendarDaysBetween(engine::DateTime later, engine::DateTime earlier) {
  return static_cast<int>(engine::sat::Sub(later.Date().Ticks(), earlier.Date().Ticks()) / engine::kTicksPerDay);
}

}  // namespace

// The text is parsed on the first call and cached, so later changes to `count` go unnoticed.
// Skipped entries close the gap: "1,x,3" becomes {1, 3}, and index 1 gives 3.
int ClockConfig::NeedCount(int index) const {
  if (!_parsed) {
    _parsed = true;
    _needCounts.clear();
    const bool blank = count.find_first_not_of(" \t") == std::string::npos;
    // `<=` lets a trailing comma yield one last empty entry, which is logged like any other bad
    // one; a wholly blank text skips the loop.
    for (size_t start = 0; !blank && start <= count.size();) {
      size_t comma = count.find(',', start);
      if (comma == std::string::npos) comma = count.size();
      std::string part = count.substr(start, comma - start);
      part.erase(0, part.find_first_not_of(" \t"));
      part.erase(part.find_last_not_of(" \t") + 1);
      int value = 0;
      auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
      // The pointer check rejects a number with text after it, such as "3a".
      if (!part.empty() && ec == std::errc() && ptr == part.data() + part.size()) {
        _needCounts.push_back(value);
      } else {
        // A bad entry is left out; the rest of the schedule still holds.
        engine::Log::Error("打卡配置广告次数格式错误: id=" + std::to_string(id) + " count=" + count);
      }
      start = comma + 1;
    }
  }
  if (_needCounts.empty()) {
    engine::Log::Error("打卡配置没有广告次数: id=" + std::to_string(id));
    return 0;
  }
  const int last = static_cast<int>(_needCounts.size()) - 1;
  return _needCounts[static_cast<size_t>(std::clamp(index, 0, last))];
}

const ClockConfig* ClockTbl::GetByDay(int nowDay) const {
  if (list.empty()) return nullptr;
  for (const ClockConfig& row : list)
    if (row.day >= nowDay) return &row;
  return &list.back();
}

int ClockTbl::GetAdCount(int clockCount) const {
  if (list.empty()) {
    engine::Log::Error("打卡表为空");
    return 0;
  }
  // Rows are consecutive segments, and `c` is what remains after the earlier ones. With days 1, 3,
  // 7 and a count of 5, it drops to 4, then 1, and the third row's entry 1 is used. Past the last
  // segment, the last row's first entry applies.
  int c = clockCount;
  for (const ClockConfig& row : list) {
    if (row.day >= c) return row.NeedCount(c);
    c = engine::sat::Sub(c, row.day);
  }
  return list.back().NeedCount(0);
}

void ClockData::Init() { ClockCount = 0; }

void ClockData::CheckReset() {
  // Clocked on Monday, the streak survives Tuesday's check (1 day) and is cleared on Wednesday (2
  // days).
  if (CalendarDaysBetween(engine::Clock::Now(), engine::DateTime::FromTicks(LastClockTime)) >= 2)
    ClockCount = 0;
}

bool ClockData::TodayClocked() const {
  return engine::Clock::Now().Date() == engine::DateTime::FromTicks(LastClockTime).Date();
}

bool ClockData::Clock() {
  if (TodayClocked()) {
    engine::Log::Error("重复打卡");
    return false;
  }
  ClockCount = engine::sat::Add(ClockCount, 1);
  LastClockTime = engine::Clock::Now().Ticks();
  return true;
}

bool ClockData::TryAutoClock(int dailyAdCoin) {
  if (TodayClocked()) return false;
  const ClockTbl* table = TableManager::GetTable<ClockTbl>();
  if (!table || table->list.empty()) return false;
  // Must run before Clock(), which raises ClockCount and so would move the lookup to the next
  // day's requirement.
  if (dailyAdCoin < table->GetAdCount(ClockCount)) return false;
  if (!Clock()) return false;
  SaveRequest::Request();
  return true;
}

int ClockData::TodayNeedCount() const {
  const ClockTbl* table = TableManager::GetTable<ClockTbl>();
  if (!table) return 0;
  // After today's clock-in the count already includes today; the requirement shown stays today's.
  return table->GetAdCount(TodayClocked() ? std::max(0, engine::sat::Sub(ClockCount, 1)) : ClockCount);
}

int ClockData::CurrentMilestoneIndex() const {
  const ClockTbl* table = TableManager::GetTable<ClockTbl>();
  if (!table) return -1;
  // The marker goes on the milestone the streak is working toward, judged as the rows judge
  // themselves finished (streak against each row's own `day`). Summing the days would be the
  // advert schedule's segments, which the rows do not show: with days 1, 3, 7 and a streak of 3
  // that sum points at the finished row of 3 days instead of the row of 7.
  for (size_t i = 0; i < table->list.size(); ++i)
    if (!MilestoneFinished(table->list[i])) return static_cast<int>(i);
  return -1;
}

bool ClockData::MilestoneFinished(const ClockConfig& row) const { return ClockCount >= row.day; }

bool ClockData::MilestoneTaken(int id) const {
  return std::find(Rewarded.begin(), Rewarded.end(), id) != Rewarded.end();
}

// Builds the offer from current state and changes nothing, so it can be asked repeatedly. It needs
// the streak to reach the row's day now, not at some earlier time.
std::optional<FeatureRewardOffer> ClockData::MilestoneOffer(int id) const {
  const ClockTbl* table = TableManager::GetTable<ClockTbl>();
  const ClockConfig* row = table ? table->GetConfig(id) : nullptr;
  if (!row || !MilestoneFinished(*row) || MilestoneTaken(id)) return std::nullopt;
  FeatureRewardOffer offer;
  offer.type = ERewardType::Money;
  offer.count = MoneyUnits::FromYuan(row->amount);
  offer.moneyType = EGetMoneyType::Clock;
  offer.ad = false;
  offer.smallGet = false;
  return offer;
}

bool ClockData::OnMilestoneTaken(int id) {
  // Checking again here stops a second call for the same id from recording it twice.
  if (!MilestoneOffer(id)) {
    engine::Log::Error("打卡奖励不可领取: " + std::to_string(id));
    return false;
  }
  Rewarded.push_back(id);
  SaveRequest::Request();
  return true;
}
