#pragma once
// One run of the game: the preference store in the data directory, the host, the engine with the
// run-wide services, the tables, the player record and the main scene. Every way of running the
// game (the window, headless, a screenshot) boots through here, so there is one start-up.
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/host.h"
#include "engine/node.h"
#include "engine/prefs_store.h"

class DataManager;

class GameSession {
 public:
  // The store and host outlive restarts; the engine and everything in it do not. Opens the store
  // and names the backups' folder, nothing else: the save commands work on a session never started.
  GameSession(std::string dataDir, engine::HostBridge* host);
  ~GameSession();
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  // Boots: tables, texts, the player record, and the main scene when `withScene`.
  bool Start(bool withScene);
  // Ends the run as a player closing the app: the engine and its scene go away, the store stays.
  void Stop();

  engine::Engine* GetEngine() { return _engine.get(); }
  engine::Node* Scene() { return _scene; }
  DataManager* Data() { return _data; }
  engine::PrefsStore& Store() { return *_store; }
  const std::string& DataDir() const { return _dataDir; }

 private:
  std::string _dataDir;
  engine::HostBridge* _host;
  std::unique_ptr<engine::SqlitePrefsStore> _store;
  // The last good copy of the record, in its own file beside the store.
  std::unique_ptr<engine::SqlitePrefsStore> _backup;
  std::unique_ptr<engine::Engine> _engine;
  engine::Node* _scene = nullptr;
  DataManager* _data = nullptr;
};
