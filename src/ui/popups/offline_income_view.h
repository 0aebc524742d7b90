#pragma once
// The offline-income popup "ui_offlineincome": what the restaurant earned while the player was
// away, taken on close, or doubled for a watched video a limited number of times a day.
#include <cstdint>

#include "ui/views/game_view.h"

class PlayerData;
namespace engine {
class Button;
class Label;
class SceneBinder;
}  // namespace engine

class OfflineIncomeView : public engine::ComponentOf<OfflineIncomeView, GameView> {
 public:
  // Scene references.
  engine::Label* OfflineTime = nullptr;
  engine::Label* GoldNum = nullptr;
  engine::Label* LeaveCount = nullptr;
  engine::Button* DoubleGetBtn = nullptr;
  engine::Button* CloseBtn = nullptr;

  // [minutes away, capped]
  void OnEnter(const UIArgs& parms) override;
  void OnAfterShow() override;

  void ClickDoubleGet();
  // Closing takes the plain income (or the doubled one after the video).
  void ClickClose();

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;

 private:
  void Hold(bool held);

  PlayerData* _player = nullptr;
  int _leaveCount = 0;
  int _time = 0;        // minutes
  bool _double = false;
  int64_t _gold = 0;
};
