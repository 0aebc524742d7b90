#pragma once
// Swaps a scene object for its store-review look when the game runs in audit mode: another sprite,
// hidden or shown, moved or re-parented. Outside audit mode it only decides whether the object
// shows at all. Runs once, when the component starts.
//
// Scene values: "SpriteName", "SpriteType" (0 Normal, 1 Bg), "Hide", "NormalHide", "MoveTo",
// "ChangeParent".
#include <string>

#include "engine/component.h"

namespace engine {
class Image;
class Node;
class SceneBinder;
}  // namespace engine

enum class EAuditSpriteType { Normal = 0, Bg = 1 };

class AuditSprite : public engine::ComponentOf<AuditSprite> {
 public:
  std::string SpriteName;
  EAuditSpriteType SpriteType = EAuditSpriteType::Normal;
  bool Hide = false;        // hidden in audit mode
  bool NormalHide = false;  // hidden outside audit mode
  engine::Node* MoveTo = nullptr;
  engine::Node* ChangeParent = nullptr;

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Start() override;

 private:
  engine::Image* image = nullptr;
};
