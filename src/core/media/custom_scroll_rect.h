#pragma once
// A scroll view that hands drags across its own direction to the scroll view it sits in: a vertical
// list inside a horizontal pager scrolls on a mostly vertical swipe and lets a mostly horizontal
// one move the pager. Which way a drag goes is decided once, at its start.
//
// Scene values: those of ScrollView.
#include "engine/scroll_view.h"

class CustomScrollRect : public engine::ComponentOf<CustomScrollRect, engine::ScrollView> {
 public:
  enum class Direction { Horizontal = 0, Vertical = 1 };

  void OnBeginDrag(engine::Vec2 delta) override;
  void OnDrag(engine::Vec2 delta) override;
  void OnEndDrag(engine::Vec2 delta) override;
  void OnScroll(engine::Vec2 delta) override;

  CustomScrollRect* Parent() const { return m_Parent; }
  Direction ScrollDirection() const { return m_Direction; }

  void RemapReferences(const engine::CloneMap& map) override;

 protected:
  void Awake() override;

 private:
  // The drag belongs to the enclosing view.
  bool PassOn() const { return m_Parent != nullptr && m_BeginDragDirection != m_Direction; }

  CustomScrollRect* m_Parent = nullptr;
  Direction m_Direction = Direction::Vertical;
  Direction m_BeginDragDirection = Direction::Vertical;
};
