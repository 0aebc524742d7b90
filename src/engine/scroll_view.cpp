/*
 * Slides a content node inside a window node and reports where it stands as a 0..1 position. Drags
 * and the wheel all end in MoveContent, which takes its limits from Range and notifies
 * onValueChanged; SetNormalizedPosition uses the same limits but computes the position directly.
 * The content's own local position is the only scroll offset kept, so there is no second copy to
 * hold in step.
 */
#include "engine/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "engine/node.h"
#include "engine/scene.h"

namespace engine {

// An extent of 300 in a window of 100 gives high 100 and low -100. The absolute scale keeps the
// extent of mirrored content positive. On false, low and high are left untouched; on true, high
// lies above low, so callers may divide by the difference.
bool ScrollView::Range(int axis, float& low, float& high) const {
  if (content == nullptr) return false;
  const float window = axis == 0 ? node()->Size().x : node()->Size().y;
  const Vec3 scale = content->LocalScale();
  const float extent = axis == 0 ? content->Size().x * std::fabs(scale.x) : content->Size().y * std::fabs(scale.y);
  if (extent <= window) return false;
  // Centre positions that keep both content edges outside the window's edges.
  high = (extent - window) * 0.5f;
  low = -high;
  return true;
}

void ScrollView::MoveContent(Vec2 delta) {
  if (content == nullptr) return;
  Vec3 p = content->LocalPosition();
  const Vec3 before = p;
  float low = 0;
  float high = 0;
  if (horizontal && Range(0, low, high)) p.x = std::clamp(p.x + delta.x, low, high);
  if (vertical && Range(1, low, high)) p.y = std::clamp(p.y + delta.y, low, high);
  // Content already held at its limit raises no event.
  if (p == before) return;
  content->SetLocalPosition(p);
  onValueChanged.Invoke(normalizedPosition());
}

void ScrollView::OnBeginDrag(Vec2 delta) {
  _dragging = true;
  MoveContent(delta);
}

void ScrollView::OnDrag(Vec2 delta) {
  if (!_dragging) _dragging = true;  // a drag that began elsewhere still scrolls
  MoveContent(delta);
}

void ScrollView::OnEndDrag(Vec2 delta) {
  // The last move comes first, so the listeners it notifies still see dragging() true.
  MoveContent(delta);
  _dragging = false;
}

void ScrollView::OnScroll(Vec2 delta) {
  // The wheel moves the view, so the content goes the other way.
  MoveContent({-delta.x, -delta.y});
}

Vec2 ScrollView::normalizedPosition() const {
  Vec2 out;
  float low = 0;
  float high = 0;
  if (content == nullptr) return out;
  const Vec3 p = content->LocalPosition();
  // x: content at its highest shows its left end (0); y: content at its highest shows its bottom.
  if (Range(0, low, high)) out.x = std::clamp((high - p.x) / (high - low), 0.0f, 1.0f);
  if (Range(1, low, high)) out.y = std::clamp((high - p.y) / (high - low), 0.0f, 1.0f);
  return out;
}

void ScrollView::SetNormalizedPosition(Vec2 position) {
  if (content == nullptr) return;
  Vec3 p = content->LocalPosition();
  float low = 0;
  float high = 0;
  // clamp lets NaN through, so non-finite values are dropped first. The horizontal and vertical
  // flags are not consulted here. With limits -100..100, 0.25 puts the content at 50.
  if (std::isfinite(position.x) && Range(0, low, high)) p.x = high - std::clamp(position.x, 0.0f, 1.0f) * (high - low);
  if (std::isfinite(position.y) && Range(1, low, high)) p.y = high - std::clamp(position.y, 0.0f, 1.0f) * (high - low);
  if (p == content->LocalPosition()) return;
  content->SetLocalPosition(p);
  onValueChanged.Invoke(normalizedPosition());
}

void ScrollView::BindScene(SceneBinder& binder) {
  binder.Node("content", content);
  binder.Value("horizontal", horizontal);
  binder.Value("vertical", vertical);
}

void ScrollView::RemapReferences(const CloneMap& map) { content = map.Map(content); }

DH_SCENE_COMPONENT(ScrollView)

}  // namespace engine
