#include "management/menu_data.h"

#include <algorithm>
#include <string>

#include "core/util/utils.h"
#include "engine/log.h"
#include "management/manage_tables.h"

bool MenuData::IsUnlock(int id) const { return std::find(Unlocked.begin(), Unlocked.end(), id) != Unlocked.end(); }

void MenuData::Unlock(const MenuConfig& config) {
  if (IsUnlock(config.id)) {
    engine::Log::Error("重复解锁: " + std::to_string(config.id));
    return;
  }
  Unlocked.push_back(config.id);
}

int MenuData::RandomMenu() const {
  if (Unlocked.empty()) {
    // A valid record always has its init menus; a customer then simply finds no dish.
    engine::Log::Error("没有已解锁的菜单");
    return 0;
  }
  return Unlocked[static_cast<size_t>(Utils::RandomRange(0, static_cast<int>(Unlocked.size()) - 1))];
}
