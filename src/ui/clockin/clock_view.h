#pragma once
// The clock-in screen "ui_clock": the streak, today's advert count against today's requirement,
// and one row per milestone of the streak with its reward, taken once through the reward popup.
//
// Opening arguments: none. Scene values: "ClockCount", "Progress", "ProgressDesc" (labels),
// "ProgressBar" (slider), "ItemContent" (the rows' container, inside its window), "ItemObj" (the
// row template), "Spacing", "CloseBtn".
#include <vector>

#include "engine/math.h"
#include "ui/views/game_view.h"

class ClockItem;
namespace engine {
class Button;
class Label;
class Node;
class SceneBinder;
class Slider;
}  // namespace engine

class ClockView : public engine::ComponentOf<ClockView, GameView> {
 public:
  engine::Label* ClockCount = nullptr;
  engine::Label* Progress = nullptr;
  engine::Slider* ProgressBar = nullptr;
  engine::Label* ProgressDesc = nullptr;
  engine::Node* ItemContent = nullptr;
  ClockItem* ItemObj = nullptr;
  engine::Vec2 Spacing{0, 12};
  engine::Button* CloseBtn = nullptr;

  void OnEnter(const UIArgs& parms) override;

  // A row's get button: offers the milestone's reward when it is finished and not yet taken.
  void ClickGet(int id);

  const std::vector<ClockItem*>& Items() const { return _items; }

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;

 private:
  void Refresh();

  PlayerData* _player = nullptr;
  std::vector<ClockItem*> _items;
};
