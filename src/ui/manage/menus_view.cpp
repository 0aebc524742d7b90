/*
 * Fills the menus page from the menu table and opens the item popup for a tapped dish. MenusView
 * makes item copies as needed, then gives each one its config and its status in turn. A tap hands
 * the config, the status and a redraw action to the shop's popup, so closing the popup brings back
 * BindValue and the statuses are worked out anew. Items find that popup through the current view,
 * which must be the shop when they are bound.
 */
#include "ui/manage/menus_view.h"

#include <functional>
#include <string>

#include "core/tables/table_manager.h"
#include "core/text/localization_manager.h"
#include "core/util/toast.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "management/manage_config_wrapper.h"
#include "online/bridge/sdk_manager.h"
#include "player/data_manager.h"
#include "player/player_data.h"
#include "ui/manage/manage_common.h"
#include "ui/manage/manage_show_view.h"
#include "ui/manage/manage_view.h"
#include "ui/views/ui_manager.h"

// --- item ----------------------------------------------------------------------------------------

void MenusItem::Awake() {
  UIItemBase::Awake();
  if (Btn != nullptr) _connections.Add(*Btn, [this] { Click(); });
}

void MenusItem::OnDestroy() {
  // The handler captures this item, so its connection is dropped when the item is destroyed.
  _connections.Clear();
}

void MenusItem::BindValue(const MenuConfig& config, MenusView* page) {
  _config = config;
  _page = page;
  if (Name != nullptr) Name->SetText(config.name);
  if (Icon != nullptr) {
    Icon->SetSprite(manage::MenuSprite(config.icon));
    Icon->SetNativeSize();
  }
  UIManager* ui = UIManager::Instance();
  // Stays null when the current view is not the shop; a tap on an unlocked or buyable dish then
  // just logs an error.
  _manageView = ui != nullptr ? dynamic_cast<ManageView*>(ui->CurrentUI()) : nullptr;
}

// Call after BindValue: it uses the stored price and may replace the name that BindValue has just
// written.
void MenusItem::SetStatus(EManageItemStatus status) {
  _status = status;
  const EManageItemStatus shown = manage::Shown(status);
  manage::ShowOnly(Status, shown);
  // A dish still out of reach keeps its name to itself, except in the review build.
  if (status == EManageItemStatus::Lock && !SDKManager::InAudit() && Name != nullptr)
    Name->SetText(Localize("menu_lock_name"));
  if (shown == EManageItemStatus::NotBuy && Price != nullptr) Price->SetText(std::to_string(_config.price));
}

void MenusItem::Click() {
  // Tests the true status, not the shown one, so a locked dish that looks buyable in audit is
  // still refused.
  if (_status == EManageItemStatus::Lock) {
    Toast::ShowByKey("menu_need_unlock_before");
    return;
  }
  ::ManageShowView* popup = _manageView != nullptr ? _manageView->ManageShowView : nullptr;
  if (popup == nullptr) {
    engine::Log::Error("menu " + std::to_string(_config.id) + ": no shop popup to show it in");
    return;
  }
  // Activated before OnEnter, because OnEnter may close the popup again; in the other order this
  // line would bring it back.
  popup->node()->SetActive(true);
  MenusView* page = _page;
  // The false marks the popup as the shop's panel, so closing hides it and leaves the shop open.
  popup->OnEnter({false, ManageConfigWrapper::CreateWrapper(_config, _status), std::function<void()>([page] {
                    if (page != nullptr) page->BindValue();
                  })});
}

void MenusItem::BindScene(engine::SceneBinder& binder) {
  binder.Ref("Btn", Btn);
  binder.Ref("Name", Name);
  binder.Ref("Icon", Icon);
  binder.Ref("Price", Price);
  binder.Nodes("Status", Status, engine::SceneBinder::ListKind::Numbered);
}

DH_SCENE_COMPONENT(MenusItem)

// --- page ----------------------------------------------------------------------------------------

void MenusView::BindValue() {
  DataManager* data = DataManager::Instance();
  _player = data != nullptr ? data->PlayerData() : nullptr;
  const MenuTbl* table = TableManager::GetTable<MenuTbl>();
  const std::vector<MenuConfig> rows = table != nullptr ? table->list : std::vector<MenuConfig>{};

  // Copies are kept between calls, and the grid is laid out again when more are needed. Going from
  // 10 rows to 12 makes two copies and places all twelve.
  if (_menus.size() < rows.size()) {
    while (_menus.size() < rows.size()) {
      if (MenuObj == nullptr || MenuContent == nullptr) {
        engine::Log::Error("menus page: no item template");
        break;
      }
      engine::Node* copy = engine::Instantiate(*MenuObj->node(), MenuContent);
      copy->SetActive(true);
      _menus.push_back(copy->GetComponent<MenusItem>());
    }
    std::vector<engine::Node*> nodes;
    for (MenusItem* item : _menus) nodes.push_back(item->node());
    manage::LayOut(MenuContent, nodes, Columns, Spacing, false);
  }

  bool earlierAllUnlocked = true;
  for (size_t i = 0; i < _menus.size(); ++i) {
    MenusItem* item = _menus[i];
    // If the table has fewer rows than there are copies, the spare ones are hidden and kept.
    item->node()->SetActive(i < rows.size());
    if (i >= rows.size()) continue;
    const MenuConfig& config = rows[i];
    item->BindValue(config, this);
    const bool unlocked = _player != nullptr && _player->ManageData.MenuData.IsUnlock(config.id);
    EManageItemStatus status = EManageItemStatus::Bought;
    // For dishes unlocked yes, no, yes, no the statuses are Bought, NotBuy, Bought, Lock. Without
    // a player record the first is NotBuy and the rest are Lock.
    if (!unlocked) status = earlierAllUnlocked ? EManageItemStatus::NotBuy : EManageItemStatus::Lock;
    item->SetStatus(status);
    // Updated after the status is set, so a dish is judged by those before it and not by itself.
    // Once false, it stays false for the rest of the table.
    earlierAllUnlocked = earlierAllUnlocked && unlocked;
  }
}

void MenusView::BindScene(engine::SceneBinder& binder) {
  binder.Node("MenuContent", MenuContent);
  binder.Ref("MenuObj", MenuObj);
  binder.Value("Columns", Columns);
  binder.Value("Spacing", Spacing);
}

DH_SCENE_COMPONENT(MenusView)
