/*
 * Picks one of two paths when the component starts. Outside audit mode the node's visibility
 * follows NormalHide and nothing else changes. In audit mode the sprite, visibility, position and
 * parent are applied in that order, each from its scene value.
 */
#include "core/media/audit_sprite.h"

#include "core/media/atlas_manager.h"
#include "core/services.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"

void AuditSprite::BindScene(engine::SceneBinder& binder) {
  binder.Value("SpriteName", SpriteName);
  binder.Value("SpriteType", SpriteType);
  binder.Value("Hide", Hide);
  binder.Value("NormalHide", NormalHide);
  binder.Node("MoveTo", MoveTo);
  binder.Node("ChangeParent", ChangeParent);
}

void AuditSprite::Start() {
  image = node()->GetComponent<engine::Image>();
  if (!AuditState::InAudit()) {
    node()->SetActive(!NormalHide);
    return;
  }
  // An empty SpriteName leaves the image's size alone as well as its sprite, for background art
  // too.
  if (image != nullptr && !SpriteName.empty()) {
    if (SpriteType == EAuditSpriteType::Normal) {
      if (AtlasManager* atlas = AtlasManager::Instance()) {
        image->SetSprite(atlas->GetSprite(SpriteName));
      } else {
        engine::Log::Error("AuditSprite on " + node()->Name() + ": no AtlasManager to look up " + SpriteName);
      }
    }
    // Background art keeps its sprite and only takes its natural size.
    image->SetNativeSize();
  }
  // Visibility and placement apply even when the node has no image.
  node()->SetActive(!Hide);
  if (MoveTo != nullptr) node()->SetWorldPosition(MoveTo->WorldPosition());
  if (ChangeParent != nullptr) node()->SetParent(ChangeParent);
}

DH_SCENE_COMPONENT(AuditSprite)
