/*
 * Forwards a reward flight to the installed page; without one, a non-empty callback still runs
 * before Fly returns.
 */
#include "floor/flight_port.h"

#include <utility>

#include "engine/log.h"

void FlightPort::Fly(engine::Vec3 start, ERewardType type, std::function<void()> onFinished) {
  if (_current == nullptr) {
    engine::Log::Error("no main page to fly a reward to");
    if (onFinished) onFinished();
    return;
  }
  _current->GenerateFlyRed(start, type, std::move(onFinished));
}
