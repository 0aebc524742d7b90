#pragma once
// Daily benefits: a ladder of small cash items that fill up with every advert watched from the
// screen. The gold button and the operations on the player record are in player/daily_benefits.h.
#include "core/tables/table_class.h"
#include "engine/json.h"

struct WithDrawVideoConfig {
  int id = 0;
  float amount = 0;          // yuan per withdrawal
  float randomRatioMin = 0;  // share of a full bar added per advert
  float randomRatioMax = 0;
  int number = 0;            // withdrawals the item allows

  // A share drawn uniformly from [randomRatioMin, randomRatioMax].
  float RandomResult() const;
};
DH_RECORD(WithDrawVideoConfig, id, amount, randomRatioMin, randomRatioMax, number)
// `number` has no limit: an item with none (0 or less) is one that never fills.
inline void VisitLimits(const WithDrawVideoConfig& row, RowLimits& limits) {
  limits.AtLeast("amount", row.amount, 0);
  limits.AtLeast("randomRatioMin", row.randomRatioMin, 0);
  limits.AtLeast("randomRatioMax", row.randomRatioMax, 0);
}

class WithDrawVideoTbl : public TableClass<WithDrawVideoConfig> {
  DH_TABLE_CLASS(WithDrawVideoTbl)
  using TableClass::GetConfig;
  const WithDrawVideoConfig* GetConfig(int id) const override {
    return FindBy(&WithDrawVideoConfig::id, id);
  }
};

struct WithDrawVideoData {
  int Id = 0;
  float Progress = 0;  // 1.0 or more allows a withdrawal
  bool Finished = false;
  int LeaveCount = 0;  // withdrawals left

  // Unless finished: adds `ratio`; an item with no withdrawals left never fills (held below 1).
  void AddProgress(float ratio);
  bool CanWithDraw() const;
};
DH_RECORD(WithDrawVideoData, Id, Progress, Finished, LeaveCount)
