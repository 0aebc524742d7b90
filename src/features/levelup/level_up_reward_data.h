#pragma once
// Level-up rewards: each level of the level table that carries a reward can be taken once, after
// the player has reached it. The record remembers which levels were taken.
#include <optional>
#include <string>
#include <vector>

#include "core/tables/table_class.h"
#include "core/types/feature_reward_offer.h"
#include "core/types/verdict.h"
#include "engine/json.h"

struct LevelUpConfig;

// A designer table carried with the others; nothing on screen reads it.
struct LevelUpRewardConfig {
  int Level = 0;
  std::string Name;
  std::string Icon;
  float LevelUpRewardCount = 0;
};
DH_RECORD(LevelUpRewardConfig, Level, Name, Icon, LevelUpRewardCount)
inline void VisitLimits(const LevelUpRewardConfig& row, RowLimits& limits) {
  limits.AtLeast("LevelUpRewardCount", row.LevelUpRewardCount, 0);
}

class LevelUpRewardTbl : public TableClass<LevelUpRewardConfig> {
  DH_TABLE_CLASS(LevelUpRewardTbl)
  using TableClass::GetConfig;
  const LevelUpRewardConfig* GetConfig(int id) const override {
    return FindBy(&LevelUpRewardConfig::Level, id);
  }
};

// How far the player is towards one reward level, as the reward row shows it.
struct LevelUpRewardProgress {
  int need = 0;         // total experience that reaching the level takes
  int total = 0;        // experience gathered since the start
  int missing = 0;      // max(need - total, 0)
  float ratio = 0;      // min(total / need, 1); a level that needs nothing is full
};

struct LevelUpRewardData {
  std::vector<int> RewardRecords;  // levels whose reward was taken, in the order taken

  bool IsRewarded(int level) const;

  // The levels that carry a reward (kind > 0), in table order.
  static std::vector<const LevelUpConfig*> RewardLevels();
  // The order the list is built in the first time: rewards not taken yet (ahead of the player or
  // reached and open) first, then the taken ones, each group in table order.
  std::vector<const LevelUpConfig*> ListOrder() const;
  static LevelUpRewardProgress Progress(int level, int totalExp);

  // The reward button. Too early ("levelupreward_cannotreward") or taken already
  // ("levelupreward_rewarded") is refused with that reason; a kind other than money or gold gives
  // no offer. Otherwise the offer the reward popup credits.
  Outcome<FeatureRewardOffer> ClaimOffer(int level, int playerLevel) const;
  // The player took the reward of `level`: remember it and save. A level already taken is not
  // recorded twice (false).
  bool OnRewardTaken(int level);
};
DH_RECORD(LevelUpRewardData, RewardRecords)
