#pragma once
// Owned decorations and the one in use in each decoration row.
#include <vector>

#include "engine/json.h"
#include "management/manage_types.h"

struct DecorationConfig;

struct DecorationUsingData {
  int row = 0;
  int id = 0;
};
DH_RECORD(DecorationUsingData, row, id)

class DecorationData {
 public:
  std::vector<int> Unlocked;                  // in buying order
  std::vector<DecorationUsingData> UsingData;  // at most one entry per row
  int EffectLimitMaxId = 0;                    // 0 = no cap decoration owned

  bool IsUnlock(int id) const;
  bool IsUsing(const DecorationConfig& config) const;
  // Owns the decoration; false (logged) when it was owned already. A decoration that carries a
  // dining table also opens it, but the tables are the restaurant record's:
  // PlayerData::UnlockDecoration does both.
  bool Unlock(const DecorationConfig& config);
  void ChangeUsing(const DecorationConfig& config);
  // Limit: the cap of charge income; PerMinuteIncome: the sum over every owned decoration.
  int EffectValue(EDecorationEffectType type) const;
  // The same for a kind read from table data; an unknown kind is logged and gives 0.
  int EffectValue(int type) const;
};
DH_RECORD(DecorationData, Unlocked, UsingData, EffectLimitMaxId)
