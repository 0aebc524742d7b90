#pragma once
// The guide-task screen "ui_guidetask": the current goal of the guide-task chain with its
// progress and reward, a button that leads to where the goal is done (the shop's staff tab, or
// the item popup of the menu or decoration), and the receive button once it is done.
#include "ui/views/game_view.h"

class PlayerData;
struct GuideTaskConfig;
namespace engine {
class Button;
class Image;
class Label;
class SceneBinder;
}  // namespace engine

class GuideTaskView : public engine::ComponentOf<GuideTaskView, GameView> {
 public:
  // Scene references.
  engine::Label* Title = nullptr;
  engine::Label* Desc = nullptr;
  engine::Label* Progress = nullptr;
  engine::Image* RewardIcon = nullptr;
  engine::Label* RewardNum = nullptr;
  engine::Button* GotoBtn = nullptr;
  engine::Button* ReceiveBtn = nullptr;
  engine::Button* CloseBtn = nullptr;

  // No arguments.
  void OnEnter(const UIArgs& parms) override;

  void OnClickGoto();
  void OnClickReceive();
  void OnClickClose();

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;

 private:
  // Fills the screen from the current task; also the callback of the item popup, so a purchase
  // there shows here at once.
  void Refresh();
  const GuideTaskConfig* Task() const;

  PlayerData* _player = nullptr;
};
