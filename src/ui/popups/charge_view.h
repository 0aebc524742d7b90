#pragma once
// The charge-income popup "ui_charge": collects the coins the decorations earned on the counter,
// as they are or doubled for a watched video.
#include "ui/views/game_view.h"

class PlayerData;
namespace engine {
class Button;
class Label;
class SceneBinder;
}  // namespace engine

class ChargeView : public engine::ComponentOf<ChargeView, GameView> {
 public:
  // Scene references.
  engine::Label* Num = nullptr;
  engine::Button* DoubleGetBtn = nullptr;
  engine::Button* GetBtn = nullptr;
  engine::Button* CloseBtn = nullptr;

  void OnEnter(const UIArgs& parms) override;
  void OnAfterShow() override;

  void ClickGet();
  void ClickDoubleGet();
  void ClickClose();

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;

 private:
  void Hold(bool held);
  // Takes the whole charge income, `m` times over (1 plain, 2 for the video).
  void AddCharge(int m);

  PlayerData* _player = nullptr;
};
