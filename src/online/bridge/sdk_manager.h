#pragma once
// The single place where the game talks to the host application. Owns the game-wide audit flag.
#include <string>

#include "engine/host.h"
#include "engine/singleton.h"

class SDKManager : public engine::SingletonBehaviour<SDKManager> {
 public:
  // The host that receives every call (not owned). A NullHost serves until one is set.
  static void SetActivity(engine::HostBridge* host);
  static engine::HostBridge& activity();

  // The audit flag. Static so that start-up code that runs before the bridge exists and the table
  // loader read the one flag.
  static bool InAudit();
  static void SetInAudit(bool inAudit);

  // Host calls that need no state of the bridge; callable before it exists.
  static int GetVersion();
  static void SDKRegister(const std::string& playerId);
  static void LevelUp(int level);
  static void GetRedPocket(float amount);
};
