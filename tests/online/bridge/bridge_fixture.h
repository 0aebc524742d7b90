#pragma once
// The game core of GameFixture plus what the bridge reaches: a game server that keeps what it is
// sent, the toasts the player would see, and the input mask over a button covering the screen.
#include <string>
#include <utility>
#include <vector>

#include "core/media/mask.h"
#include "engine/button.h"
#include "engine/hit_test.h"
#include "engine/json.h"
#include "engine/settings.h"
#include "online/bridge/game_server_port.h"
#include "support/game_fixture.h"
#include "support/toast_recorder.h"

struct KeptRequests final : IGameServerPort {
  void Send(const std::string& id, const std::string& jsonText) override { sent.emplace_back(id, jsonText); }
  std::vector<std::pair<std::string, std::string>> sent;
};

class BridgeFixture : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    SDKManager::SetGameServer(&server);
    // The game underneath: one button over the whole canvas, then the mask above it.
    engine::Node* game = engine_->CreateNode("Game");
    game->SetSize({720.0f, 1280.0f});
    gameButton = game->AddComponent<engine::Button>();
    gameButton->AddListener([this] { ++gameTaps; });
    mask = engine_->CreateNode("Mask");
    mask->SetSize({720.0f, 1280.0f});
    maskComponent = mask->AddComponent<Mask>();
  }

  void TearDown() override {
    SDKManager::SetGameServer(nullptr);
    SDKManager::SetInAudit(false);
    engine::Settings::Reset();
    GameFixture::TearDown();
  }

  // A tap in the middle of the screen reaches the game.
  bool GameTakesTap() {
    const int before = gameTaps;
    engine::HitTest::Tap(root, {0.0f, 0.0f});
    return gameTaps == before + 1;
  }

  // The "addadcount" bodies sent so far.
  std::vector<engine::Json> AdCountRequests() const {
    std::vector<engine::Json> out;
    for (const auto& [id, body] : server.sent)
      if (id == "addadcount") out.push_back(engine::Json::parse(body));
    return out;
  }

  // The toasts shown since the last call.
  std::vector<std::string> Toasts() { return _toasts.Take(); }

  KeptRequests server;
  engine::Button* gameButton = nullptr;
  int gameTaps = 0;
  engine::Node* mask = nullptr;
  Mask* maskComponent = nullptr;

 private:
  ToastRecorder _toasts;
};
