#pragma once
// The publicity popup "ui_publicity": when the free publicity charges are gone, a watched video
// refills them, a limited number of times a day.
#include "ui/views/game_view.h"

class PlayerData;
namespace engine {
class Button;
class Label;
class SceneBinder;
}  // namespace engine

class PublicityView : public engine::ComponentOf<PublicityView, GameView> {
 public:
  // Scene references.
  engine::Label* Num = nullptr;
  engine::Label* LeaveCount = nullptr;
  engine::Button* GetBtn = nullptr;
  engine::Button* CloseBtn = nullptr;

  void OnEnter(const UIArgs& parms) override;
  void OnAfterShow() override;

  void ClickGet();
  void ClickClose();

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;

 private:
  void Bind();
  void Hold(bool held);
  void OnWatched();

  PlayerData* _player = nullptr;
  int _leaveCount = 0;
};
