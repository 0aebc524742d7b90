/*
 * Returns the pinned identifier, even an empty one, if set; otherwise each call reads the first
 * line of /etc/machine-id.
 */
#include "engine/device.h"

#include <fstream>
#include <optional>

namespace engine {
namespace {
std::optional<std::string>& Pinned() {
  static std::optional<std::string> id;
  return id;
}
}  // namespace

std::string Device::UniqueIdentifier() {
  if (Pinned()) return *Pinned();
  std::ifstream in("/etc/machine-id");
  std::string id;
  std::getline(in, id);
  return id;
}

void Device::SetUniqueIdentifier(std::string id) { Pinned() = std::move(id); }

}  // namespace engine
