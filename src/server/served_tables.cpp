#include "server/served_tables.h"

#include <nlohmann/json.hpp>

#include "engine/json.h"
#include "server/table_bundle.h"

namespace {

void Say(const ServedTables::LogLine& log, const char* level, const char* event, int version, const std::string& why) {
  if (!log) return;
  nlohmann::ordered_json line;
  line["event"] = event;
  if (version > 0) line["table_version"] = version;
  if (!why.empty()) line["message"] = why;
  log(level, line);
}

}  // namespace

bool ServedTables::LoadFolder(const std::string& folder, int version, std::vector<std::string>& missing,
                              std::string& error) {
  auto release = std::make_shared<TableRelease>();
  release->version = version;
  TableJson bundle;
  if (!BuildTableBundle(folder, bundle, error)) return false;
  release->bundleJson = engine::ToJsonText(bundle);
  // The payouts are placed from the bundle the game is sent, so the two never disagree.
  if (!release->payouts.Load(bundle, missing, error)) return false;
  std::lock_guard lock(_mutex);
  _folder = std::move(release);
  return true;
}

ServedTables::Now ServedTables::Current(PlayerStore& store, const LogLine& log) {
  const StoreResult<ServerState> state = store.ReadServerState();
  std::lock_guard lock(_mutex);
  Now now;
  if (state.Ok()) {
    _last = state.value;
  } else {
    now.storeFailed = true;
    Say(log, "warn", "server_state_unread", 0, "the server's state cannot be read; the last one known is served");
  }
  now.audit = _last.audit;
  now.tables = _last.tableVersion > 0 ? Published(store, _last.tableVersion, log) : _folder;
  if (!now.tables) now.tables = _folder;
  return now;
}

// Under the lock: one request reads a new bundle, the others wait for it and take it.
std::shared_ptr<const TableRelease> ServedTables::Published(PlayerStore& store, int version,
                                                            const LogLine& log) {
  if (_published && _published->version == version) return _published;
  if (version == _unusable) return _published ? _published : _folder;
  const StoreResult<std::string> text = store.TableBundle(version);
  auto release = std::make_shared<TableRelease>();
  release->version = version;
  TableJson bundle;
  std::vector<std::string> missing;
  std::string error;
  if (!text.Ok()) {
    error = "the bundle cannot be read";
  } else if (!engine::ParseRecord(text.value, bundle)) {
    error = "the bundle in the database is not a table bundle";
  } else if (release->payouts.Load(bundle, missing, error)) {
    release->bundleJson = text.value;
    _published = std::move(release);
    Say(log, "info", "tables_published", version, "");
    return _published;
  }
  // Whatever was served before goes on being served. A bundle that could not be read is tried
  // again at the next request; one that is there but unusable stays so, and is told once.
  if (text.Ok()) _unusable = version;
  Say(log, "warn", "tables_unread", version, error);
  return _published ? _published : _folder;
}
