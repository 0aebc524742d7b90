#include "app/game_session.h"

#include <filesystem>

#include "core/media/audio_manager.h"
#include "player/data_manager.h"
#include "core/tables/res_manager.h"
#include "core/tables/table_manager.h"
#include "core/text/localization_manager.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "online/bridge/sdk_manager.h"
#include "online/wechat/wechat_util.h"
#include "player/save_backups.h"

GameSession::GameSession(std::string dataDir, engine::HostBridge* host)
    : _dataDir(std::move(dataDir)), _host(host) {
  std::error_code ec;
  std::filesystem::create_directories(_dataDir, ec);
  _store = std::make_unique<engine::SqlitePrefsStore>(_dataDir + "/prefs.db");
  _backup = std::make_unique<engine::SqlitePrefsStore>(_dataDir + "/prefs-lastgood.db");
  engine::PrefsStore::SetCurrent(_store.get());
  engine::PrefsStore::SetBackup(_backup.get());
  SaveBackups::Install(_dataDir + "/" + SaveBackups::kFolderName);
  SDKManager::SetActivity(_host);
}

GameSession::~GameSession() {
  Stop();
  SDKManager::SetActivity(nullptr);
  SaveBackups::Install({});
  engine::PrefsStore::SetBackup(nullptr);
  engine::PrefsStore::SetCurrent(nullptr);
}

bool GameSession::Start(bool withScene) {
  Stop();
  _engine = std::make_unique<engine::Engine>();
  // The services that serve the whole run live on one node outside the scenes.
  engine::Node* services = _engine->CreateNode("Services");
  services->AddComponent<ResManager>();
  services->AddComponent<SDKManager>();
  TableManager::Init();
  services->AddComponent<LocalizationManager>();
  _data = services->AddComponent<DataManager>();
  services->AddComponent<WeChatUtil>();
  _data->Init();
  if (!withScene) return true;
  _scene = engine::SceneLoader::Load("main");
  if (!_scene) {
    engine::Log::Error("the main scene could not be loaded");
    return false;
  }
  // Entering the main scene starts its music (the music switch has the last word). The start
  // flow's scene loader takes this over once the game boots through the start scene.
  if (AudioManager* audio = AudioManager::Instance()) {
    audio->PlayMain();
  } else {
    engine::Log::Warn("the main scene has no AudioManager: no music");
  }
  return true;
}

void GameSession::Stop() {
  if (!_engine) return;
  _store->Flush();
  _scene = nullptr;
  _data = nullptr;
  _engine.reset();
}
