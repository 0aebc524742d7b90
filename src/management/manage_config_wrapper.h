#pragma once
// One shop item ready for display: what the item popup and the guide show, whichever family the
// row comes from. Built on demand, never saved.
#include <optional>
#include <string>
#include <variant>

#include "management/manage_tables.h"
#include "management/manage_types.h"

struct ManageEffect {
  int type = 0;
  float value = 0;
};

class ManageConfigWrapper {
 public:
  EManageType type = EManageType::Decoration;
  std::string icon;
  std::string name;
  int price = 0;
  // Button group of the item popup: 0 use button, 1 in-use mark, 2 buy button, 3 owned mark.
  int btnIndex = 0;
  std::optional<ManageEffect> effect1;
  std::optional<ManageEffect> effect2;
  // A copy of the row, so a wrapper outlives a refresh of its table.
  std::variant<DecorationConfig, MenuConfig, StaffConfig> trueConfig;

  static ManageConfigWrapper CreateWrapper(const DecorationConfig& row, EManageItemStatus status);
  static ManageConfigWrapper CreateWrapper(const MenuConfig& row, EManageItemStatus status);
  static ManageConfigWrapper CreateWrapper(const StaffConfig& row, EManageItemStatus status);
};
