#pragma once
// Levels of the staff kinds the player owns and the kind whose level takes effect.
#include <vector>

#include "engine/json.h"

struct StaffLevelData {
  int type = 0;
  int level = 0;
};
DH_RECORD(StaffLevelData, type, level)

class StaffData {
 public:
  std::vector<StaffLevelData> StaffLevelDataList;
  int NowStaffType = 0;

  // True when the player's level of the row's kind has reached the row's level.
  bool IsUnlock(int id) const;
  int GetStaffLevel(int type) const;
  void Upgrade(int type);
  // Fraction of eating time saved by the kind in use at its current level.
  float StaffEffectValue() const;

 private:
  const StaffLevelData* Find(int type) const;
};
DH_RECORD(StaffData, StaffLevelDataList, NowStaffType)
