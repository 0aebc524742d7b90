#pragma once
// The task screen "ui_task": three tabs (daily tasks, achievements, bonus tasks) over one list of
// rows. Every showing starts on the daily tab; the bonus tab is not offered in the review build. A
// tab carries a red mark while one of its tasks waits to be claimed.
//
// Scene values: TaskView "CloseBtn", "Tabs", "Content" (the list's content node, inside a scroll
// window), "ItemObj" (the row template), "Spacing"; TaskTab "TabType" (ETaskTabType), "Button",
// "SelectedObj", "RedPointObj".
#include <vector>

#include "core/media/ui_item_base.h"
#include "engine/math.h"
#include "features/tasks/task_data.h"
#include "ui/views/game_view.h"

class TaskGridItem;
namespace engine {
class Button;
class Node;
class SceneBinder;
}  // namespace engine

class TaskTab : public engine::ComponentOf<TaskTab, UIItemBase> {
 public:
  ETaskTabType TabType = ETaskTabType::DailyTask;
  engine::Button* Button = nullptr;
  engine::Node* SelectedObj = nullptr;
  engine::Node* RedPointObj = nullptr;

  void BindScene(engine::SceneBinder& binder) override;
};

class TaskView : public engine::ComponentOf<TaskView, GameView> {
 public:
  engine::Button* CloseBtn = nullptr;
  std::vector<TaskTab*> Tabs;
  engine::Node* Content = nullptr;
  TaskGridItem* ItemObj = nullptr;
  engine::Vec2 Spacing{0, 12};

  // No arguments.
  void OnEnter(const UIArgs& parms) override;

  // A tap on a tab: selects its kind and fills the screen again, unless it is already selected.
  void OnClickTab(ETaskTabType tab);
  void OnClickClose();

  ETaskTabType Selected() const { return _selected; }
  // The rows now shown, top to bottom.
  const std::vector<TaskGridItem*>& Items() const { return _items; }

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;

 private:
  // The grid of the selected tab and the tabs' marks; also every row's refresh callback.
  void Refresh();
  void FillGrid();
  void FillTabs();

  ETaskTabType _selected = ETaskTabType::DailyTask;
  bool _listBuilt = false;
  std::vector<TaskGridItem*> _items;
};
