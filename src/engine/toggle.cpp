#include "engine/toggle.h"

#include "engine/scene.h"

namespace engine {

void Toggle::SetIsOn(bool on) {
  if (on == _isOn) return;
  _isOn = on;
  onValueChanged.Invoke(on);
}

bool Toggle::Press() {
  if (!IsInteractable()) return false;
  SetIsOn(!_isOn);
  return true;
}

void Toggle::BindScene(SceneBinder& binder) {
  // The scene's state is where the switch starts; nobody listens yet.
  binder.Value("isOn", _isOn);
  binder.Value("interactable", interactable);
}

DH_SCENE_COMPONENT(Toggle)

}  // namespace engine
