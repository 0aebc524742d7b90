#pragma once
// A window (this node's rectangle) over a larger content node that drags move.
//
// The content is a child of the view's node and its position is its centre, like every node. Its
// edges may not come inside the window's edges: along an axis the content moves between "start
// edge on the window's start edge" and "end edge on the window's end edge". The normalized
// position says where it stands between them: x 0 shows the left end, 1 the right end; y 0 shows
// the bottom, 1 the top. Content no larger than the window along an axis cannot move along it.
//
// The drag events are virtual so a scroll view inside another one can pass a drag on to its
// parent (the cross-axis pager case). Scene values: "content", "horizontal", "vertical".
#include "engine/button.h"
#include "engine/math.h"

namespace engine {

class ScrollView : public ComponentOf<ScrollView> {
 public:
  Node* content = nullptr;
  bool horizontal = false;
  bool vertical = true;

  // Deltas in canvas units, as the finger moved since the previous event.
  virtual void OnBeginDrag(Vec2 delta);
  virtual void OnDrag(Vec2 delta);
  virtual void OnEndDrag(Vec2 delta);
  // A mouse wheel: y > 0 scrolls toward the top.
  virtual void OnScroll(Vec2 delta);
  bool dragging() const { return _dragging; }

  // Both axes 0..1 (an axis that cannot move reads 0).
  Vec2 normalizedPosition() const;
  // Values are clamped to 0..1; axes that cannot move are left alone. onValueChanged fires.
  void SetNormalizedPosition(Vec2 position);

  void BindScene(SceneBinder& binder) override;
  void RemapReferences(const CloneMap& map) override;

  Listeners<Vec2> onValueChanged;

 protected:
  // Moves the content by `delta` along the enabled axes, kept inside its range.
  void MoveContent(Vec2 delta);

 private:
  // The content's lowest and highest centre position along x (axis 0) or y (axis 1); false when
  // it cannot move along that axis.
  bool Range(int axis, float& low, float& high) const;

  bool _dragging = false;
};

}  // namespace engine
