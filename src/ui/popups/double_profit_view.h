#pragma once
// The double-profit popup "ui_doubleprofit": a watched video (in the review build, a coin price)
// doubles every meal's pay for a while, a limited number of times a day.
#include "ui/views/game_view.h"

class PlayerData;
namespace engine {
class Button;
class Label;
class SceneBinder;
}  // namespace engine

class DoubleProfitView : public engine::ComponentOf<DoubleProfitView, GameView> {
 public:
  // Scene references.
  engine::Label* AddTime = nullptr;
  engine::Label* LeaveCount = nullptr;
  engine::Label* NeedMoney = nullptr;
  engine::Button* DoubleBtn = nullptr;       // the video, outside the review build
  engine::Button* MoneyDoubleBtn = nullptr;  // the coin price, in the review build
  engine::Button* CloseBtn = nullptr;

  void OnEnter(const UIArgs& parms) override;
  void OnAfterShow() override;

  void ClickDouble();
  void ClickMoneyDouble();
  void ClickClose();

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;

 private:
  void Bind();
  void Hold(bool held);
  void OnDoubled();

  PlayerData* _player = nullptr;
  int _leaveCount = 0;
  int _needMoney = 0;
};
