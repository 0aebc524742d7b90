#pragma once
// The special visitors' reward table.
#include <string>

#include "core/tables/table_class.h"

struct EventConfig {
  int id = 0;
  std::string title;
  std::string titleBg;
  int rewardType = 0;
  std::string rewardIcon;
  int rewardMin = 0;
  int rewardMax = 0;  // inclusive
};
DH_RECORD(EventConfig, id, title, titleBg, rewardType, rewardIcon, rewardMin, rewardMax)
inline void VisitLimits(const EventConfig& row, RowLimits& limits) {
  limits.AtLeast("rewardMin", row.rewardMin, 0);
  limits.AtLeast("rewardMax", row.rewardMax, 0);
}

class EventTbl : public TableClass<EventConfig> {
  DH_TABLE_CLASS(EventTbl)
  using TableClass::GetConfig;
  const EventConfig* GetConfig(int id) const override { return FindBy(&EventConfig::id, id); }
  // A row drawn uniformly; nothing (logged) for an empty table.
  const EventConfig* Random() const;
};
