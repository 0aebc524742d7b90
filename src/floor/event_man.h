#pragma once
// The special visitor: walks in along its own path, stops, and shows a mark that invites a tap.
// The tap opens the event popup; whether the player takes its reward or closes it, the visitor
// then walks out, and only once it is off the floor may the next one come.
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
  // The tap: opens "ui_event" with this visitor's leave as the action the popup runs when it
  // closes, with or without a reward.
  void OnClick();
  // Sends the visitor out along the manager's visitor leaving path.
  void Leave();

  void BindScene(engine::SceneBinder& binder) override;
  void RemapReferences(const engine::CloneMap& map) override;

 protected:
  void Awake() override;
  void OnDestroy() override;
  void Update(float dt) override;
  // At the end of the entry path the visitor waits, tappable; at the end of the leaving path it
  // goes back to the pool and lets the manager's visitor timer run again.
  void ArriveAtEnd() override;

 private:
  void SetWaiting(bool waiting);

  int _clickListener = 0;
};
