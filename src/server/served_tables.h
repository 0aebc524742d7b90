#pragma once
// What the start flow is served and what a payout is placed in: the table version and its bundle,
// with the cash tables read from that same bundle, and audit mode. The server's table folder is
// the release until one is published (`dumpling-server publish-tables`); from then on the newest
// bundle in the database is, and the database's audit mode counts from the start. The state is
// read from the store at every request that serves it, so that what the operator's command or
// another server process changed counts from the next request on.
#include <functional>
#include <nlohmann/json.hpp>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/payouts.h"
#include "server/player_store.h"

// One set of tables as the server serves it.
struct TableRelease {
  int version = 0;
  std::string bundleJson;  // the TableJson, plain
  PayoutTables payouts;
};

class ServedTables {
 public:
  // Where a line of the server's own goes: its level and fields, which the server stamps with the time.
  using LogLine = std::function<void(const char* level, const nlohmann::ordered_json&)>;

  // The folder's tables, served as `version` while nothing is published. False, with the reason,
  // when the folder cannot be read or a cash table in it does not parse; `missing` names the cash
  // tables it lacks.
  bool LoadFolder(const std::string& folder, int version, std::vector<std::string>& missing, std::string& error);

  struct Now {
    std::shared_ptr<const TableRelease> tables;
    bool audit = false;
    bool storeFailed = false;  // the state could not be read: the last one known is served
  };
  // The release and the audit mode in force. A bundle published since the last call is read and
  // kept; a state or a bundle that cannot be read leaves the last release known in force, with
  // one line to `log` (a JSON object) each time.
  Now Current(PlayerStore& store, const LogLine& log);

 private:
  std::shared_ptr<const TableRelease> Published(PlayerStore& store, int version,
                                                const LogLine& log);

  std::mutex _mutex;
  std::shared_ptr<const TableRelease> _folder;
  std::shared_ptr<const TableRelease> _published;  // the newest read from the store
  ServerState _last;
  int _unusable = 0;  // a published version whose bundle does not read as one
};
