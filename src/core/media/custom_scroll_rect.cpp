/*
 * Routes each drag event either to the base scroll view or to the nearest enclosing
 * CustomScrollRect. OnBeginDrag stores the direction that the drag's later events read through
 * PassOn, so it has to come first. The enclosing view decides again for itself, so a drag can
 * climb several levels.
 */
#include "core/media/custom_scroll_rect.h"

#include <cmath>

#include "engine/node.h"
#include "engine/scene.h"

void CustomScrollRect::Awake() {
  m_Parent = nullptr;
  for (engine::Node* up = node()->Parent(); up != nullptr; up = up->Parent()) {
    if (auto* found = up->GetComponent<CustomScrollRect>()) {
      m_Parent = found;
      break;
    }
  }
  m_Direction = horizontal ? Direction::Horizontal : Direction::Vertical;
  // Equal directions keep PassOn false until a drag has been judged.
  m_BeginDragDirection = m_Direction;
}

void CustomScrollRect::RemapReferences(const engine::CloneMap& map) {
  ScrollView::RemapReferences(map);
  m_Parent = map.Map(m_Parent);
}

void CustomScrollRect::OnBeginDrag(engine::Vec2 delta) {
  // A tie counts as vertical: a delta of (5, -5) does.
  if (m_Parent != nullptr)
    m_BeginDragDirection = std::fabs(delta.y) >= std::fabs(delta.x) ? Direction::Vertical : Direction::Horizontal;
  if (PassOn()) {
    m_Parent->OnBeginDrag(delta);
  } else {
    ScrollView::OnBeginDrag(delta);
  }
}

void CustomScrollRect::OnDrag(engine::Vec2 delta) {
  if (PassOn()) {
    m_Parent->OnDrag(delta);
  } else {
    ScrollView::OnDrag(delta);
  }
}

void CustomScrollRect::OnEndDrag(engine::Vec2 delta) {
  if (PassOn()) {
    m_Parent->OnEndDrag(delta);
  } else {
    ScrollView::OnEndDrag(delta);
  }
}

void CustomScrollRect::OnScroll(engine::Vec2 delta) {
  if (PassOn()) {
    m_Parent->OnScroll(delta);
  } else {
    ScrollView::OnScroll(delta);
  }
}

DH_SCENE_COMPONENT(CustomScrollRect)
