/*
 * Registers the level table and totals the experience of its rows up to a level, in any row order.
 */
#include "core/tables/level_up_table.h"

#include "core/tables/table_manager.h"
#include "engine/saturating.h"

DH_REGISTER_TABLE(LevelUpTbl)

int LevelUpTbl::GetTotalNeedExp(int level) const {
  int total = 0;
  for (const LevelUpConfig& row : list)
    if (row.Level <= level) total = engine::sat::Add(total, row.LevelUpExp);
  return total;
}
