#pragma once
// The prize wheel: a few spins per period (periods start at fixed hours of the day), some of
// them paid with a rewarded advert, results drawn by weight from the wheel's table.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/tables/table_class.h"
#include "core/types/feature_reward_offer.h"
#include "core/types/verdict.h"
#include "core/util/random_by_weight.h"
#include "engine/json.h"

struct RouletteConfig : public IRandomWeight {
  int index = 0;  // segment 0-7, at index x 45 degrees on the wheel
  int rewardType = 0;
  int count = 0;
  std::string rewardName;
  std::string icon;
  int weight = 0;
  int ad = 0;

  int Weight() const override { return weight; }
  bool Ad() const { return ad == 1; }
};
DH_RECORD(RouletteConfig, index, rewardType, count, rewardName, icon, weight, ad)
inline void VisitLimits(const RouletteConfig& row, RowLimits& limits) {
  limits.AtLeast("count", row.count, 0);
  limits.AtLeast("weight", row.weight, 0);  // a negative one would shift the odds of the rows after it
}

// The prize of a spin from the moment the spin is taken until the player has had it. The wheel
// decides it before it turns, so it is kept with the spin: a game closed while the wheel turns, or
// while the prize is offered, still owes it at the next start.
struct RoulettePrize {
  bool Due = false;      // a spin was taken whose prize the player has not taken or turned down
  bool Counted = false;  // the spin has counted for tasks (the wheel came to rest on it)
  int Index = 0;         // the drawn row, as it was when drawn
  int RewardType = 0;
  int Count = 0;
  int Ad = 0;

  static RoulettePrize Of(const RouletteConfig& row);
  // The row the prize was drawn from, as far as the prize needs it.
  RouletteConfig Row() const;
};
DH_RECORD(RoulettePrize, Due, Counted, Index, RewardType, Count, Ad)

class RouletteTbl : public TableClass<RouletteConfig> {
  DH_TABLE_CLASS(RouletteTbl)
  using TableClass::GetConfig;
  const RouletteConfig* GetConfig(int id) const override {
    return FindBy(&RouletteConfig::index, id);
  }
  // A row drawn by weight; the first row (logged) when no weight allows a pick, nullptr for an
  // empty table. The picker is built on the first draw and kept.
  const RouletteConfig* Random();

 private:
  std::unique_ptr<RandomByWeight<RouletteConfig>> _random;
};

struct RouletteData {
  static constexpr int kDefaultCount = 5;

  int TodayCount = 0;                      // spins started in the current period
  int LastResetHour = CurrentPeriodStart(DefaultHours());
  std::vector<int> Hours = DefaultHours(); // period start hours
  std::vector<int> AdCountList;            // spin ordinals that need an advert
  RoulettePrize Prize;                     // the last spin's prize while it is owed

  static std::vector<int> DefaultHours() { return {0, 12, 18}; }
  // The start hour of the period `hour` lies in: the last start at or before it; before the
  // first start of the day the last period of the previous day still runs.
  static int PeriodStart(const std::vector<int>& hours, int hour);
  static int CurrentPeriodStart(const std::vector<int>& hours);

  // Starts a new period (count 0) when the slot of `hour` differs from the stored one; true when
  // it did, and the record then wants saving. Whoever shows or spends the spins asks first.
  bool CheckReset(int hour);
  // The first load of a calendar day starts a new period whatever the slot: the slot alone cannot
  // tell 13:00 today from 13:00 yesterday. The record owner saves after the daily refresh.
  void NewDay();
  // Spins left in the period last checked (CheckReset), never below 0.
  int LeaveCount() const;
  // The next spin of this period needs an advert.
  bool IsAdRoulette();

  // The go button's check: yes when a spin may start; no with "roulette_nocount" otherwise.
  Verdict CanSpin() const;
  // Takes one spin of the period of `hour` and draws its result, both saved before the wheel turns
  // (the result as the owed Prize); nothing (and no spin taken) when no spin is left or the table
  // is empty.
  std::optional<RouletteConfig> StartRoulette(int hour);
  // The prize of a spin taken and not yet had, or nothing.
  const RoulettePrize* DuePrize() const { return Prize.Due ? &Prize : nullptr; }
  // The owed prize has been taken or turned down (or there was nothing to take): it is owed no
  // more. Saves.
  void SettlePrize();
  // The popup offer for the wheel stopping on `result`: money or gold, nothing for other kinds.
  // Counting the spin for tasks belongs to the player record (PlayerData::GetEndReward, through
  // PlayerData::GrantRoulettePrize, which is what the wheel's screen calls).
  static std::optional<FeatureRewardOffer> EndRewardOffer(const RouletteConfig& result);
};
DH_RECORD(RouletteData, TodayCount, LastResetHour, Hours, AdCountList, Prize)
