#pragma once
// Keeps an object's height at half its parent's plus a fixed extra, every frame, so a panel
// follows a parent whose height changes with the screen. The width is left alone.
//
// Scene values: "ExtraHeight".
#include "engine/component.h"

namespace engine {
class Node;
class SceneBinder;
}  // namespace engine

class UIResize : public engine::ComponentOf<UIResize> {
 public:
  float ExtraHeight = 0.0f;

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;
  void Update(float dt) override;

 private:
  engine::Node* _transform = nullptr;
  engine::Node* _parent = nullptr;
};
