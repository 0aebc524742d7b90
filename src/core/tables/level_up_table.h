#pragma once
// The level table: one row per level, levels numbered from 1 up to the row count.
#include "core/tables/table_class.h"

struct LevelUpConfig {
  int Level = 0;
  int LevelUpExp = 0;          // experience to rise from Level - 1 to Level
  int LevelUpRewardType = 0;   // 0 = no reward
  int LevelUpRewardCount = 0;
};
DH_RECORD(LevelUpConfig, Level, LevelUpExp, LevelUpRewardType, LevelUpRewardCount)
// LevelUpRewardType has no limit: 0 or less is how a level says it carries no reward.
inline void VisitLimits(const LevelUpConfig& row, RowLimits& limits) {
  limits.AtLeast("LevelUpExp", row.LevelUpExp, 0);
  limits.AtLeast("LevelUpRewardCount", row.LevelUpRewardCount, 0);
}

class LevelUpTbl : public TableClass<LevelUpConfig> {
  DH_TABLE_CLASS(LevelUpTbl)
  // Total experience that reaching `level` takes.
  int GetTotalNeedExp(int level) const;
  // The row describing `level`, or nothing.
  const LevelUpConfig* GetLevel(int level) const { return FindBy(&LevelUpConfig::Level, level); }
};
