#pragma once
// The host the headless player runs against: statistics calls are counted, and every advert that
// waits for an answer is answered at once, between frames, as a host app would.
#include <map>
#include <string>

#include "engine/engine.h"
#include "engine/host.h"
#include "engine/settings.h"
#include "online/bridge/sdk_manager.h"

class HeadlessHost final : public engine::HostBridge {
 public:
  void Call(const std::string& method, const std::vector<engine::HostArg>& args) override {
    (void)args;
    ++_calls[method];
    if (method == "playFullScreen") {
      engine::Engine::Post([] {
        if (auto* sdk = SDKManager::Instance()) sdk->PlayFullScreenCallBack("false");
      });
    }
  }
  int CallInt(const std::string& method) override {
    ++_calls[method];
    return engine::Settings::GetInt("host." + method, 0);
  }
  bool CallBool(const std::string& method) override {
    ++_calls[method];
    return engine::Settings::Get("host." + method) == "true";
  }
  std::string CallString(const std::string& method) override {
    ++_calls[method];
    return engine::Settings::Get("host." + method);
  }

  int Count(const std::string& method) const {
    auto it = _calls.find(method);
    return it == _calls.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, int> _calls;
};
