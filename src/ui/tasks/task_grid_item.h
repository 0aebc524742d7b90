#pragma once
// One row of the task screen: the reward's name and icon, the task text, the progress bar and its
// label, and one of three ends: the go button while the task counts, the get button once it is
// finished, the rewarded mark once it was taken.
//
// Scene values: "RewardName", "Desc", "Progress" (bar), "ProgressText", "RewardIcon",
// "RewardedObj", "GotoBtn", "GetBtn".
#include <functional>
#include <string>

#include "core/media/ui_item_base.h"

struct TaskConfig;
struct TaskItemData;
namespace engine {
class Button;
class Image;
class Label;
class Node;
class SceneBinder;
class Slider;
}  // namespace engine

class TaskGridItem : public engine::ComponentOf<TaskGridItem, UIItemBase> {
 public:
  engine::Label* RewardName = nullptr;
  engine::Label* Desc = nullptr;
  engine::Slider* Progress = nullptr;
  engine::Label* ProgressText = nullptr;
  engine::Image* RewardIcon = nullptr;
  engine::Node* RewardedObj = nullptr;
  engine::Button* GotoBtn = nullptr;
  engine::Button* GetBtn = nullptr;

  // Shows the entry `taskId` of the player's tasks; `refresh` fills the whole screen again.
  void BindValue(const std::string& taskId, std::function<void()> refresh);

  void OnClickGetAward();
  void OnClickGoto();

  const std::string& TaskId() const { return _taskId; }

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  // The entry and its row as the record holds them now; false when either is gone.
  bool Look(TaskItemData*& item, const TaskConfig*& row) const;

  std::string _taskId;
  std::function<void()> _refresh;
  int _getListener = 0;
  int _gotoListener = 0;
};
