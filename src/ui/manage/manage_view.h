#pragma once
// The shop "ui_manage": three tabs (decorations, menus, staff) over their pages, and the item
// popup as a panel over them. The screen keeps the tab last shown: opened with no argument it
// shows that one again.
//
// Opening arguments: none, or [EManageTabType] (also taken as its number) for the tab to show.
#include <vector>

#include "management/manage_types.h"
#include "ui/views/game_view.h"

class ManageShowView;
namespace engine {
class Button;
class Node;
class SceneBinder;
}  // namespace engine

// One tab button with its highlight and its red point.
class ManageTab : public engine::ComponentOf<ManageTab> {
 public:
  engine::Button* Button = nullptr;
  engine::Node* SelectedObj = nullptr;
  engine::Node* RedPointObj = nullptr;

  void BindScene(engine::SceneBinder& binder) override;
};

class ManageView : public engine::ComponentOf<ManageView, GameView> {
 public:
  // Scene references. Tabs and Contents are indexed by EManageTabType; each page carries a
  // ManageViewBase.
  engine::Button* CloseBtn = nullptr;
  std::vector<ManageTab*> Tabs;
  std::vector<engine::Node*> Contents;
  ::ManageShowView* ManageShowView = nullptr;

  void OnEnter(const UIArgs& parms) override;
  void ChangeTap(int index);

  EManageTabType Type() const { return _type; }

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;

 private:
  EManageTabType _type = EManageTabType::Decoration;
};
