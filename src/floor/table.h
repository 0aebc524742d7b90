#pragma once
// A dining table with a left and a right seat. It shows itself only when unlocked, shows the dish of
// each customer eating at it, and offers its clean button once it is dirty and nobody sits there.
#include <string>
#include <vector>

#include "core/media/ui_item_base.h"
#include "engine/routine.h"

class Seat;
namespace engine {
class Button;
class Image;
class Node;
class SceneBinder;
}  // namespace engine

class Table : public engine::ComponentOf<Table, UIItemBase> {
 public:
  // Scene references and data.
  Seat* Left = nullptr;   // even seat index
  Seat* Right = nullptr;  // odd seat index
  int Index = 0;          // position in the manager's table list
  std::vector<engine::Node*> MoneyContents;  // where pickups appear; at least two
  engine::Node* Content = nullptr;           // shown only when unlocked
  engine::Image* TableImage = nullptr;       // the depth sorter takes it over
  engine::Image* LeftDish = nullptr;
  engine::Image* RightDish = nullptr;
  engine::Button* CleanBtn = nullptr;
  // As last bound.
  bool Unlock = false;
  bool Dirty = false;

  void BindValue(bool unlock, bool dirty);
  void BindDish(bool left, bool show, const std::string& icon);
  // A random anchor for a pickup of that side: left from the first c-1 anchors, right from the
  // last c-1, so with two anchors each side has its own.
  engine::Node* MoneyContent(bool left) const;
  void OnClickClean();

  void BindScene(engine::SceneBinder& binder) override;
  void RemapReferences(const engine::CloneMap& map) override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  // Waits until both seats are free before the clean button may show.
  engine::Routine CleanButtonRoutine();
  bool SeatsFree() const;

  int _cleanListener = 0;
};
