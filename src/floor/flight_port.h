#pragma once
// Where the floor sends the flight of a reward it pays (a money pickup): to the counters of the
// main page, which lies above the floor. The page serves this port and installs itself for as long
// as it exists; with nobody installed the reward is paid all the same and does not fly.
#include <functional>

#include "core/types/reward_types.h"
#include "engine/math.h"

class FlightPort {
 public:
  virtual ~FlightPort() = default;
  // Flies icons from `start` (world position) to the counter of that kind.
  virtual void GenerateFlyRed(engine::Vec3 start, ERewardType type, std::function<void()> onFinished) = 0;

  // Through the installed page; with none, logged and `onFinished` runs at once.
  static void Fly(engine::Vec3 start, ERewardType type, std::function<void()> onFinished);
  // The installed page, or null.
  static FlightPort* Current() { return _current; }
  static void Install(FlightPort* page) { _current = page; }

 private:
  inline static FlightPort* _current = nullptr;
};
