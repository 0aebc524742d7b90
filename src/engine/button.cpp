/*
 * Decides whether a tap may act on a widget, and fires a button's listeners when it may.
 */
#include "engine/button.h"

#include "engine/node.h"
#include "engine/scene.h"

namespace engine {

bool Selectable::IsInteractable() const {
  // The null test must come before the calls on the node.
  return interactable && enabled() && node() != nullptr && node()->ActiveInHierarchy() && !node()->IsDestroying();
}

bool Button::Click() {
  if (!IsInteractable()) return false;
  onClick.Invoke();
  return true;
}

void Button::BindScene(SceneBinder& binder) { binder.Value("interactable", interactable); }

DH_SCENE_COMPONENT(Button)

}  // namespace engine
