#pragma once
// The operators' console: a second listener of dumpling-server, never the game's, for the people
// who run it. Static pages (assets/server/console/) over a small JSON API under /api/: what was paid,
// to whom, against how many adverts; the players; and the two switches an operator flips while the
// game runs (audit mode, a new table bundle), which do what the `audit` and `publish-tables`
// commands do and are written to the console's audit log.
//
// Every API call carries the operator token (setting server.admin_token) as
// "Authorization: Bearer TOKEN"; the pages hold no data and load without it. A wrong or missing
// token is answered 401, and an address that sent too many wrong ones within the window is
// answered 429 until the window ends, right token or not. The token is compared in constant time
// and never written anywhere: the log and the audit log name it by its id (ConsoleTokenId).
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "engine/clock.h"
#include "server/guarded_listener.h"
#include "server/player_store.h"
#include "server/served_tables.h"

// The console's settings ("server.admin_*").
struct ConsoleSettings {
  std::string listen;  // "HOST:PORT"; empty: no console
  std::string token;   // the operator token; shorter than kMinTokenLength: no console
  int wrongTokens = 10;              // wrong tokens one address may send within the window
  int wrongTokenWindowSeconds = 60;  // the window

  static constexpr size_t kMinTokenLength = 32;
  static ConsoleSettings FromSettings();
};

// What the console is started with by the game server it belongs to.
struct ConsoleOptions {
  ConsoleSettings settings;
  std::string pagesDir;   // the static pages
  std::string tablesDir;  // the folder offered for publishing (the server's own table folder)
  int tableVersionAbove = 1;  // a published bundle is numbered above this (server.table_version)
  ListenerLimits limits;      // the game listener's
  std::function<engine::DateTime()> now;
  std::function<void(const char* level, const nlohmann::ordered_json&)> log;
  std::function<ServedTables::Now()> current;  // the table version and audit mode in force
};

class OperatorConsole {
 public:
  OperatorConsole(ConsoleOptions options, PlayerStore& store);
  ~OperatorConsole();
  OperatorConsole(const OperatorConsole&) = delete;
  OperatorConsole& operator=(const OperatorConsole&) = delete;

  // Reads the pages and starts listening on a thread of its own. False, with the reason, when the
  // settings do not allow a console, the pages are not there or the address cannot be had.
  bool Start(std::string& error);
  void Stop();
  int Port() const { return _port; }

 private:
  struct Api;
  ConsoleOptions _options;
  PlayerStore& _store;
  GuardedHttpServer _http;
  std::unique_ptr<Api> _api;
  std::thread _thread;
  int _port = 0;
};

// The id a token goes by in the logs: the first 12 hex digits of its SHA-256.
std::string ConsoleTokenId(const std::string& token);
// Whether `given` is `expected`, in a time that tells nothing of where they differ or how long
// either is.
bool ConsoleTokensMatch(const std::string& given, const std::string& expected);
// The player's GUID as the game sends it (32 lower-case hex digits), from one written with
// capitals, hyphens or braces; the text as it is otherwise.
std::string GuidForm(const std::string& text);
// One CSV field: quoted when it holds a comma, a quote or a line break, and kept from being read
// as a formula by a spreadsheet (a leading =, +, -, @, tab or carriage return gets a ').
std::string CsvField(const std::string& text);
// The machine zone's offset at `moment` of the server's clock, "UTC+08:00", and its name if known.
std::string ZoneText(engine::DateTime moment);
