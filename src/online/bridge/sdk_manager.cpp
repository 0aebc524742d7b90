#include "online/bridge/sdk_manager.h"

#include "engine/log.h"

namespace {
engine::NullHost g_nullHost;
engine::HostBridge* g_activity = nullptr;
bool g_inAudit = false;
}  // namespace

void SDKManager::SetActivity(engine::HostBridge* host) { g_activity = host; }
engine::HostBridge& SDKManager::activity() { return g_activity ? *g_activity : g_nullHost; }

bool SDKManager::InAudit() { return g_inAudit; }
void SDKManager::SetInAudit(bool inAudit) { g_inAudit = inAudit; }

int SDKManager::GetVersion() { return activity().CallInt("getVersion"); }
void SDKManager::SDKRegister(const std::string& playerId) { activity().Call("SDKRegister", {playerId}); }
void SDKManager::LevelUp(int level) { activity().Call("levelUp", {level}); }
void SDKManager::GetRedPocket(float amount) { activity().Call("getRedPocket", {amount}); }
void SDKManager::UIEvent(const std::string& window, const std::string& btn) {
  activity().Call("uiEvent", {window, btn});
}

void SDKManager::PlayFullScreenAd(FullScreenCallback callback) {
  _fullScreenCallback = std::move(callback);
  activity().Call("playFullScreen", {});
}

void SDKManager::PlayFullScreenCallBack(const std::string& msg) {
  engine::Log::Info("full screen callback");
  if (!_fullScreenCallback) return;
  // Cleared before the call: the callback may well ask for the next advert.
  FullScreenCallback callback = std::move(_fullScreenCallback);
  _fullScreenCallback = nullptr;
  callback(msg == "true");
}

void SDKManager::PlayInteractionAd() { activity().Call("showInteractionAd", {}); }
