#pragma once
// Unlocked dishes; the last entry is the most recently unlocked one.
#include <vector>

#include "engine/json.h"

struct MenuConfig;

class MenuData {
 public:
  std::vector<int> Unlocked;

  bool IsUnlock(int id) const;
  void Unlock(const MenuConfig& config);
  // A uniformly drawn unlocked menu id; 0 when nothing is unlocked.
  int RandomMenu() const;
};
DH_RECORD(MenuData, Unlocked)
