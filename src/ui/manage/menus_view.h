#pragma once
// The menus page: every dish of the menu table in table order, in a scrolling grid. A dish is
// bought in order: only the first one not yet unlocked can be bought, the later ones are locked.
//
// Scene values: MenusView "MenuContent", "MenuObj" (item template), "Columns", "Spacing";
// MenusItem "Btn", "Name", "Icon", "Price", "Status" (one object per EManageItemStatus).
#include <vector>

#include "engine/button.h"
#include "engine/math.h"
#include "management/manage_tables.h"
#include "management/manage_types.h"
#include "ui/manage/manage_view_base.h"
#include "core/media/ui_item_base.h"

class ManageView;
class MenusView;
class PlayerData;
namespace engine {
class Image;
class Label;
class Node;
class SceneBinder;
}  // namespace engine

class MenusItem : public engine::ComponentOf<MenusItem, UIItemBase> {
 public:
  engine::Button* Btn = nullptr;
  engine::Label* Name = nullptr;
  engine::Image* Icon = nullptr;
  engine::Label* Price = nullptr;
  std::vector<engine::Node*> Status;

  void BindValue(const MenuConfig& config, MenusView* page);
  void SetStatus(EManageItemStatus status);
  void Click();

  EManageItemStatus GetStatus() const { return _status; }
  const MenuConfig& GetConfig() const { return _config; }

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  MenuConfig _config;
  EManageItemStatus _status = EManageItemStatus::Lock;
  ManageView* _manageView = nullptr;
  MenusView* _page = nullptr;
  engine::ButtonConnections _connections;
};

class MenusView : public engine::ComponentOf<MenusView, ManageViewBase> {
 public:
  engine::Node* MenuContent = nullptr;
  MenusItem* MenuObj = nullptr;
  int Columns = 3;
  engine::Vec2 Spacing{16, 16};

  void BindValue() override;
  const std::vector<MenusItem*>& Items() const { return _menus; }

  void BindScene(engine::SceneBinder& binder) override;

 private:
  PlayerData* _player = nullptr;
  std::vector<MenusItem*> _menus;
};
