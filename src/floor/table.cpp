/*
 * Shows one dining table's state and offers its cleaning. BindValue stores the unlocked and dirty
 * flags and switches the pictures and the clean button to match; if dirt arrives while a seat is
 * taken, a waiting routine shows the button later. A click passes this table to the cleaning view,
 * which is opened by name.
 */
#include "floor/table.h"

#include <any>

#include "core/services.h"
#include "core/util/utils.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "floor/seat.h"

namespace {

void Show(engine::Node* node, bool show) {
  if (node != nullptr) node->SetActive(show);
}

void Show(engine::Component* component, bool show) {
  if (component != nullptr) component->node()->SetActive(show);
}

}  // namespace

void Table::Awake() {
  UIItemBase::Awake();
  if (CleanBtn != nullptr) _cleanListener = CleanBtn->AddListener([this] { OnClickClean(); });
  Show(LeftDish, false);
  Show(RightDish, false);
}

void Table::OnDestroy() {
  // The handler captures this table, so it must not stay on the button after the table is gone; 0
  // means no listener was added.
  if (CleanBtn != nullptr && _cleanListener != 0) CleanBtn->RemoveListener(_cleanListener);
  _cleanListener = 0;
}

// A seat that was not bound counts as free, so it cannot hold back the clean button.
bool Table::SeatsFree() const {
  return (Left == nullptr || Left->Empty()) && (Right == nullptr || Right->Empty());
}

void Table::BindValue(bool unlock, bool dirty) {
  Show(Content, unlock);
  Show(TableImage, unlock);
  Dirty = dirty;
  Unlock = unlock;
  if (!unlock) {
    Show(CleanBtn, false);
    return;
  }
  if (dirty && !SeatsFree()) {
    // Someone still eats here: the button waits until the table is empty.
    StartRoutine(CleanButtonRoutine());
    return;
  }
  Show(CleanBtn, Dirty);
}

// Polls every half second, so the button may appear a little after the last customer has left.
engine::Routine Table::CleanButtonRoutine() {
  while (!SeatsFree()) co_await engine::Wait(0.5f);
  // Dirty as it is now: a cleaning meanwhile must not bring the button back.
  Show(CleanBtn, Dirty);
}

void Table::BindDish(bool left, bool show, const std::string& icon) {
  engine::Image* dish = left ? LeftDish : RightDish;
  if (dish == nullptr) return;
  dish->node()->SetActive(show);
  dish->SetSprite(icon);
}

engine::Node* Table::MoneyContent(bool left) const {
  const int c = static_cast<int>(MoneyContents.size());
  if (c == 0) {
    engine::Log::Error("table " + std::to_string(Index) + " has no money anchors");
    return node();
  }
  // A single anchor serves both sides; the ranges below would be empty for it, 0 to -1 and 1 to 0.
  if (c == 1) return MoneyContents[0];
  // With four anchors, left draws from 0 to 2 and right from 1 to 3, sharing the middle ones.
  const int at = left ? Utils::RandomRange(0, c - 2) : Utils::RandomRange(1, c - 1);
  return MoneyContents[static_cast<size_t>(at)];
}

void Table::OnClickClean() { ViewRequests::Open("ui_cleantable", {std::any(this)}); }

void Table::BindScene(engine::SceneBinder& binder) {
  binder.Ref("Left", Left);
  binder.Ref("Right", Right);
  binder.Value("Index", Index);
  binder.Nodes("MoneyContents", MoneyContents);
  binder.Node("Content", Content);
  binder.Ref("TableImage", TableImage);
  binder.Ref("LeftDish", LeftDish);
  binder.Ref("RightDish", RightDish);
  binder.Ref("CleanBtn", CleanBtn);
}

// Each pointer bound in BindScene needs its line here, or a cloned table would go on using the
// original's parts.
void Table::RemapReferences(const engine::CloneMap& map) {
  Left = map.Map(Left);
  Right = map.Map(Right);
  for (engine::Node*& n : MoneyContents) n = map.Map(n);
  Content = map.Map(Content);
  TableImage = map.Map(TableImage);
  LeftDish = map.Map(LeftDish);
  RightDish = map.Map(RightDish);
  CleanBtn = map.Map(CleanBtn);
}

DH_SCENE_COMPONENT(Table)
