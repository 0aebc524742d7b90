#pragma once
// The decorations page: one sideways strip per decoration row, stacked in a vertical list, each
// strip holding the row's pieces in buying order. Strips and items are made once per screen and
// bound again every time the page is shown.
//
// Scene values: DecorationView "DecorationContent", "DecorationScrollObj" (strip template),
// "Spacing" (gap between strips); DecorationScroll "TypeName", "Content", "ItemObj" (item
// template), "Spacing"; DecorationItem "Btn", "Bg", "Name", "Icon", "Price", "Status" (one object
// per EManageItemStatus).
#include <vector>

#include "engine/button.h"
#include "engine/math.h"
#include "management/manage_tables.h"
#include "management/manage_types.h"
#include "ui/manage/manage_view_base.h"
#include "core/media/ui_item_base.h"

class DecorationScroll;
class ManageView;
namespace engine {
class Image;
class Label;
class Node;
class SceneBinder;
}  // namespace engine

class DecorationItem : public engine::ComponentOf<DecorationItem, UIItemBase> {
 public:
  engine::Button* Btn = nullptr;
  engine::Image* Bg = nullptr;
  engine::Label* Name = nullptr;
  engine::Image* Icon = nullptr;
  engine::Label* Price = nullptr;
  std::vector<engine::Node*> Status;

  void BindValue(const DecorationConfig& config, DecorationScroll* scroll);
  void SetStatus(EManageItemStatus status);
  void Click();

  EManageItemStatus GetStatus() const { return _status; }
  const DecorationConfig& GetConfig() const { return _config; }

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  DecorationConfig _config;
  EManageItemStatus _status = EManageItemStatus::Lock;
  ManageView* _manageView = nullptr;
  DecorationScroll* _scroll = nullptr;
  engine::ButtonConnections _connections;
};

class DecorationScroll : public engine::ComponentOf<DecorationScroll, UIItemBase> {
 public:
  engine::Label* TypeName = nullptr;
  engine::Node* Content = nullptr;
  DecorationItem* ItemObj = nullptr;
  engine::Vec2 Spacing{12, 8};
  int Row = 0;

  void BindValue();
  const std::vector<DecorationItem*>& Items() const { return _all; }

  void BindScene(engine::SceneBinder& binder) override;

 private:
  std::vector<DecorationItem*> _all;
};

class DecorationView : public engine::ComponentOf<DecorationView, ManageViewBase> {
 public:
  engine::Node* DecorationContent = nullptr;
  DecorationScroll* DecorationScrollObj = nullptr;
  engine::Vec2 Spacing{0, 10};

  void BindValue() override;
  const std::vector<DecorationScroll*>& Scrolls() const { return _decorationScrolls; }

  void BindScene(engine::SceneBinder& binder) override;

 private:
  std::vector<DecorationScroll*> _decorationScrolls;
};
