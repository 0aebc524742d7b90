#pragma once
// What the player owns of decorations, menus and staff, plus the charge income waiting on the
// counter. Saved inside the player record.
#include "engine/json.h"
#include "management/decoration_data.h"
#include "management/menu_data.h"
#include "management/staff_data.h"

class ManageData {
 public:
  ::DecorationData DecorationData;
  ::MenuData MenuData;
  ::StaffData StaffData;
  int ChargeIncome = 0;

  // New-record set-up from the init rows of the three tables. The dining tables of the init
  // decorations are the restaurant record's; PlayerData::Init opens them.
  void Init();
  // One minute of main-page time: grow by the per-minute income, never above the cap.
  void AddChargeIncome();
};
DH_RECORD(ManageData, DecorationData, MenuData, StaffData, ChargeIncome)
