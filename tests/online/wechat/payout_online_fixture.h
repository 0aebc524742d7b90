#pragma once
// Payouts end to end over real HTTP on 127.0.0.1: the main scene, WeChatUtil and the game's client
// against our own server in-process, frames following the wall clock. Each test runs its own
// server on a free port with its own data folder.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "ui/main_page_fixture.h"
#include "online/network/network.h"
#include "online/wechat/wechat_util.h"
#include "server/game_server.h"
#include "server/player_store.h"
#include "support/toast_recorder.h"
#include "support/temp_dir.h"

class PayoutOnlineFixture : public MainPageFixture {
 protected:
  void SetUp() override {
    MainPageFixture::SetUp();
    dir.Clear();  // a new player (Fresh) meets a new server store too
    ServerOptions options = ServerOptions::FromSettings();
    options.host = "127.0.0.1";
    options.port = 0;
    options.dataDir = dir.string();
    // The players here watch a video every few frames; the minute's cap has its own cases in
    // tests/server.
    options.advertsPerMinute = 0;
    options.logSink = [this](const std::string& line) {
      const auto j = nlohmann::json::parse(line, nullptr, false);
      if (j.is_discarded() || !j.contains("endpoint")) return;
      std::lock_guard lock(logMutex);
      outcomes[j["endpoint"].get<std::string>()].push_back(j.value("outcome", ""));
    };
    outcomes.clear();
    server = std::make_unique<GameServer>(options);
    std::string error;
    ASSERT_TRUE(server->Start(error)) << error;
    net = services->AddComponent<NetWork>();
    net->Url = "http://127.0.0.1:" + std::to_string(server->Port()) + "/";
    net->Timeout = 1;
    wechat = services->AddComponent<WeChatUtil>();
    toasts = std::make_unique<ToastRecorder>();
  }

  void TearDown() override {
    toasts.reset();
    MainPageFixture::TearDown();  // the client first: its kept-alive connections close
    server.reset();
  }

  // Frames until `done`, each as long in game time as it took in wall time; bounded.
  bool Until(const std::function<bool()>& done, double wallSeconds = 10.0) {
    using clock = std::chrono::steady_clock;
    const auto until = clock::now() + std::chrono::duration<double>(wallSeconds);
    auto last = clock::now();
    while (!done()) {
      if (clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const auto now = clock::now();
      engine_->Tick(std::chrono::duration<float>(now - last).count());
      last = now;
    }
    return true;
  }
  void For(double wallSeconds) { Until([] { return false; }, wallSeconds); }

  // The scene, a connected player with `coins` advert coins on the server, bound unless told not.
  void Begin(const std::string& playerId, int coins, bool bound, const std::function<void(PlayerData&)>& arrange) {
    Start([&](PlayerData& p) {
      p.GUID = playerId;
      if (arrange) arrange(p);
    });
    bool connected = false, heard = false;
    net->Connect(playerId, [&](bool ok) {
      heard = true;
      connected = ok;
    });
    ASSERT_TRUE(Until([&] { return heard; }));
    ASSERT_TRUE(connected);
    for (int i = 0; i < coins; ++i) {
      bool done = false;
      AddAdCountReq req;
      req.adType = static_cast<int>(SyncAdType::Normal);
      net->Send(
          net_id::kAddAdCount, engine::ToJsonText(req),
          [&](const std::string& msg) {
            SyncAdCountResp r;
            if (engine::ParseRecord(msg, r)) data->SyncAdCount(r.adCoin, r.adCount);
            done = true;
          },
          [&] { done = true; });
      ASSERT_TRUE(Until([&] { return done; }));
    }
    if (bound) {
      Player().OpenId = "open-" + playerId;
      Player().UserId = "user-" + playerId;
      wechat->RealBindWeChat();
      ASSERT_TRUE(Until([&] { return !wechat->Binding(); }));
      ASSERT_TRUE(Player().BindWeChat);
    }
    toasts->Take();
  }

  std::vector<LedgerEntry> Ledger(const std::string& playerId) {
    std::string error;
    auto opened = OpenPlayerStore("", dir.string(), std::string(DUMPLING_ASSETS_DIR) + "/server", StoreOptions{}, error);
    Require(opened != nullptr, error);
    auto ledger = opened->Ledger(playerId);
    Require(ledger.Ok(), "the ledger reads");
    return ledger.value;
  }
  std::vector<std::string> Outcomes(const std::string& endpoint) {
    std::lock_guard lock(logMutex);
    return outcomes[endpoint];
  }
  void SetFaults(const std::string& json) {
    FaultPlan plan;
    std::string error;
    Require(ParseFaultPlan(json, plan, error), "fault plan: " + error);
    server->Faults().Replace(plan);
  }
  // Drops the record so that the next Begin starts a new player.
  void Fresh() {
    TearDown();
    store.DeleteKey(DataManager::kPlayerKey);
    store.DeleteKey(DataManager::kPlayerBackupKey);
    SetUp();
  }

  test_support::TempDir dir{"payout"};
  std::unique_ptr<GameServer> server;
  NetWork* net = nullptr;
  WeChatUtil* wechat = nullptr;
  std::unique_ptr<ToastRecorder> toasts;
  std::mutex logMutex;
  std::map<std::string, std::vector<std::string>> outcomes;
};
