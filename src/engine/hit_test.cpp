#include "engine/hit_test.h"

#include <cmath>

#include "engine/node.h"
#include "engine/scene.h"
#include "engine/scroll_view.h"

namespace engine {
namespace {

// Walks the subtree in reverse drawing order (last drawn first: children from the last one, each
// child's subtree before the child itself, the node after all its children) and returns the first
// node `hit` accepts. No allocation, so a tap per frame costs nothing but the walk. A scroll view
// shows its content only inside its own rectangle, so outside it nothing of the content is hit:
// what scrolled out of sight cannot be tapped.
template <class Hit>
Node* ReverseDrawOrder(Node* node, Vec2 point, const Hit& hit) {
  if (node == nullptr || !node->ActiveInHierarchy()) return nullptr;
  const bool clipped = node->GetComponent<ScrollView>() != nullptr && !HitTest::Contains(*node, point);
  for (int i = clipped ? -1 : node->ChildCount() - 1; i >= 0; --i) {
    if (Node* found = ReverseDrawOrder(node->GetChild(i), point, hit)) return found;
  }
  return hit(*node) ? node : nullptr;
}

// The widget a tap on `node` would land on, if any: an interactable Selectable or an enabled
// blocker. Sets *blocked for a blocker.
Selectable* Catcher(const Node& node, bool& blocker) {
  blocker = false;
  for (int i = 0; i < node.ComponentCount(); ++i) {
    Component* c = node.GetComponentAt(i);
    if (auto* s = dynamic_cast<Selectable*>(c); s != nullptr && s->IsInteractable()) return s;
  }
  for (int i = 0; i < node.ComponentCount(); ++i) {
    Component* c = node.GetComponentAt(i);
    if (dynamic_cast<RaycastBlocker*>(c) != nullptr && c->enabled()) {
      blocker = true;
      return nullptr;
    }
  }
  return nullptr;
}

}  // namespace

bool HitTest::Contains(const Node& node, Vec2 canvasPoint) {
  const Vec2 size = node.Size();
  if (!(size.x > 0.0f) || !(size.y > 0.0f)) return false;
  Vec3 local;
  // Through the inverse world transform, so rotated, scaled and mirrored rectangles are exact.
  if (!node.TryInverseTransformPoint(Vec3(canvasPoint), local)) return false;
  return std::fabs(local.x) <= size.x * 0.5f && std::fabs(local.y) <= size.y * 0.5f;
}

Node* HitTest::TopmostNodeAt(Node* root, Vec2 canvasPoint, const std::function<bool(const Node&)>& accept) {
  return ReverseDrawOrder(root, canvasPoint, [&](const Node& n) { return Contains(n, canvasPoint) && (!accept || accept(n)); });
}

Selectable* HitTest::TopmostSelectableAt(Node* root, Vec2 canvasPoint) {
  Selectable* caught = nullptr;
  ReverseDrawOrder(root, canvasPoint, [&](const Node& n) {
    bool blocker = false;
    Selectable* s = Catcher(n, blocker);
    if ((s == nullptr && !blocker) || !Contains(n, canvasPoint)) return false;
    caught = s;  // null for a blocker: the tap stops here
    return true;
  });
  return caught;
}

Button* HitTest::TopmostButtonAt(Node* root, Vec2 canvasPoint) {
  return dynamic_cast<Button*>(TopmostSelectableAt(root, canvasPoint));
}

bool HitTest::Tap(Node* root, Vec2 canvasPoint) {
  Selectable* s = TopmostSelectableAt(root, canvasPoint);
  return s != nullptr && s->Press();
}

DH_SCENE_COMPONENT(RaycastBlocker)

}  // namespace engine
