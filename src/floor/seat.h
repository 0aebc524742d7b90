#pragma once
// One place at a table: the two paths that lead a customer in and out, and the customer sitting
// there. The seat's own waypoints run from the mouth of the seating area to the chair.
#include <vector>

#include "engine/component.h"

class Customer;
class Table;
namespace engine {
class Node;
class SceneBinder;
}

class Seat : public engine::ComponentOf<Seat> {
 public:
  // Scene data: the seat's own path in walking order; the last point is the chair.
  std::vector<engine::Node*> Roads;

  // Stores the seat index and table and builds both full paths from the manager's start and leave
  // waypoints. Runs once per seat when the floor starts.
  void Init(int index, ::Table* table);
  void SetCustomer(Customer* customer) { _customer = customer; }

  bool Empty() const { return _customer == nullptr; }
  int Index() const { return _index; }
  ::Table* Table() const { return _table; }
  Customer* GetCustomer() const { return _customer; }
  const std::vector<engine::Node*>& EntryRoads() const { return _entryRoads; }
  const std::vector<engine::Node*>& LeaveRoads() const { return _leaveRoads; }

  void BindScene(engine::SceneBinder& binder) override;
  void RemapReferences(const engine::CloneMap& map) override;

 private:
  int _index = 0;
  std::vector<engine::Node*> _entryRoads;
  std::vector<engine::Node*> _leaveRoads;
  Customer* _customer = nullptr;
  ::Table* _table = nullptr;
};
