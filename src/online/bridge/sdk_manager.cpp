#include "online/bridge/sdk_manager.h"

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
