#pragma once
// The bridge's way to the game server. The server client implements it and installs itself with
// SDKManager::SetGameServer; the bridge only ever fires requests whose answer it ignores.
#include <string>

class IGameServerPort {
 public:
  virtual ~IGameServerPort() = default;
  // Sends request `id` with the JSON body `jsonText`; no success or error handler.
  virtual void Send(const std::string& id, const std::string& jsonText) = 0;
};
