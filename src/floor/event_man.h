#pragma once
// The special visitor: walks in along its own path, stops, and shows a mark that invites a tap.
#include "floor/character.h"

namespace engine {
class Button;
class Node;
class SceneBinder;
}  // namespace engine

class EventMan : public engine::ComponentOf<EventMan, Character> {
 public:
  // Scene references.
  engine::Button* Btn = nullptr;   // the tap target; enabled only while the visitor waits
  engine::Node* Mark = nullptr;    // shown only while the visitor waits

  // Starts the visitor at the first point of the manager's visitor entry path.
  void Init(int id) override;

  void BindScene(engine::SceneBinder& binder) override;
  void RemapReferences(const engine::CloneMap& map) override;

 protected:
  void Update(float dt) override;
  // At the end of the entry path the visitor waits, tappable.
  void ArriveAtEnd() override;

 private:
  void SetWaiting(bool waiting);
};
