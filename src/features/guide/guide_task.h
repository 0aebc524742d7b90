#pragma once
// Guide tasks: a chain of one-at-a-time goals (own a decoration, own a menu, unlock a staff
// level) through consecutive ids, each with a reward. The player record keeps the current id; the
// rules of the chain read what the player owns and are in player/guide_task_rules.h.
#include <string>

#include "core/tables/table_class.h"
#include "engine/json.h"

enum class EGuideTaskType { Decoration = 1, Menu = 2, Staff = 3 };

struct GuideTaskConfig {
  int id = 0;
  int taskType = 0;  // EGuideTaskType
  int targetId = 0;  // the decoration, menu or staff id that must be unlocked
  int rewardType = 0;
  std::string rewardIcon;
  int rewardNum = 0;
};
DH_RECORD(GuideTaskConfig, id, taskType, targetId, rewardType, rewardIcon, rewardNum)
inline void VisitLimits(const GuideTaskConfig& row, RowLimits& limits) {
  limits.AtLeast("rewardNum", row.rewardNum, 0);
}

class GuideTaskTbl : public TableClass<GuideTaskConfig> {
  DH_TABLE_CLASS(GuideTaskTbl)
  using TableClass::GetConfig;
  const GuideTaskConfig* GetConfig(int id) const override { return FindBy(&GuideTaskConfig::id, id); }
};
