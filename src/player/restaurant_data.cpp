/*
 * Builds, grows and changes the list of per-table states, and draws the reward row for cleaning a
 * table. Every change by index passes ValidIndex first, so a bad index is logged and leaves the
 * list as it was. Indexes here start at 0.
 */
#include "player/restaurant_data.h"

#include <string>

#include "core/tables/config.h"
#include "core/tables/table_manager.h"
#include "core/util/utils.h"
#include "engine/log.h"
#include "engine/saturating.h"
#include "management/manage_tables.h"

DH_REGISTER_TABLE(CleanTableTbl)

bool TableData::Dirty() const { return DirtyDegree >= Config::Get<int>("DirtyLimit", 10); }

void RestaurantData::Init() {
  const DecorationTbl* decorations = TableManager::GetTable<DecorationTbl>();
  // With no decoration table the count is 0, so the list ends up empty and every index is refused
  // until EnsureTableCount grows it.
  const int count = decorations ? decorations->GetMaxTalbeIndex() : 0;
  TableList.assign(static_cast<size_t>(count), TableData());
}

void RestaurantData::EnsureTableCount(int n) {
  const int have = static_cast<int>(TableList.size());
  if (n <= have) return;
  // Existing entries keep their state and the new ones start locked and clean; the return above
  // stops a smaller n from cutting off bought tables.
  TableList.resize(static_cast<size_t>(n));
  engine::Log::Info("餐桌数量从 " + std::to_string(have) + " 增加到 " + std::to_string(n));
}

bool RestaurantData::ValidIndex(int index, const char* operation) const {
  if (index >= 0 && index < static_cast<int>(TableList.size())) return true;
  engine::Log::Error(std::string(operation) + ": 餐桌序号越界 " + std::to_string(index) + " (共 " +
                     std::to_string(TableList.size()) + " 张)");
  return false;
}

void RestaurantData::UnlockTable(int index) {
  if (ValidIndex(index, "UnlockTable")) TableList[static_cast<size_t>(index)].Unlock = true;
}

void RestaurantData::AddDirty(int index, int dirty) {
  if (!ValidIndex(index, "AddDirty")) return;
  int& degree = TableList[static_cast<size_t>(index)].DirtyDegree;
  degree = engine::sat::Add(degree, dirty);
}

void RestaurantData::CleanTable(int index) {
  if (ValidIndex(index, "CleanTable")) TableList[static_cast<size_t>(index)].DirtyDegree = 0;
}

const CleanTableConfig* CleanTableTbl::Random() const {
  if (list.empty()) {
    engine::Log::Error("清理餐桌奖励表为空");
    return nullptr;
  }
  // The last index is the upper bound: five rows pass 0 and 4.
  return &list[static_cast<size_t>(Utils::RandomRange(0, static_cast<int>(list.size()) - 1))];
}
