#include "app/game_session.h"

#include <filesystem>

#include "app/embedded_server.h"

#include "player/data_manager.h"
#include "core/tables/res_manager.h"
#include "core/tables/table_manager.h"
#include "core/text/localization_manager.h"
#include "engine/clock.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "online/bridge/sdk_manager.h"
#include "online/network/network.h"
#include "online/realname/id_authentic.h"
#include "ui/startup/id_check.h"
#include "ui/startup/scene_loader.h"
#include "ui/startup/start_page.h"
#include "online/wechat/wechat_util.h"
#include "player/save_backups.h"

GameSession::GameSession(std::string dataDir, engine::HostBridge* host, engine::StoreDurability durability)
    : _dataDir(std::move(dataDir)), _host(host), _durability(durability) {
  std::error_code ec;
  std::filesystem::create_directories(_dataDir, ec);
  _store = std::make_unique<engine::SqlitePrefsStore>(_dataDir + "/prefs.db", _durability);
  _backup = std::make_unique<engine::SqlitePrefsStore>(_dataDir + "/prefs-lastgood.db", _durability);
  engine::PrefsStore::SetCurrent(_store.get());
  engine::PrefsStore::SetBackup(_backup.get());
  SaveBackups::Install(_dataDir + "/" + SaveBackups::kFolderName);
  SDKManager::SetActivity(_host);
}

GameSession::~GameSession() {
  Stop();
  _server.reset();
  SDKManager::SetActivity(nullptr);
  SaveBackups::Install({});
  engine::PrefsStore::SetBackup(nullptr);
  engine::PrefsStore::SetCurrent(nullptr);
}

bool GameSession::Start(bool withScene) {
  Stop();
  // Started with the first run, not with the session: the save commands open a session for its
  // store alone and must not start a server.
  // Its store and tables are made ready on a thread of its own while the services below start.
  if (!_server) _server = EmbeddedServer::BeginFor(_dataDir, _durability);
  _engine = std::make_unique<engine::Engine>();
  // The embedded server keeps the device clock, read on its own threads: handed over per frame
  // (first of the frame's ends, as ever; a server whose start fails is gone before the first).
  if (_server) _engine->AddEndOfFrame([this] {
    if (_server) _server->SetNow(engine::Clock::Now());
  });
  // A new run knows nothing of the last one's audit decision until its start flow has made one.
  SDKManager::SetInAudit(false);
  // The services that serve the whole run live on one node outside the scenes.
  engine::Node* services = _engine->CreateNode("Services");
  services->AddComponent<ResManager>();
  services->AddComponent<SDKManager>();
  TableManager::Init();
  services->AddComponent<LocalizationManager>();
  _data = services->AddComponent<DataManager>();
  // Before the first service that reads server.url.
  if (_server && !_server->Finish()) _server.reset();
  if (_server) _server->SetNow(engine::Clock::Now());
  services->AddComponent<WeChatUtil>();
  services->AddComponent<NetWork>();
  services->AddComponent<IdAuthentic>();
  services->AddComponent<RealNameStep>();
  _loader = services->AddComponent<SceneLoader>();
  if (!withScene) {
    _data->Init();
    return true;
  }
  // The start flow loads the record (once, after the tables are settled) and then the main scene.
  if (_loader->LoadStart() == nullptr) return false;
  return true;
}

engine::Node* GameSession::Scene() const { return _loader != nullptr ? _loader->CurrentScene() : nullptr; }

bool GameSession::InMainScene() const { return _loader != nullptr && _loader->InMain(); }

StartPage* GameSession::Page() const {
  engine::Node* scene = Scene();
  return scene != nullptr && !InMainScene() ? scene->GetComponent<StartPage>() : nullptr;
}

void GameSession::AwaitAnswers() {
  if (!_engine) return;
  engine::HttpClient& http = _engine->Http();
  // Every transfer carries its own time-out, so this ends.
  while (http.ActiveCount() > 0) {
    http.Poll();
    if (http.ActiveCount() > 0) http.Wait(0.002);
  }
}

GameSession::StartOutcome GameSession::RunStartFlow(float dt) {
  if (!_engine) return StartOutcome::TimeUp;
  const double limit = engine::Settings::GetDouble("headless.startLimitSeconds", 120.0);
  const double until = _engine->Time() + limit;
  while (true) {
    if (InMainScene()) return StartOutcome::MainScene;
    if (const StartPage* page = Page(); page != nullptr && page->WaitsForPlayer()) return StartOutcome::WaitsForPlayer;
    if (Scene() == nullptr && !_loader->Loading()) return StartOutcome::TimeUp;
    if (_engine->Time() >= until) return StartOutcome::TimeUp;
    _engine->Tick(dt);
    AwaitAnswers();
  }
}

void GameSession::Stop() {
  if (!_engine) return;
  _store->Flush();
  _loader = nullptr;
  _data = nullptr;
  _engine.reset();
}
