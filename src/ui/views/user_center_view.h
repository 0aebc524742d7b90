#pragma once
// The user centre ("ui_usercenter"), opened from the main page's head icon: the player's nickname
// and id, when the record was last backed up (or, in a run that restored it from a backup, which
// backup), and the music and sound-effect switches. A switch
// takes effect the moment it flips and is remembered across runs.
//
// Scene values: "Name", "Id", "Backup" (labels), "MusicToggle", "EffectToggle", "MusicOn", "MusicOff",
// "EffectOn", "EffectOff" (state marks), "CloseBtn", "BackBtn".
#include "ui/views/ui_base.h"

class PlayerData;
namespace engine {
class Button;
class Label;
class Node;
class SceneBinder;
class Toggle;
}  // namespace engine

class UserCenterView : public engine::ComponentOf<UserCenterView, UIBase> {
 public:
  engine::Label* Name = nullptr;
  engine::Label* Id = nullptr;
  engine::Label* Backup = nullptr;
  engine::Toggle* MusicToggle = nullptr;
  engine::Toggle* EffectToggle = nullptr;
  engine::Node* MusicOn = nullptr;
  engine::Node* MusicOff = nullptr;
  engine::Node* EffectOn = nullptr;
  engine::Node* EffectOff = nullptr;
  engine::Button* CloseBtn = nullptr;
  engine::Button* BackBtn = nullptr;

  void OnEnter(const UIArgs& parms) override;
  // type 1: music, 2: sound effects.
  void OnToggleClick(int type, bool isOn);

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void RefreshMarks();
  void Close();

  PlayerData* _player = nullptr;
  int _closeListener = 0;
  int _backListener = 0;
  int _musicListener = 0;
  int _effectListener = 0;
};
