#pragma once
// Device facilities: the device's unique identifier.
#include <string>

namespace engine {

class Device {
 public:
  // The device's identifier (empty when the device has none). On the desktop: the machine id.
  static std::string UniqueIdentifier();
  // Tests and the headless player pin it.
  static void SetUniqueIdentifier(std::string id);
};

}  // namespace engine
