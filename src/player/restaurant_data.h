#pragma once
// The saved state of the floor's dining tables (which are bought, how dirty each one is) and the
// table of rewards for cleaning one.
#include <string>
#include <vector>

#include "core/tables/table_class.h"
#include "engine/json.h"

struct TableData {
  bool Unlock = false;
  int DirtyDegree = 0;

  // The limit is a setting read at every query so designers can retune it without a new record.
  bool Dirty() const;
};
DH_RECORD(TableData, Unlock, DirtyDegree)

class RestaurantData {
 public:
  // Entry i belongs to the table whose decoration carries tableIndex i + 1.
  std::vector<TableData> TableList;

  // New-record set-up: one locked, clean entry per table of the decoration table.
  void Init();
  // Records made before tables were added to the design data are short; this grows them.
  void EnsureTableCount(int n);
  void UnlockTable(int index);
  void AddDirty(int index, int dirty);
  void CleanTable(int index);

 private:
  bool ValidIndex(int index, const char* operation) const;
};
DH_RECORD(RestaurantData, TableList)

struct CleanTableConfig {
  int id = 0;
  int rewardType = 0;  // ERewardType numbering
  std::string rewardIcon;
  int rewardMin = 0;
  int rewardMax = 0;
};
DH_RECORD(CleanTableConfig, id, rewardType, rewardIcon, rewardMin, rewardMax)
inline void VisitLimits(const CleanTableConfig& row, RowLimits& limits) {
  limits.AtLeast("rewardMin", row.rewardMin, 0);
  limits.AtLeast("rewardMax", row.rewardMax, 0);
}

class CleanTableTbl : public TableClass<CleanTableConfig> {
  DH_TABLE_CLASS(CleanTableTbl)
  using TableClass::GetConfig;
  const CleanTableConfig* GetConfig(int id) const override { return FindBy(&CleanTableConfig::id, id); }

  // A uniformly drawn row; nullptr for an empty table.
  const CleanTableConfig* Random() const;
};
