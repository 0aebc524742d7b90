#pragma once
// Clock-in: a streak of days on which enough rewarded adverts were watched, with one-time
// money milestones along the streak.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/tables/table_class.h"
#include "core/types/feature_reward_offer.h"
#include "engine/json.h"

struct ClockConfig {
  int id = 0;
  float amount = 0;  // milestone reward in yuan; paid as whole part of amount x 10000
  int day = 0;       // streak length of the milestone, and the row's length in the schedule
  std::string count; // adverts needed per day of the row's schedule segment, "1,2,3"

  // Entry `index` of `count`, clamped to the list; 0 (logged) when the list is empty.
  int NeedCount(int index) const;

 private:
  mutable bool _parsed = false;
  mutable std::vector<int> _needCounts;
};
DH_RECORD(ClockConfig, id, amount, day, count)
inline void VisitLimits(const ClockConfig& row, RowLimits& limits) {
  limits.AtLeast("amount", row.amount, 0);
  limits.AtLeast("day", row.day, 0);
}

class ClockTbl : public TableClass<ClockConfig> {
  DH_TABLE_CLASS(ClockTbl)
  using TableClass::GetConfig;
  const ClockConfig* GetConfig(int id) const override { return FindBy(&ClockConfig::id, id); }
  // First row whose `day` is at least nowDay, else the last row; nullptr for an empty table.
  const ClockConfig* GetByDay(int nowDay) const;
  // Adverts needed for the clock-in that follows `clockCount` clocked days.
  int GetAdCount(int clockCount) const;
};

struct ClockData {
  int ClockCount = 0;         // days in the current streak
  int64_t LastClockTime = 0;  // local ticks of the last clock-in
  std::vector<int> Rewarded;  // ids of milestones already paid

  void Init();
  // A calendar day without a clock-in breaks the streak (checked at the daily refresh).
  void CheckReset();
  // Clocks today in; refuses (logged) a second one on the same calendar day.
  bool Clock();
  bool TodayClocked() const;

  // The automatic clock-in: clocks in and saves once today's adverts reach the requirement.
  bool TryAutoClock(int dailyAdCoin);
  // Adverts today's clock-in asks for (still today's after clocking in).
  int TodayNeedCount() const;
  // Index of the milestone row in progress: the first, in table order, the streak has not
  // finished; -1 when every row is finished.
  int CurrentMilestoneIndex() const;
  bool MilestoneFinished(const ClockConfig& row) const;
  bool MilestoneTaken(int id) const;
  // The get button of a milestone: the popup offer when finished and not yet taken.
  std::optional<FeatureRewardOffer> MilestoneOffer(int id) const;
  // The player took the milestone: records its id and saves. False when it was not claimable.
  bool OnMilestoneTaken(int id);
};
DH_RECORD(ClockData, ClockCount, LastClockTime, Rewarded)
