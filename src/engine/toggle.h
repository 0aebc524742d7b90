#pragma once
// An on/off switch. Scene values: "isOn", "interactable".
#include "engine/button.h"

namespace engine {

class Toggle : public ComponentOf<Toggle, Selectable> {
 public:
  bool isOn() const { return _isOn; }
  // onValueChanged fires with the new state when it changes (from code too, as players of the
  // game expect: the user centre relies on it).
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on) { _isOn = on; }
  // A tap: flips the switch when interactable and active; false when it did nothing.
  bool Press() override;

  void BindScene(SceneBinder& binder) override;

  Listeners<bool> onValueChanged;

 private:
  bool _isOn = false;
};

}  // namespace engine
