#pragma once
// The game's own reference server, run inside the game when no outside one is set: on 127.0.0.1
// and a free port, its data in "server/" of the game's data directory, its tables the shipped
// ones. It answers everything the start flow and the game ask for: the version record, the table
// bundle, the region service and the game-server requests.
//
// Which server a run talks to: the setting server.url when it is set (nothing is embedded then),
// else the embedded one, which sets server.url to its own address while it runs and puts it back
// when it stops. The version record and the region service come from the same server unless
// host.getVersionURL or region.url name another (see StartPage).
//
// Settings of the embedded server only: server.tables (the folder its bundle is built from; empty:
// the game's shipped Config), server.faults (a fault-switch file), and the server's own
// "server.*" settings (table version, advert-coin cap ...).
//
// Its log lines go to server/server.log, never to the game's output: they carry timings, and a
// headless run must print the same bytes every time. Its clock is the game's device clock, handed
// over once per frame, so a headless replay gets the same answers on the same days.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "engine/clock.h"
#include "engine/prefs_store.h"

class GameServer;

class EmbeddedServer {
 public:
  // Its folder in the game's data directory.
  static constexpr const char* kFolderName = "server";

  ~EmbeddedServer();
  EmbeddedServer(const EmbeddedServer&) = delete;
  EmbeddedServer& operator=(const EmbeddedServer&) = delete;

  // Starts one for the game whose data lives in `gameDataDir`, unless server.url names an outside
  // server (then nothing). A server that cannot start is logged and nothing is returned: the game
  // runs on, and its start flow tells the player the server cannot be reached.
  // A throw-away data directory makes its SQLite file a throw-away one too (a database named by
  // server.db lives elsewhere and keeps its syncs).
  static std::unique_ptr<EmbeddedServer> StartFor(const std::string& gameDataDir,
                                                  engine::StoreDurability durability = engine::StoreDurability::Kept);
  // The same in two halves, so the game's own start goes on while the server opens its store and
  // reads its tables on a thread of its own: BeginFor returns at once (nothing when none is to be
  // embedded), and Finish waits for that start, logs how it went, and only then points server.url
  // at the server. Whatever reads server.url comes after Finish; a server whose start failed
  // (Finish false) is dropped.
  static std::unique_ptr<EmbeddedServer> BeginFor(const std::string& gameDataDir,
                                                  engine::StoreDurability durability = engine::StoreDurability::Kept);
  bool Finish();

  int Port() const;
  // The address the game reaches it at, ending in "/".
  std::string BaseUrl() const;
  // The game's clock, once per frame (the server reads it from its own threads).
  void SetNow(engine::DateTime now) { _now.store(now.Ticks()); }

 private:
  EmbeddedServer() = default;

  std::unique_ptr<GameServer> _server;
  std::thread _starting;  // runs GameServer::Start until Finish
  bool _startedOk = false;
  std::string _startError;
  bool _finished = false;
  std::atomic<int64_t> _now{0};
  // server.url as it was before the server pointed it at itself.
  std::string _savedUrl;
};
