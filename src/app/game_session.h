#pragma once
// One run of the game: the preference store in the data directory, the host, the game server
// (the embedded one unless server.url names another), the engine with the run-wide services, the
// tables, the player record and the main scene. Every way of running the game (the window,
// headless, a screenshot) boots through here, so there is one start-up.
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/host.h"
#include "engine/node.h"
#include "engine/prefs_store.h"

class DataManager;
class EmbeddedServer;
class SceneLoader;
class StartPage;

class GameSession {
 public:
  // The store, the host and the embedded server outlive restarts; the engine and everything in it
  // do not. The constructor opens the store and names the backups' folder, nothing else (the save
  // commands work on a session never started); the embedded server starts with the first Start.
  // Throwaway: the data directory is the run's own and is removed when it ends (the headless
  // player's, the simulator's), so its stores, the embedded server's among them, sync nothing.
  GameSession(std::string dataDir, engine::HostBridge* host,
              engine::StoreDurability durability = engine::StoreDurability::Kept);
  ~GameSession();
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  // Boots: the run-wide services and tables, then the start scene when `withScene` (whose flow
  // loads the player record and then the main scene), else the player record at once.
  bool Start(bool withScene);
  // Ends the run as a player closing the app: the engine and its scene go away, the store stays.
  void Stop();

  engine::Engine* GetEngine() { return _engine.get(); }
  // The scene in place: "start", then "main".
  engine::Node* Scene() const;
  bool InMainScene() const;
  // The start scene's page while it is up, else null.
  StartPage* Page() const;
  // The record owner; its record is there once the start flow has loaded it (PlayerData()).
  DataManager* Data() { return _data; }

  // Waits, in real time, until no HTTP transfer of the engine is in flight, so that what was sent
  // in a frame is answered by the next one however fast the server is. The headless player does
  // this after every frame: that is what keeps a run with a server the same run every time.
  void AwaitAnswers();

  enum class StartOutcome { MainScene, WaitsForPlayer, TimeUp };
  // Steps frames of `dt` (each followed by AwaitAnswers) until the main scene is in, or the start
  // scene waits for the player (a tip is up), or the setting "headless.startLimitSeconds" of game
  // time (120) has passed.
  StartOutcome RunStartFlow(float dt);
  engine::PrefsStore& Store() { return *_store; }
  const std::string& DataDir() const { return _dataDir; }
  // The game server inside the game; null when server.url names an outside one (or it failed).
  EmbeddedServer* Server() { return _server.get(); }

 private:
  std::string _dataDir;
  engine::HostBridge* _host;
  engine::StoreDurability _durability;
  std::unique_ptr<engine::SqlitePrefsStore> _store;
  // The last good copy of the record, in its own file beside the store.
  std::unique_ptr<engine::SqlitePrefsStore> _backup;
  std::unique_ptr<EmbeddedServer> _server;
  std::unique_ptr<engine::Engine> _engine;
  SceneLoader* _loader = nullptr;
  DataManager* _data = nullptr;
};
