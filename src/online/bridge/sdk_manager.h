#pragma once
// The single place where the game talks to the host application. Owns the game-wide audit flag.
#include <functional>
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
  static void UIEvent(const std::string& window, const std::string& btn);

  using FullScreenCallback = std::function<void(bool skip)>;
  // Stores the callback (replacing any pending one), then asks the host for the advert.
  void PlayFullScreenAd(FullScreenCallback callback);
  // The host's message when the full-screen advert is over; skip is true exactly for "true".
  void PlayFullScreenCallBack(const std::string& msg);
  // Interstitial advert; it has no callback.
  void PlayInteractionAd();

 private:
  FullScreenCallback _fullScreenCallback;
};
