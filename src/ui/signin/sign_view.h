#pragma once
// The sign-in screen "ui_sign": the month's calendar, one cell per calendar row, and the sign
// button that offers the next day's reward through the reward popup. Taking the reward signs the
// day in (PlayerData::OnSignRewardTaken) and the calendar is filled again.
//
// Opening arguments: none. Scene values: "DayContent" (the calendar's container, inside its
// window), "DayObj" (the cell template), "Columns", "Spacing", "SignBtn", "CloseBtn".
#include <vector>

#include "engine/math.h"
#include "ui/views/game_view.h"

class SignDayItem;
namespace engine {
class Button;
class Node;
class SceneBinder;
}  // namespace engine

class SignView : public engine::ComponentOf<SignView, GameView> {
 public:
  engine::Node* DayContent = nullptr;
  SignDayItem* DayObj = nullptr;
  int Columns = 7;
  engine::Vec2 Spacing{8, 8};
  engine::Button* SignBtn = nullptr;
  engine::Button* CloseBtn = nullptr;

  void OnEnter(const UIArgs& parms) override;

  void ClickSign();
  // The reward was taken: the day is signed, counted and saved, and the calendar shows it.
  void ClickSignBack();

  // The calendar's cells in table order (only the first rows-many are in use).
  const std::vector<SignDayItem*>& Days() const { return _days; }

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;

 private:
  void Refresh();

  PlayerData* _player = nullptr;
  std::vector<SignDayItem*> _days;
};
