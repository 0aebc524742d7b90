/*
 * Fills a new record from the shop tables and grows the charge income by one step per call. A
 * missing decoration or menu table is skipped, while an empty staff table is logged and leaves no
 * staff.
 */
#include "management/manage_data.h"

#include <algorithm>
#include <cstdint>

#include "core/tables/table_manager.h"
#include "engine/log.h"
#include "engine/saturating.h"
#include "management/manage_tables.h"

void ManageData::Init() {
  DecorationData = ::DecorationData();
  MenuData = ::MenuData();
  StaffData = ::StaffData();

  if (const DecorationTbl* decorations = TableManager::GetTable<DecorationTbl>()) {
    for (const DecorationConfig& row : decorations->GetInitList()) {
      DecorationData.Unlock(row);
      // Must follow Unlock, because ChangeUsing refuses a decoration that is not owned.
      DecorationData.ChangeUsing(row);
    }
  }
  if (const MenuTbl* menus = TableManager::GetTable<MenuTbl>()) {
    for (const MenuConfig& row : menus->GetInitList()) MenuData.Unlock(row);
  }

  const StaffTbl* staff = TableManager::GetTable<StaffTbl>();
  if (staff == nullptr || staff->list.empty()) {
    engine::Log::Error("员工表为空，新存档没有员工");
    return;
  }
  const StaffConfig& first = staff->list.front();
  StaffData.NowStaffType = first.type;
  StaffData.StaffLevelDataList = {StaffLevelData{first.type, first.level}};
}

void ManageData::AddChargeIncome() {
  const int grown = engine::sat::Add(ChargeIncome, DecorationData.EffectValue(EDecorationEffectType::PerMinuteIncome));
  // With 95 waiting, 10 per minute and a cap of 100, the result is 100, not 105.
  ChargeIncome = std::min(grown, DecorationData.EffectValue(EDecorationEffectType::Limit));
}
