/*
 * Keeps one level per staff kind in a list searched by type, and reads the staff table by row id
 * to test an unlock, or by kind and level to get the effect in force.
 */
#include "management/staff_data.h"

#include <algorithm>
#include <string>

#include "core/tables/table_manager.h"
#include "engine/log.h"
#include "engine/saturating.h"
#include "management/manage_tables.h"

const StaffLevelData* StaffData::Find(int type) const {
  for (const StaffLevelData& entry : StaffLevelDataList)
    if (entry.type == type) return &entry;
  return nullptr;
}

// The id names a table row, not a kind: with the kind at level 3, its rows of level 1 to 3 pass
// and level 4 does not. An unknown row or a kind not owned gives false.
bool StaffData::IsUnlock(int id) const {
  const StaffConfig* row = TableManager::GetConfig<StaffTbl, StaffConfig>(id);
  if (row == nullptr) return false;
  const StaffLevelData* entry = Find(row->type);
  return entry != nullptr && entry->level >= row->level;
}

int StaffData::GetStaffLevel(int type) const {
  const StaffLevelData* entry = Find(type);
  if (entry == nullptr) {
    engine::Log::Error("没有该员工: " + std::to_string(type));
    return 0;
  }
  return entry->level;
}

void StaffData::Upgrade(int type) {
  auto entry = std::find_if(StaffLevelDataList.begin(), StaffLevelDataList.end(),
                            [type](const StaffLevelData& e) { return e.type == type; });
  if (entry == StaffLevelDataList.end()) {
    // A new kind enters at 0 so that the shared increment below makes it level 1. The push may
    // reallocate the list, hence the fresh iterator.
    StaffLevelDataList.push_back(StaffLevelData{type, 0});
    entry = StaffLevelDataList.end() - 1;
  }
  entry->level = engine::sat::Add(entry->level, 1);
}

float StaffData::StaffEffectValue() const {
  const StaffTbl* table = TableManager::GetTable<StaffTbl>();
  if (table == nullptr) return 0;
  const int level = GetStaffLevel(NowStaffType);
  const StaffConfig* row = table->GetConfig(NowStaffType, level);
  if (row == nullptr) {
    // Eating then simply takes the dish's full time.
    engine::Log::Error("没有该员工等级的数据: " + std::to_string(NowStaffType) + " " + std::to_string(level));
    return 0;
  }
  return row->effectValue;
}
