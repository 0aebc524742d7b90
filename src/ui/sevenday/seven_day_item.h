#pragma once
// One day marker of the seven-day calendar: "第N天" twice (on the plain picture and on the
// highlight), the highlight of the day shown, and a red point while a goal of that day waits to be
// claimed. A tap asks the screen to show the day.
//
// Scene values: "Button", "DayText", "SelectObj" (the highlight), "SelectDayText" (its label),
// "RedPoint".
#include <functional>

#include "core/media/ui_item_base.h"
#include "engine/button.h"

namespace engine {
class Label;
class Node;
class SceneBinder;
}  // namespace engine

class DayItem : public engine::ComponentOf<DayItem, UIItemBase> {
 public:
  engine::Button* Button = nullptr;
  engine::Label* DayText = nullptr;
  engine::Node* SelectObj = nullptr;
  engine::Label* SelectDayText = nullptr;
  engine::Node* RedPoint = nullptr;

  // Day `day` (1 to 7); `onClick` hears the day when the marker is tapped.
  void Init(int day, std::function<void(int day)> onClick);
  void SetSelected(bool selected);
  void SetRedPoint(bool shown);

  int Day() const { return _day; }
  bool Selected() const;
  bool RedPointShown() const;

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  int _day = 0;
  std::function<void(int)> _onClick;
  engine::ButtonConnections _connections;
};
