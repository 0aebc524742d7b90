#pragma once
// The three shop tables: decorations, menus and staff levels.
#include <string>
#include <vector>

#include "core/tables/table_class.h"
#include "engine/json.h"
#include "management/manage_types.h"

struct DecorationConfig {
  int id = 0;
  int row = 0;         // decoration slot of the restaurant
  int tableIndex = 0;  // 0 = no table; k > 0 = dining table k (restaurant entry k - 1)
  std::string name;
  std::string icon;
  int price = 0;
  int effectType = 0;  // EDecorationEffectType
  int effectValue = 0;
  int init = 0;        // 1 = owned and in use in a new record
  float size = 0;
  float offsetY = 0;
};
DH_RECORD(DecorationConfig, id, row, tableIndex, name, icon, price, effectType, effectValue, init, size,
          offsetY)
inline void VisitLimits(const DecorationConfig& row, RowLimits& limits) {
  limits.AtLeast("price", row.price, 0);
  limits.AtLeast("effectValue", row.effectValue, 0);  // coins a minute, or the cap
}

class DecorationTbl : public TableClass<DecorationConfig> {
  DH_TABLE_CLASS(DecorationTbl)
  using TableClass::GetConfig;
  const DecorationConfig* GetConfig(int id) const override { return FindBy(&DecorationConfig::id, id); }

  std::vector<DecorationConfig> GetInitList() const;
  std::vector<DecorationConfig> GetByRow(int type) const;
  // Distinct rows, ascending.
  std::vector<int> GetRows() const;
  // The number of dining tables the floor has; 0 for an empty table.
  int GetMaxTalbeIndex() const;

  // Rows whose tableIndex names no table of the floor are left out (logged with table, row and
  // member): the record keeps one entry per table, and a wild index would grow it without end.
  bool Parse(const engine::Json& wrapped) override;
  // The floor's dining tables: scene data, the restaurant manager's "Tables" of the main scene.
  // 0 (logged) when the scene does not tell.
  static int FloorTableCount();
};

struct MenuConfig {
  int id = 0;
  std::string name;
  std::string icon;
  int price = 0;
  int eatTime = 0;  // seconds, before the staff effect
  int gold = 0;
  int money = 0;    // units of PlayerData::Money
  int fullAdPro = 0;
  int interAdPro = 0;
  int init = 0;
};
DH_RECORD(MenuConfig, id, name, icon, price, eatTime, gold, money, fullAdPro, interAdPro, init)
inline void VisitLimits(const MenuConfig& row, RowLimits& limits) {
  limits.AtLeast("price", row.price, 0);
  limits.AtLeast("eatTime", row.eatTime, 0);
  limits.AtLeast("gold", row.gold, 0);
  limits.AtLeast("money", row.money, 0);
  limits.Within("fullAdPro", row.fullAdPro, 0, 100);  // percent
  limits.Within("interAdPro", row.interAdPro, 0, 100);
}

class MenuTbl : public TableClass<MenuConfig> {
  DH_TABLE_CLASS(MenuTbl)
  using TableClass::GetConfig;
  const MenuConfig* GetConfig(int id) const override { return FindBy(&MenuConfig::id, id); }

  std::vector<MenuConfig> GetInitList() const;
};

struct StaffConfig {
  int id = 0;
  int type = 0;
  int level = 0;
  std::string name;
  std::string icon;
  int price = 0;          // coins to rise from this level to the next
  int effectType = 0;     // EStaffEffectType
  float effectValue = 0;  // fraction of eating time saved
};
DH_RECORD(StaffConfig, id, type, level, name, icon, price, effectType, effectValue)
// A price of 0 is the top level's (nothing to rise to), so only a negative one is refused. An
// effect of more than the whole meal is a meal eaten at once, which the floor handles; one below
// 0 would make staff slow the meal down.
inline void VisitLimits(const StaffConfig& row, RowLimits& limits) {
  limits.AtLeast("price", row.price, 0);
  limits.AtLeast("effectValue", row.effectValue, 0);
}

class StaffTbl : public TableClass<StaffConfig> {
  DH_TABLE_CLASS(StaffTbl)
  using TableClass::GetConfig;
  const StaffConfig* GetConfig(int id) const override { return FindBy(&StaffConfig::id, id); }

  const StaffConfig* GetConfig(int type, int level) const;
  // 0 when the kind has no rows.
  int MaxLevel(int type) const;
};
