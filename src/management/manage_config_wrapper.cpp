#include "management/manage_config_wrapper.h"

#include <string>

#include "engine/log.h"

namespace {

// Button groups per status, in the order Bought, Using, NotBuy, Lock. An owned decoration can be
// put back in use; menus and staff have nothing to switch to, so owning one shows the owned mark.
constexpr int kDecorationButtons[] = {0, 1, 2, 2};
constexpr int kOwnedOnceButtons[] = {3, 0, 2, 2};
constexpr int kBuyButton = 2;

int ButtonFor(const int (&buttons)[4], EManageItemStatus status) {
  const int index = static_cast<int>(status);
  if (index < 0 || index > 3) {
    // Offering to buy is harmless: buying an owned item is refused by the record.
    engine::Log::Error("错误的物品状态: " + std::to_string(index));
    return kBuyButton;
  }
  return buttons[index];
}

// What every family shows the same way: the row's name, icon and price, and the row itself.
template <class Row>
ManageConfigWrapper Common(EManageType type, const Row& row, const int (&buttons)[4], EManageItemStatus status) {
  ManageConfigWrapper w;
  w.type = type;
  w.icon = row.icon;
  w.name = row.name;
  w.price = row.price;
  w.btnIndex = ButtonFor(buttons, status);
  w.trueConfig = row;
  return w;
}

}  // namespace

ManageConfigWrapper ManageConfigWrapper::CreateWrapper(const DecorationConfig& row, EManageItemStatus status) {
  ManageConfigWrapper w = Common(EManageType::Decoration, row, kDecorationButtons, status);
  w.effect1 = ManageEffect{row.effectType, static_cast<float>(row.effectValue)};
  return w;
}

ManageConfigWrapper ManageConfigWrapper::CreateWrapper(const MenuConfig& row, EManageItemStatus status) {
  ManageConfigWrapper w = Common(EManageType::Menu, row, kOwnedOnceButtons, status);
  w.effect1 = ManageEffect{static_cast<int>(EMenuEffectType::EatTime), static_cast<float>(row.eatTime)};
  w.effect2 = ManageEffect{static_cast<int>(EMenuEffectType::Gold), static_cast<float>(row.gold)};
  return w;
}

ManageConfigWrapper ManageConfigWrapper::CreateWrapper(const StaffConfig& row, EManageItemStatus status) {
  ManageConfigWrapper w = Common(EManageType::Staff, row, kOwnedOnceButtons, status);
  w.effect1 = ManageEffect{row.effectType, row.effectValue};
  return w;
}
