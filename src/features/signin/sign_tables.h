/*
 * Declares the row types and table classes for sign-in rewards, with a lower bound of 0 for the
 * reward counts and the online minutes. A calendar row is looked up by its `day` value.
 */
#pragma once
// The sign-in calendar (one row per day, in day order) and the online-time reward table.
#include <string>

#include "core/tables/table_class.h"
#include "engine/json.h"

struct SignConfig {
  int day = 0;
  int rewardType = 0;
  int rewardCount = 0;
  std::string rewardIcon;
  int ad = 0;
};
DH_RECORD(SignConfig, day, rewardType, rewardCount, rewardIcon, ad)
inline void VisitLimits(const SignConfig& row, RowLimits& limits) {
  limits.AtLeast("rewardCount", row.rewardCount, 0);
}

class SignTbl : public TableClass<SignConfig> {
  DH_TABLE_CLASS(SignTbl)
  using TableClass::GetConfig;
  // The id is matched against the `day` column rather than used as a list position, so id 3 asks
  // for the row whose day is 3.
  const SignConfig* GetConfig(int id) const override { return FindBy(&SignConfig::day, id); }
};

struct SignOnlineRewardConfig {
  int min = 0;
  int rewardType = 0;
  int rewardCount = 0;
  std::string rewardIcon;
};
DH_RECORD(SignOnlineRewardConfig, min, rewardType, rewardCount, rewardIcon)
inline void VisitLimits(const SignOnlineRewardConfig& row, RowLimits& limits) {
  limits.AtLeast("min", row.min, 0);  // minutes online
  limits.AtLeast("rewardCount", row.rewardCount, 0);
}

class SignOnlineRewardTbl : public TableClass<SignOnlineRewardConfig> {
  DH_TABLE_CLASS(SignOnlineRewardTbl)
};
