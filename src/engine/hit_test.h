#pragma once
// Which widget a tap at a canvas point reaches, the way a player's finger would.
//
// Drawing order: the tree is drawn depth first, a node before its children and children in child
// order, so what is drawn later lies on top: a later sibling covers an earlier one and everything
// under it, and a child covers its parent. The topmost hit is the last one in that order.
//
// A node's rectangle is its size around its position, through its world transform (scale,
// rotation and mirroring included). Only nodes active in the hierarchy count. A zero size never
// hits. The content of a ScrollView is hit only inside the view's rectangle, as it is drawn.
#include <functional>

#include "engine/button.h"
#include "engine/component.h"
#include "engine/math.h"

namespace engine {

class Node;

// Swallows taps over its node's rectangle when it lies above a widget (a full-screen overlay
// while an advert loads, a popup's backdrop). Only while enabled and active.
class RaycastBlocker : public ComponentOf<RaycastBlocker> {};

class HitTest {
 public:
  // The rectangle of `node` contains `canvasPoint`.
  static bool Contains(const Node& node, Vec2 canvasPoint);
  // The topmost node at or under `root` that contains the point and satisfies `accept`.
  static Node* TopmostNodeAt(Node* root, Vec2 canvasPoint, const std::function<bool(const Node&)>& accept);
  // What a tap reaches: of the interactable Selectables (Button, Toggle, InputField) and the
  // enabled RaycastBlockers containing the point, the topmost; null when that is a blocker or
  // nothing is there. Non-interactable widgets let the tap through to what lies beneath.
  static Selectable* TopmostSelectableAt(Node* root, Vec2 canvasPoint);
  // The Button a tap at the point would click: the topmost interactable Button, unless a blocker
  // or another widget lies above it.
  static Button* TopmostButtonAt(Node* root, Vec2 canvasPoint);
  // Taps the point: presses what TopmostSelectableAt finds. True when a widget took the tap;
  // false for a tap that met nothing or a blocker.
  static bool Tap(Node* root, Vec2 canvasPoint);
};

}  // namespace engine
