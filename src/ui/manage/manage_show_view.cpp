/*
 * Shows one shop item in a popup and carries out its purchase or, for a decoration, its use.
 * OnEnter copies the item and the closing action out of the arguments, and BindValue then draws
 * from that copy and the player's gold. The click handlers change the player record first, then
 * move the copy's btnIndex so that a redraw shows the new state. Closing runs the stored action
 * before the popup is hidden or its view closed, depending on how it was opened.
 */
#include "ui/manage/manage_show_view.h"

#include <any>
#include <string>

#include "core/text/localization_manager.h"
#include "core/util/toast.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "player/player_data.h"
#include "ui/manage/manage_common.h"
#include "ui/views/ui_manager.h"

namespace {

// The effect type is appended to make the text key, so type 3 on a menu item reads
// "effect_name_menu_3".
const char* EffectPrefix(EManageType type) {
  switch (type) {
    case EManageType::Staff:
      return "effect_name_staff_";
    case EManageType::Menu:
      return "effect_name_menu_";
    case EManageType::Decoration:
      break;
  }
  return "effect_name_decoration_";
}

// Without a parent the label's own node is switched instead. A hidden label keeps its old text,
// since text is set only when there is an effect.
void ShowEffect(engine::Label* label, const char* prefix, const std::optional<ManageEffect>& effect) {
  if (label == nullptr) return;
  engine::Node* group = label->node()->Parent() != nullptr ? label->node()->Parent() : label->node();
  group->SetActive(effect.has_value());
  if (effect) label->SetText(LocalizeFormat(prefix + std::to_string(effect->type), {effect->value}));
}

}  // namespace

void ManageShowView::Awake() {
  GameView::Awake();
  Connect(CloseBtn, [this] { ClickClose(); });
  Connect(UseBtn, [this] { ClickUse(); });
  Connect(BuyBtn, [this] { ClickBuy(); });
}

void ManageShowView::OnEnter(const UIArgs& parms) {
  BeginShowing();
  _player = Player();
  _singleUI = BoolArg(parms, 0).value_or(false);
  // The pointer form of any_cast gives null on a wrong type instead of throwing, so a missing item
  // and a mistyped one both take the error path below.
  const ManageConfigWrapper* item = parms.size() > 1 ? std::any_cast<ManageConfigWrapper>(&parms[1]) : nullptr;
  // Cleared on every entry, or an opening without an action would run the one left by the opening
  // before it.
  _closeFun = nullptr;
  if (parms.size() > 2) {
    // The cast needs the exact type: a bare lambda stored in the argument does not match and must
    // be wrapped in std::function<void()> by the caller.
    if (const auto* fun = std::any_cast<std::function<void()>>(&parms[2])) {
      _closeFun = *fun;
    } else {
      engine::Log::Error("item popup: the third argument is not an action; nothing runs on closing");
    }
  }
  if (item == nullptr) {
    // Nothing to show or sell: the popup goes away rather than offer a stale item.
    engine::Log::Error("item popup opened without an item");
    ClickClose();
    return;
  }
  _config = *item;
  BindValue();
  PlayInteractionAdByChance();
}

void ManageShowView::BindValue() {
  // Hidden first and shown again only when a buyable item costs more than the player has, so a
  // redraw after a purchase clears the shortfall.
  SetShown(NoMoneyObj, false);
  if (Icon != nullptr) {
    engine::Node* icon = Icon->node();
    if (const auto* deco = std::get_if<DecorationConfig>(&_config.trueConfig)) {
      Icon->SetSprite(manage::DecorationSprite(deco->icon));
      // The row's size is enlarged by 1.4 for the popup: a size of 0.5 gives a scale of 0.7.
      icon->SetLocalScale({deco->size * 1.4f, deco->size * 1.4f, 1});
      icon->SetLocalPosition({0, deco->offsetY, 0});
    } else if (const auto* menu = std::get_if<MenuConfig>(&_config.trueConfig)) {
      Icon->SetSprite(manage::MenuSprite(menu->icon));
      // Scale and position are reset because a decoration shown earlier leaves its own values on
      // this same node.
      icon->SetLocalScale({1, 1, 1});
      icon->SetLocalPosition({0, 0, 0});
    }
    // Staff keep the picture the layout gives them.
    Icon->SetNativeSize();
  }
  if (Name != nullptr) Name->SetText(_config.name);
  BindEffect();
  // An index with no matching entry hides all the buttons.
  for (size_t i = 0; i < Btns.size(); ++i) SetShown(Btns[i], static_cast<int>(i) == _config.btnIndex);
  if (_config.btnIndex == 2) {
    // No player record counts as no gold. With a price of 500 and 320 gold, the shortfall shown is
    // 180.
    const int64_t gold = _player != nullptr ? _player->Gold : 0;
    if (_config.price > gold) {
      if (NeedMoney != nullptr) NeedMoney->SetText(std::to_string(_config.price - gold));
      SetShown(NoMoneyObj, true);
    }
    if (Price != nullptr) Price->SetText(LocalizeFormat("buy_money", {_config.price}));
  }
}

void ManageShowView::BindEffect() {
  const char* prefix = EffectPrefix(_config.type);
  ShowEffect(Effect1, prefix, _config.effect1);
  ShowEffect(Effect2, prefix, _config.effect2);
}

// Needs a non-null _player, which ClickBuy checks before calling.
bool ManageShowView::Owned() const {
  const ManageData& manage = _player->ManageData;
  if (const auto* deco = std::get_if<DecorationConfig>(&_config.trueConfig))
    return manage.DecorationData.IsUnlock(deco->id);
  if (const auto* menu = std::get_if<MenuConfig>(&_config.trueConfig)) return manage.MenuData.IsUnlock(menu->id);
  // A staff item offers the rise from its row's level: once the kind has moved on, it is spent.
  const auto& staff = std::get<StaffConfig>(_config.trueConfig);
  // An item made for level 3 can be bought while the record says 3 and counts as owned at any
  // other level. A kind with no entry is treated as level 0.
  const auto& levels = manage.StaffData.StaffLevelDataList;
  for (const StaffLevelData& entry : levels)
    if (entry.type == staff.type) return entry.level != staff.level;
  return staff.level != 0;
}

void ManageShowView::ClickUse() {
  const auto* deco = std::get_if<DecorationConfig>(&_config.trueConfig);
  if (deco == nullptr || _player == nullptr) return;
  _player->ManageData.DecorationData.ChangeUsing(*deco);
  _config.btnIndex = 1;
  Save();
  ClickClose();
  manage::RefreshFloorRow(deco->row);
}

void ManageShowView::ClickBuy() {
  // Fetched again so the purchase works on the current record, not on the pointer kept since
  // OnEnter.
  _player = Player();
  if (_player == nullptr) {
    engine::Log::Error("item popup: no player record to buy with");
    return;
  }
  if (_player->Gold < _config.price) {
    Toast::ShowByKey("gold_not_enough");
    return;
  }
  // Checked before the coins go: a refused purchase must cost nothing.
  if (Owned()) {
    engine::Log::Error("item popup: " + _config.name + " is already owned; nothing bought");
    BindValue();
    return;
  }
  // This is the step that takes the coins. Nothing is unlocked until it succeeds, so a failed
  // payment leaves the record as it was.
  if (!manage::PayGold(*_player, _config.price)) {
    Toast::ShowByKey("gold_not_enough");
    return;
  }
  ManageData& manage = _player->ManageData;
  if (const auto* menu = std::get_if<MenuConfig>(&_config.trueConfig)) {
    manage.MenuData.Unlock(*menu);
    _config.btnIndex = 3;
    ClickClose();
  } else if (const auto* staff = std::get_if<StaffConfig>(&_config.trueConfig)) {
    manage.StaffData.Upgrade(staff->type);
    ClickClose();
  } else {
    const auto& deco = std::get<DecorationConfig>(_config.trueConfig);
    // Owning a table piece also opens that table of the restaurant record.
    _player->UnlockDecoration(deco);
    // The popup stays and now offers to put the new piece in use.
    _config.btnIndex = 0;
    // The row counts tables from 1 and the floor from 0, so a piece of table 3 refreshes index 2.
    // A tableIndex of 0 belongs to no table and refreshes none.
    if (deco.tableIndex > 0) manage::RefreshFloorTable(deco.tableIndex - 1);
  }
  Save();
  BindValue();
}

// The action is run from a copy, so an OnEnter it triggers can replace _closeFun without
// destroying the function being executed.
void ManageShowView::ClickClose() {
  // Taken out first: the action may open this popup again with a new one.
  if (std::function<void()> closing = _closeFun) closing();
  if (!_singleUI) {
    node()->SetActive(false);
    return;
  }
  UIManager* ui = UIManager::Instance();
  if (ui != nullptr && ui->CurrentUI() == this) {
    ui->CloseUI();
  } else {
    // Not on top (a view opened over it): closing would take that view away instead.
    engine::Log::Error("item popup: asked to close while another view is on top");
  }
}

void ManageShowView::BindScene(engine::SceneBinder& binder) {
  binder.Ref("CloseBtn", CloseBtn);
  binder.Ref("Icon", Icon);
  binder.Ref("Name", Name);
  binder.Ref("Effect1", Effect1);
  binder.Ref("Effect2", Effect2);
  // The order of this list matters: BindValue compares each position with the item's btnIndex.
  binder.Nodes("Btns", Btns, engine::SceneBinder::ListKind::Numbered);
  binder.Ref("UseBtn", UseBtn);
  binder.Ref("BuyBtn", BuyBtn);
  binder.Node("NoMoneyObj", NoMoneyObj);
  binder.Ref("NeedMoney", NeedMoney);
  binder.Ref("Price", Price);
}

DH_SCENE_COMPONENT(ManageShowView)
