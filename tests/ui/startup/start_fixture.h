#pragma once
// The start scene as the game boots it, over the fake HTTP client: the run-wide services (record
// owner, texts, bridge, game-server client, real-name client and step, scene loader) on one node, the shipped start scene,
// a recording host, an in-memory store, a manual clock. A test answers each request the page sends
// and steps frames; Boot again is the next run on the same store.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "core/storage/cryption.h"
#include "core/tables/table_manager.h"
#include "core/text/localization_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/http.h"
#include "engine/json.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/prefs_store.h"
#include "engine/random.h"
#include "engine/settings.h"
#include "online/bridge/sdk_manager.h"
#include "online/network/net_messages.h"
#include "online/network/network.h"
#include "online/realname/id_authentic.h"
#include "player/data_manager.h"
#include "support/recording_host.h"
#include "support/require.h"
#include "ui/startup/id_check.h"
#include "ui/startup/scene_loader.h"
#include "ui/startup/start_page.h"

class StartFixture : public ::testing::Test {
 protected:
  static constexpr float kFrame = 1.0f / 60;
  static constexpr const char* kServer = "http://127.0.0.1:9/";

  void SetUp() override {
    engine::Settings::Reset();
    engine::Settings::Set("server.url", kServer);
    engine::PrefsStore::SetCurrent(&store);
    engine::Clock::Set(*engine::ParseDateTime("2026-05-04 10:00:00"));
    engine::Random::Seed(1);
    SDKManager::SetActivity(&host);
    host.ints["getVersion"] = 1;
    host.bools["checkUpdate"] = true;
    host.strings["getGameId"] = "start-test";
  }

  void TearDown() override {
    Shutdown();
    SDKManager::SetActivity(nullptr);
    SDKManager::SetInAudit(false);
    engine::PrefsStore::SetCurrent(nullptr);
    engine::Clock::UseSystem();
    engine::Settings::Reset();
  }

  // A run: the services and the start scene, as the game session boots them. With `withScene`
  // false only the services (to make a record the way an earlier run would have).
  void Boot(bool withScene = true) {
    Shutdown();
    SDKManager::SetInAudit(false);
    TableManager::Init();
    engine_ = std::make_unique<engine::Engine>();
    auto fake = std::make_unique<engine::FakeHttpClient>();
    http = fake.get();
    engine_->SetHttp(std::move(fake));
    engine::Node* services = engine_->CreateNode("Services");
    services->AddComponent<SDKManager>();
    services->AddComponent<LocalizationManager>();
    data = services->AddComponent<DataManager>();
    net = services->AddComponent<NetWork>();
    id = services->AddComponent<IdAuthentic>();
    step = services->AddComponent<RealNameStep>();
    loader = services->AddComponent<SceneLoader>();
    if (!withScene) return;
    engine::Node* scene = Must(loader->LoadStart());
    page = Must(scene->GetComponent<StartPage>());
  }

  void Shutdown() {
    page = nullptr;
    engine_.reset();
    http = nullptr;
  }

  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) engine_->Tick(kFrame);
  }
  // Frames until `done` holds (at most `max`); false when it never did.
  template <class Pred>
  bool FramesUntil(Pred done, int max = 600) {
    for (int i = 0; i < max; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }

  // The first transfer not answered yet whose address ends with `suffix`, or none.
  std::optional<size_t> Open(const std::string& suffix) const {
    const auto& started = http->Started();
    for (size_t i = 0; i < started.size(); ++i) {
      const std::string& url = started[i]->request().url;
      if (!started[i]->done() && url.size() >= suffix.size() &&
          url.compare(url.size() - suffix.size(), suffix.size(), suffix) == 0)
        return i;
    }
    return std::nullopt;
  }
  int CountOf(const std::string& suffix) const {
    int n = 0;
    for (const auto& t : http->Started()) {
      const std::string& url = t->request().url;
      n += url.size() >= suffix.size() && url.compare(url.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    return n;
  }
  // Waits for the request and answers it; the answer shows from the next frame.
  void Answer(const std::string& suffix, long code, const std::string& body) {
    Require(FramesUntil([&] { return Open(suffix).has_value(); }, 10), "a request to ..." + suffix);
    http->Answer(*Open(suffix), code, body);
  }
  void FailNetwork(const std::string& suffix) {
    Require(FramesUntil([&] { return Open(suffix).has_value(); }, 10), "a request to ..." + suffix);
    http->FailNetwork(*Open(suffix));
  }

  static std::string VersionText(int version, int updateType, int audit, int checkIds = 0,
                                 const std::string& updateUrl = std::string(kServer) + "tables") {
    return engine::ToJsonText(VersionJson{version, updateType, updateUrl, audit, checkIds, AES::Encrypt("secret")});
  }
  static std::string RegionText(const std::string& country) {
    return engine::ToJsonText(IPInfo{"success", country, "127.0.0.1"});
  }
  static std::string BundleText(const TableJson& bundle) { return AES::Encrypt(engine::ToJsonText(bundle)); }
  // The connect's answer, under the text key as the server writes it.
  static std::string ConnectAnswer(int adCoin = 0, int adCount = 0) {
    const ConnectResp resp{"token-1", "0123456789abcdef", adCoin, adCount, true};
    return AES::Encrypt(engine::ToJsonText(Response{kResponseSuccess, engine::ToJsonText(resp)}));
  }
  // The real-name service's answer: a person of `age` with `status`.
  static std::string IdAnswer(int age, int status = kIdStatusVerified, const std::string& pi = "pi-1") {
    CheckIDResp resp;
    resp.data.real_name = "李四";
    resp.data.id_card = "**************1234";
    resp.data.age = age;
    resp.data.status = status;
    resp.data.pi = pi;
    return engine::ToJsonText(resp);
  }
  static std::string IdRefusal(int code) {
    CheckIDResp resp;
    resp.code = code;
    return engine::ToJsonText(resp);
  }
  // The query of a player nothing is stored for, answered with a verified adult.
  void PassRealName() { Answer("api/open/queryRealName", 200, IdAnswer(30)); }

  // Answers the region check (China) and the connect.
  void RegionAndConnect() {
    Answer("json/", 200, RegionText("China"));
    Answer("connect", 200, ConnectAnswer());
  }

  engine::MemoryPrefsStore store;
  RecordingHost host;
  engine::LogCapture log;
  std::unique_ptr<engine::Engine> engine_;
  engine::FakeHttpClient* http = nullptr;
  DataManager* data = nullptr;
  NetWork* net = nullptr;
  IdAuthentic* id = nullptr;
  RealNameStep* step = nullptr;
  SceneLoader* loader = nullptr;
  StartPage* page = nullptr;
};
