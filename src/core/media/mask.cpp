#include "core/media/mask.h"

#include "engine/hit_test.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"

void Mask::BindScene(engine::SceneBinder& binder) { binder.Ref("MaskImage", MaskImage); }

void Mask::RemapReferences(const engine::CloneMap& map) { MaskImage = map.Map(MaskImage); }

void Mask::Awake() {
  if (MaskImage == nullptr) {
    // A scene that only placed the component still gets a working mask over the node's area.
    engine::Node* overlay = node()->CreateChild("MaskImage");
    overlay->SetSize(node()->Size());
    MaskImage = overlay->AddComponent<engine::Image>();
    // It only holds taps while the host answers: clear, so the player sees the game unchanged.
    MaskImage->color = engine::Color{0.0f, 0.0f, 0.0f, 0.0f};
    if (!(node()->Size().x > 0.0f) || !(node()->Size().y > 0.0f))
      engine::Log::Warn("Mask on " + node()->Name() + " has no size: it will block nothing");
  }
  // The image alone draws; the blocker is what stops the taps.
  if (MaskImage->node()->GetComponent<engine::RaycastBlocker>() == nullptr)
    MaskImage->node()->AddComponent<engine::RaycastBlocker>();
  MaskImage->node()->SetActive(false);
}

void Mask::ShowMask() {
  if (MaskImage == nullptr) return;
  engine::Node* overlay = MaskImage->node();
  // Last among its siblings, and the mask's own node last among its own, so that nothing opened
  // since the scene loaded lies above it.
  overlay->SetAsLastSibling();
  if (overlay != node() && overlay->IsChildOf(node())) node()->SetAsLastSibling();
  overlay->SetActive(true);
}

void Mask::HideMask() {
  if (MaskImage == nullptr) return;
  MaskImage->node()->SetActive(false);
}

bool Mask::Showing() const { return MaskImage != nullptr && MaskImage->node()->ActiveSelf(); }

DH_SCENE_COMPONENT(Mask)
