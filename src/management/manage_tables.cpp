/*
 * Answers the shop's queries on decorations, menus and staff levels, mostly by scanning the loaded
 * rows. Decorations get an extra step at load: Parse compares their table numbers with the count
 * of tables in the main scene and drops rows that do not fit, so later queries see only the kept
 * ones.
 */
#include "management/manage_tables.h"

#include <algorithm>

#include <limits>
#include <optional>
#include <string>

#include "core/tables/table_manager.h"
#include "engine/log.h"
#include "engine/scene.h"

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
  // Sorting comes first because unique removes only neighbouring repeats: 3, 1, 3 becomes 1, 3, 3
  // and then 1, 3.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

int DecorationTbl::GetMaxTalbeIndex() const {
  int max = 0;
  for (const DecorationConfig& row : list) max = std::max(max, row.tableIndex);
  return max;
}

int DecorationTbl::FloorTableCount() {
  const std::optional<size_t> tables = engine::SceneLoader::ListLength("main", "RestaurantManager", "Tables");
  if (!tables) {
    engine::Log::Error("table Decoration: the main scene names no floor tables; no decoration is a dining table");
    return 0;
  }
  // Limits the size before the cast, so a huge count cannot turn into a negative int.
  return static_cast<int>(std::min<size_t>(*tables, std::numeric_limits<int>::max()));
}

bool DecorationTbl::Parse(const engine::Json& wrapped) {
  // The base class fills list, which the checks below read.
  if (!TableClass::Parse(wrapped)) return false;
  // When no row names a dining table, the scene need not be consulted.
  if (std::none_of(list.begin(), list.end(), [](const DecorationConfig& row) { return row.tableIndex != 0; }))
    return true;
  const int tables = FloorTableCount();
  std::vector<DecorationConfig> kept;
  kept.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const DecorationConfig& row = list[i];
    // Table numbers start at 1, so the count itself is valid: with 8 tables, 0 and 8 stay while -1
    // and 9 go. If the count is 0, only rows without a table remain.
    if (row.tableIndex >= 0 && row.tableIndex <= tables) {
      kept.push_back(row);
      continue;
    }
    engine::Log::Error("table Decoration, row " + std::to_string(i + 1) + " (id " + std::to_string(row.id) +
                       "), member \"tableIndex\": " + std::to_string(row.tableIndex) +
                       " names no table of the floor (0 to " + std::to_string(tables) + "); row left out");
  }
  list = std::move(kept);
  return true;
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
