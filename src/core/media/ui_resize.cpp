/*
 * Keeps the node's height at half its parent's plus ExtraHeight, leaving the width alone: a parent
 * 800 high with ExtraHeight 20 gives 420.
 */
#include "core/media/ui_resize.h"

#include "engine/node.h"
#include "engine/scene.h"

void UIResize::BindScene(engine::SceneBinder& binder) { binder.Value("ExtraHeight", ExtraHeight); }

void UIResize::Awake() {
  _transform = node();
  _parent = node()->Parent();
}

void UIResize::Update(float dt) {
  (void)dt;
  if (_transform == nullptr || _parent == nullptr) return;
  engine::Vec2 size = _transform->Size();
  size.y = _parent->Size().y * 0.5f + ExtraHeight;
  _transform->SetSize(size);
}

DH_SCENE_COMPONENT(UIResize)
