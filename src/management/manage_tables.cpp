#include "management/manage_tables.h"

#include <algorithm>

#include "core/tables/table_manager.h"

DH_REGISTER_TABLE(DecorationTbl)
DH_REGISTER_TABLE(MenuTbl)
DH_REGISTER_TABLE(StaffTbl)

std::vector<DecorationConfig> DecorationTbl::GetInitList() const {
  return GetConfigAll([](const DecorationConfig& row) { return row.init == 1; });
}

std::vector<DecorationConfig> DecorationTbl::GetByRow(int type) const {
  return GetConfigAll([type](const DecorationConfig& row) { return row.row == type; });
}

std::vector<int> DecorationTbl::GetRows() const {
  std::vector<int> rows;
  for (const DecorationConfig& row : list) rows.push_back(row.row);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

int DecorationTbl::GetMaxTalbeIndex() const {
  int max = 0;
  for (const DecorationConfig& row : list) max = std::max(max, row.tableIndex);
  return max;
}

std::vector<MenuConfig> MenuTbl::GetInitList() const {
  return GetConfigAll([](const MenuConfig& row) { return row.init == 1; });
}

const StaffConfig* StaffTbl::GetConfig(int type, int level) const {
  return GetConfig([type, level](const StaffConfig& row) { return row.type == type && row.level == level; });
}

int StaffTbl::MaxLevel(int type) const {
  int max = 0;
  for (const StaffConfig& row : list)
    if (row.type == type) max = std::max(max, row.level);
  return max;
}
