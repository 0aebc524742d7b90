#pragma once
// One goal row of the seven-day screen: the goal's icon, "进度+" and the score it adds (not in the
// review build), the reward and its small icon, the progress bar and the goal text, and one of
// three ends: the go button while the goal counts, the get button once it is reached, the got
// mark once its reward was taken. The buttons ask the screen, which knows the day shown.
//
// Scene values: "Icon", "GoalText", "RewardText", "RewardIcon", "Progress" (bar),
// "ProgressText", "GoBtn", "GoText", "GetBtn", "GotObj".
#include "core/media/ui_item_base.h"
#include "engine/button.h"
#include "features/sevenday/seven_goal_data.h"

class SevenGoalView;
namespace engine {
class Image;
class Label;
class Node;
class SceneBinder;
class Slider;
}  // namespace engine

class SevenGoalItem : public engine::ComponentOf<SevenGoalItem, UIItemBase> {
 public:
  engine::Image* Icon = nullptr;
  engine::Label* GoalText = nullptr;
  engine::Label* RewardText = nullptr;
  engine::Image* RewardIcon = nullptr;
  engine::Slider* Progress = nullptr;
  engine::Label* ProgressText = nullptr;
  engine::Button* GoBtn = nullptr;
  engine::Label* GoText = nullptr;  // the go button's word; the advert picture carries its own
  engine::Button* GetBtn = nullptr;
  engine::Node* GotObj = nullptr;

  void BindValue(const SevenGoalItemContent& content, SevenGoalView* view);

  const SevenGoalItemContent& Content() const { return _content; }

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  SevenGoalItemContent _content;
  SevenGoalView* _view = nullptr;
  engine::ButtonConnections _connections;
};
