#include "engine/prefs_store.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>

#include "engine/clock.h"
#include "engine/log.h"

namespace engine {
namespace {

PrefsStore* g_current = nullptr;

MemoryPrefsStore& Fallback() {
  static MemoryPrefsStore store;
  return store;
}

void Bind(sqlite3_stmt* st, int index, std::string_view text) {
  sqlite3_bind_text(st, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

}  // namespace

PrefsStore& PrefsStore::Current() { return g_current ? *g_current : Fallback(); }
void PrefsStore::SetCurrent(PrefsStore* store) { g_current = store; }

// ---- memory ----

int MemoryPrefsStore::GetInt(std::string_view key, int defaultValue) {
  auto it = _values.find(key);
  if (it == _values.end()) return defaultValue;
  const int* v = std::get_if<int>(&it->second);
  return v ? *v : defaultValue;
}

void MemoryPrefsStore::SetInt(std::string_view key, int value) { _values[std::string(key)] = value; }

std::string MemoryPrefsStore::GetString(std::string_view key, std::string_view defaultValue) {
  auto it = _values.find(key);
  if (it == _values.end()) return std::string(defaultValue);
  const std::string* v = std::get_if<std::string>(&it->second);
  return v ? *v : std::string(defaultValue);
}

void MemoryPrefsStore::SetString(std::string_view key, std::string_view value) {
  _values[std::string(key)] = std::string(value);
}

bool MemoryPrefsStore::HasKey(std::string_view key) { return _values.find(key) != _values.end(); }

void MemoryPrefsStore::DeleteKey(std::string_view key) {
  auto it = _values.find(key);
  if (it != _values.end()) _values.erase(it);
}

// ---- SQLite ----

SqlitePrefsStore::SqlitePrefsStore(const std::string& path) {
  if (Open(path)) return;
  Close();
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    // Keep the unreadable file for inspection rather than overwrite the only copy.
    const std::string aside = path + ".unreadable-" + std::to_string(Clock::Now().Ticks());
    std::filesystem::rename(path, aside, ec);
    std::filesystem::remove(path + "-wal", ec);
    std::filesystem::remove(path + "-shm", ec);
    Log::Error("preference store " + path + " is not readable; moved aside to " + aside);
    if (Open(path)) return;
    Close();
  }
  Log::Error("preference store " + path + " cannot be opened; progress is kept in memory only");
}

SqlitePrefsStore::~SqlitePrefsStore() {
  if (_db) {
    Flush();
    Exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  Close();
}

bool SqlitePrefsStore::Open(const std::string& path) {
  std::error_code ec;
  const auto parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  if (sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK)
    return false;
  sqlite3_busy_timeout(_db, 2000);
  if (!Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=NORMAL") ||
      !Exec("PRAGMA wal_autocheckpoint=0") ||
      !Exec("CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID"))
    return false;
  const char* get = "SELECT value FROM prefs WHERE key = ?1";
  const char* put = "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
                    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
  const char* del = "DELETE FROM prefs WHERE key = ?1";
  return sqlite3_prepare_v3(_db, get, -1, SQLITE_PREPARE_PERSISTENT, &_get, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v3(_db, put, -1, SQLITE_PREPARE_PERSISTENT, &_put, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v3(_db, del, -1, SQLITE_PREPARE_PERSISTENT, &_del, nullptr) == SQLITE_OK;
}

void SqlitePrefsStore::Close() {
  sqlite3_finalize(_get);
  sqlite3_finalize(_put);
  sqlite3_finalize(_del);
  _get = _put = _del = nullptr;
  if (_db) sqlite3_close(_db);
  _db = nullptr;
  _inTransaction = false;
}

bool SqlitePrefsStore::Exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    Log::Error(std::string("preference store: ") + sql + ": " + (err ? err : "?"));
    sqlite3_free(err);
    return false;
  }
  return true;
}

void SqlitePrefsStore::BeginIfNeeded() {
  if (!_inTransaction && Exec("BEGIN")) _inTransaction = true;
}

int SqlitePrefsStore::GetInt(std::string_view key, int defaultValue) {
  if (!_db) return _fallback.GetInt(key, defaultValue);
  Bind(_get, 1, key);
  int result = defaultValue;
  if (sqlite3_step(_get) == SQLITE_ROW && sqlite3_column_type(_get, 0) == SQLITE_INTEGER)
    result = sqlite3_column_int(_get, 0);
  sqlite3_reset(_get);
  return result;
}

std::string SqlitePrefsStore::GetString(std::string_view key, std::string_view defaultValue) {
  if (!_db) return _fallback.GetString(key, defaultValue);
  Bind(_get, 1, key);
  std::string result(defaultValue);
  if (sqlite3_step(_get) == SQLITE_ROW && sqlite3_column_type(_get, 0) == SQLITE_TEXT) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(_get, 0));
    result.assign(text, static_cast<size_t>(sqlite3_column_bytes(_get, 0)));
  }
  sqlite3_reset(_get);
  return result;
}

bool SqlitePrefsStore::HasKey(std::string_view key) {
  if (!_db) return _fallback.HasKey(key);
  Bind(_get, 1, key);
  const bool found = sqlite3_step(_get) == SQLITE_ROW;
  sqlite3_reset(_get);
  return found;
}

void SqlitePrefsStore::SetInt(std::string_view key, int value) {
  if (!_db) return _fallback.SetInt(key, value);
  BeginIfNeeded();
  Bind(_put, 1, key);
  sqlite3_bind_int(_put, 2, value);
  if (sqlite3_step(_put) != SQLITE_DONE)
    Log::Error(std::string("preference store: cannot write ") + std::string(key) + ": " + sqlite3_errmsg(_db));
  sqlite3_reset(_put);
}

void SqlitePrefsStore::SetString(std::string_view key, std::string_view value) {
  if (!_db) return _fallback.SetString(key, value);
  BeginIfNeeded();
  Bind(_put, 1, key);
  sqlite3_bind_text(_put, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  if (sqlite3_step(_put) != SQLITE_DONE)
    Log::Error(std::string("preference store: cannot write ") + std::string(key) + ": " + sqlite3_errmsg(_db));
  sqlite3_reset(_put);
}

void SqlitePrefsStore::DeleteKey(std::string_view key) {
  if (!_db) return _fallback.DeleteKey(key);
  BeginIfNeeded();
  Bind(_del, 1, key);
  sqlite3_step(_del);
  sqlite3_reset(_del);
}

void SqlitePrefsStore::Flush() {
  if (!_db || !_inTransaction) return;
  if (Exec("COMMIT")) ++_commitsSinceCheckpoint;
  _inTransaction = false;
}

void SqlitePrefsStore::Idle() {
  if (_db && !_inTransaction && _commitsSinceCheckpoint >= _checkpointEvery) Checkpoint();
}

void SqlitePrefsStore::Checkpoint() {
  if (!_db || _inTransaction) return;
  Exec("PRAGMA wal_checkpoint(PASSIVE)");
  _commitsSinceCheckpoint = 0;
}

}  // namespace engine
