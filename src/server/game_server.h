#pragma once
// dumpling-server: the other side of every request the game sends. The game-server requests
// ("connect", "checkaudit", "addadcount", "syncadcount", "bindwechat", "withdraw" with its payout
// ledger), the version record, the table bundle, the package page, the region service and the
// real-name service (".../api/open/<request>", server/realname_service.h), on one HTTP listener.
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/clock.h"
#include "server/console.h"
#include "server/faults.h"
#include "server/player_store.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}
class PlayerStore;

struct ServerOptions {
  std::string host;  // from the setting "server.listen" (or --listen)
  int port = 0;  // 0: any free port (see GameServer::Port)
  std::string dataDir;
  std::string db;          // empty: SQLite in dataDir; "sqlite:PATH" or "postgresql://..." (never logged)
  bool dataDirThrowaway = false;  // dataDir is removed when the run ends (StoreOptions::dataDirThrowaway)
  std::string tablesDir;   // the folder the table bundle is built from
  std::string schemaDir;   // the migration scripts
  std::string faultsFile;  // optional
  // GET and POST /admin/faults (the fault switches, for tests), answered to this machine only;
  // otherwise there is no such address.
  bool adminFaults = false;
  // Keys and values from the settings; never logged.
  std::string textKey;
  std::string appSecret;
  std::string idauthHmacKey;  // keys the digests the real-name service keeps of identity numbers
  std::string publicUrl;  // base of the addresses the version record hands out; empty: the request's Host
  int tableVersion = 1;  // the version of the table folder's bundle, served while none is published
  int adCoinDailyCap = 50;
  int advertsPerMinute = 12;       // videos a player may have counted in a minute; 0: any number
  int openIdDailyPayouts = 10;     // payouts one WeChat account may take a day; 0: any number
  double openIdDailyYuan = 50;     // yuan one WeChat account may take a day; 0: any amount
  int busyTimeoutMs = 5000;
  // How far the real-name service's `time` may stray beyond the zone's offset.
  int idTimeSlackSeconds = 300;
  int dbPoolSize = 16;               // PostgreSQL connections of this process
  // Request threads: the requests handled at once (a connection holds none while it waits or
  // sends). 0: the library's own (one per core).
  int threads = 0;
  int eventThreads = 1;  // the threads that hold the connections and read and write them
  int listenBacklog = 0;  // connections waiting to be accepted; 0: the library's own (5)
  int keepAliveRequests = 0;  // requests on one connection before the server closes it; 0: no limit
  // What one client may hold of the listener (server/guarded_listener.h): bytes of one request,
  // the time it may take to send it and to take its answer, the connections open per address.
  int maxBodyBytes = 65536;
  int maxHeaderBytes = 16384;
  int readTimeoutMs = 5000;
  int writeTimeoutMs = 5000;
  int requestDeadlineMs = 10000;
  int keepAliveTimeoutMs = 5000;
  int maxConnectionsPerAddress = 32;  // 0: no cap
  int dbConnectTimeoutSeconds = 10;
  // Take the X-Request-Id a balancer in front sends (when it is in form) instead of making one.
  bool takeRequestId = false;
  // The operators' console, on a listener of its own (server/console.h).
  ConsoleSettings console;
  // The server's clock (the day of the advert cap), where its log lines go, and where its tokens
  // and keys come from (default: the engine's GUIDs). A server inside the game gives its own
  // source, so that it neither draws from the game's seeded generator nor races it.
  std::function<engine::DateTime()> now;
  std::function<void(const std::string&)> logSink;
  std::function<std::string()> newGuid;

  // Defaults from the loaded settings ("text_key", "server.*") and the shipped folders. The host
  // comes from "server.listen"; the port stays 0 (any free port) until SetListen names one.
  static ServerOptions FromSettings();
  // Host and port from "HOST:PORT"; false (nothing changed) when it is out of form.
  bool SetListen(const std::string& text);
  // What the store is opened with: the database's time-outs and pool, and the log.
  StoreOptions StoreSettings() const;
};

class GameServer {
 public:
  explicit GameServer(ServerOptions options);
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Opens the store, builds the bundle, reads the fault file and starts listening on a thread of
  // its own. False, with the reason, when any of it fails (nothing is left running then).
  bool Start(std::string& error);
  // Blocks until Stop (from another thread or a signal handler's flag).
  void Wait();
  void Stop();
  // Takes again the table folder and the settings that may change while the server runs
  // ("server.table_version", "server.adcoin_daily_cap", "server.public_url"), from the data
  // directory's settings.json; one log line says what changed and what waits for a restart. False,
  // with everything left as it was, when the settings or the tables do not read. Not while Start
  // or Stop runs.
  bool Reload();
  int Port() const { return _port; }
  // The console's port; 0 when it is not running.
  int ConsolePort() const;
  // Answers one game-server request on the calling thread as the listener would, with no socket in
  // between (the fuzz targets); only between a successful Start and Stop.
  void HandleGameRequest(const httplib::Request& request, httplib::Response& response);
  // The real-name service's handler, as the listener calls it for ".../api/open/<request>".
  void HandleRealNameRequest(const httplib::Request& request, httplib::Response& response);
  FaultSwitchboard& Faults() { return _faults; }

  struct Impl;

 private:
  ServerOptions _options;
  FaultSwitchboard _faults;
  std::unique_ptr<Impl> _impl;
  std::thread _thread;
  int _port = 0;
};
