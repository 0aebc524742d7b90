#include "floor/seat.h"

#include <string>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "floor/restaurant_manager.h"

void Seat::Init(int index, ::Table* table) {
  _table = table;
  _index = index;
  _entryRoads.clear();
  _leaveRoads.clear();

  RestaurantManager* manager = RestaurantManager::Instance();
  static const std::vector<engine::Node*> kNone;
  const std::vector<engine::Node*>& start = manager ? manager->StartRoads : kNone;
  const std::vector<engine::Node*>& leave = manager ? manager->LeaveRoads : kNone;
  if (Roads.empty())
    engine::Log::Error("seat " + std::to_string(index) + " has no waypoints of its own");
  // Three mouth points are needed; with fewer, the seat paths go without the mouth. One that did
  // not bind (null in its place, already reported by the scene loader) is walked past.
  const bool mouth = start.size() >= 3;
  if (!mouth)
    engine::Log::Error("the floor needs exactly three StartRoads, found " + std::to_string(start.size()));

  const int n = static_cast<int>(Roads.size());
  for (int i = n - 2; i >= 0; --i) _leaveRoads.push_back(Roads[static_cast<size_t>(i)]);
  if (mouth) _entryRoads.push_back(start[1]);
  // The outer seats go round by the side aisles; the inner ones walk up the middle.
  if (mouth && index % 4 == 0) {
    _entryRoads.push_back(start[0]);
    _leaveRoads.push_back(start[0]);
  } else if (mouth && index % 4 == 3) {
    _entryRoads.push_back(start[2]);
    _leaveRoads.push_back(start[2]);
  }
  _entryRoads.insert(_entryRoads.end(), Roads.begin(), Roads.end());
  if (mouth) _leaveRoads.push_back(start[1]);
  _leaveRoads.insert(_leaveRoads.end(), leave.begin(), leave.end());
}

void Seat::BindScene(engine::SceneBinder& binder) { binder.Nodes("Roads", Roads); }

void Seat::RemapReferences(const engine::CloneMap& map) {
  for (engine::Node*& n : Roads) n = map.Map(n);
}

DH_SCENE_COMPONENT(Seat)
