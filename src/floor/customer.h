#pragma once
// The character the restaurant manager creates: walks in, queues, walks to the seat it is given,
// orders a random unlocked dish, eats for the dish's eating time shortened by the staff, leaves dirt
// and a money pickup on the table, and walks out to wait in the pool for its next visit.
#include "engine/routine.h"
#include "floor/character.h"
#include "management/manage_tables.h"

class PlayerData;
class Seat;
namespace engine {
class Slider;
}

class Customer : public engine::ComponentOf<Customer, Character> {
 public:
  // Scene references.
  engine::Slider* EatingProgress = nullptr;
  // The ordered dish; its parent (the order bubble) shows only while ordering.
  engine::Image* MenuIcon = nullptr;

  void Init(int id) override;
  // Sends a queued customer to queue slot `index` of the manager's waiting slots.
  void ChangeWaitIndex(int index);
  // Sends the customer to its seat.
  void SetSeat(Seat* seat);

  // Read access for tools and tests.
  int WaitIndex() const { return _waitIndex; }
  Seat* CurrentSeat() const { return _seat; }
  bool WaitVertical() const { return _waitVertical; }
  const MenuConfig& OrderedMenu() const { return _menu; }

  void BindScene(engine::SceneBinder& binder) override;
  void RemapReferences(const engine::CloneMap& map) override;

 protected:
  void Awake() override;
  void Update(float dt) override;

 private:
  engine::Routine MenuRoutine();
  engine::Routine EatRoutine();
  void EndEat();
  // No dish could be chosen: the customer gives up its seat and walks out, leaving nothing behind.
  void LeaveWithoutMeal();
  void ShowBubble(bool show);
  void ShowEatingBar(bool show);

  int _waitIndex = -1;
  Seat* _seat = nullptr;
  int _menuTime = 0;
  engine::Vec3 _waitingEnd;
  bool _waitVertical = false;
  PlayerData* _player = nullptr;
  MenuConfig _menu;
};
