#include "engine/prefs_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/clock.h"
#include "engine/log.h"
#include "engine/settings.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

PrefsStore* g_current = nullptr;
PrefsStore* g_backup = nullptr;

MemoryPrefsStore& Fallback() {
  static MemoryPrefsStore store;
  return store;
}

void Bind(sqlite3_stmt* st, int index, std::string_view text) {
  sqlite3_bind_text(st, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

bool IsDamage(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

constexpr const char* kDiskFull = "the disk is full";

// Why the system refused to write, in words a player can act on; empty when it is not one of those.
// SQLite itself says only "disk I/O error" when the disk is full at start (its shared-memory file
// cannot grow).
std::string WriteProblem(sqlite3* db) {
  switch (db ? sqlite3_system_errno(db) : 0) {
    case ENOSPC:
    case EDQUOT: return kDiskFull;
    case EROFS: return "the disk is mounted read-only";
    case EACCES:
    case EPERM: return "no permission to write there";
    default: return {};
  }
}

using Row = std::pair<std::string, std::variant<int, std::string>>;

// Reads int and text rows in key order (or backwards) until the end or the first error; returns
// the step's last code. Other kinds are left behind (the game stores none).
int ReadRows(sqlite3* db, bool backwards, std::map<std::string, std::variant<int, std::string>>& rows) {
  sqlite3_stmt* all = nullptr;
  const char* sql = backwards ? "SELECT key, value FROM prefs ORDER BY key DESC" : "SELECT key, value FROM prefs";
  int rc = sqlite3_prepare_v2(db, sql, -1, &all, nullptr);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
    const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(all, 0));
    if (!key) continue;
    const int type = sqlite3_column_type(all, 1);
    if (type == SQLITE_INTEGER) {
      rows.emplace(key, sqlite3_column_int(all, 1));
    } else if (type == SQLITE_TEXT) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(all, 1));
      rows.emplace(key, std::string(text, static_cast<size_t>(sqlite3_column_bytes(all, 1))));
    }
  }
  sqlite3_finalize(all);
  return rc;
}

// Every row of a healthy file; false (with what was read) when the file cannot be read through.
bool ReadAll(sqlite3* db, std::vector<Row>& out) {
  std::map<std::string, std::variant<int, std::string>> rows;
  const bool complete = ReadRows(db, false, rows) == SQLITE_DONE;
  out.assign(rows.begin(), rows.end());
  return complete;
}

// What a damaged file still gives: a scan from each end stops at the first bad page, so together
// they reach everything but the rows on it. A file cut short is read as far as it goes.
bool Salvage(const std::string& path, std::vector<Row>& out) {
  sqlite3* db = nullptr;
  bool complete = false;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    // Lets SQLite read a file shorter than its header says instead of refusing it whole.
    sqlite3_exec(db, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
    std::map<std::string, std::variant<int, std::string>> rows;
    complete = ReadRows(db, false, rows) == SQLITE_DONE;
    if (!complete) ReadRows(db, true, rows);
    out.assign(rows.begin(), rows.end());
  }
  sqlite3_close(db);
  return complete;
}

void Put(PrefsStore& store, const Row& row) {
  if (const int* n = std::get_if<int>(&row.second)) store.SetInt(row.first, *n);
  else store.SetString(row.first, std::get<std::string>(row.second));
}

// A file name as the path of an SQLite URI.
std::string UriPath(const std::string& path) {
  std::string out;
  for (const char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// The checkpoints of one file, on a thread and a connection of their own, so that no frame ever
// waits for one. Requests that come while one runs are folded into the next. The thread starts
// with the first request: a store whose log never grows (the recovery copy) never has one.
class WalCheckpointer {
 public:
  WalCheckpointer(std::string path, StoreDurability durability) : _path(std::move(path)), _durability(durability) {}
  ~WalCheckpointer() { Stop(); }
  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;

  void Request() {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_stop) return;
    _requested = true;
    if (_thread.joinable()) {
      _wake.notify_one();
      return;
    }
    try {
      _thread = std::thread([this] { Run(); });
    } catch (const std::system_error& e) {
      // Without the thread the log only grows until the store closes and checkpoints it then.
      _stop = true;
      _requested = false;
      Log::Error(std::string("preference store: checkpoints cannot run in the background (") + e.what() +
                 "); the log is copied back when the game closes");
    }
  }

  void WaitIdle() {
    std::unique_lock<std::mutex> lock(_mutex);
    _idle.wait(lock, [this] { return !_thread.joinable() || (!_requested && !_busy); });
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _stop = true;
    }
    _wake.notify_all();
    if (_thread.joinable()) _thread.join();
  }

  // The first failure since the last successful checkpoint, once; SQLITE_OK otherwise.
  int TakeFailure() {
    if (!_failurePending.load(std::memory_order_acquire)) return SQLITE_OK;
    std::lock_guard<std::mutex> lock(_mutex);
    _failurePending.store(false, std::memory_order_relaxed);
    return _failure;
  }

  uint64_t Done() const { return _done.load(std::memory_order_relaxed); }

 private:
  void Run() {
    sqlite3* db = nullptr;
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
      _wake.wait(lock, [this] { return _requested || _stop; });
      if (_stop) break;
      _requested = false;
      _busy = true;
      lock.unlock();
      int rc = db ? SQLITE_OK : Connect(db);
      if (rc == SQLITE_OK) rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      if (rc != SQLITE_OK && db) {
        rc = sqlite3_extended_errcode(db);
        sqlite3_close(db);  // a fresh connection for the next request
        db = nullptr;
      }
      lock.lock();
      _busy = false;
      const int primary = rc & 0xff;
      if (rc == SQLITE_OK) {
        _done.fetch_add(1, std::memory_order_relaxed);
        _failing = false;
      } else if (primary != SQLITE_BUSY && primary != SQLITE_LOCKED && !_failing) {
        // Busy only means someone else holds the log for a moment: the next commit asks again.
        _failing = true;
        _failure = rc;
        _failurePending.store(true, std::memory_order_release);
      }
      _idle.notify_all();
    }
    lock.unlock();
    sqlite3_close(db);
    std::lock_guard<std::mutex> done(_mutex);
    _idle.notify_all();
  }

  int Connect(sqlite3*& db) {
    // Never creates the file: one that is gone was set aside, and the store makes the new one.
    int rc = sqlite3_open_v2(_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
      // The game's connection closes last and does the final checkpoint; this one must never
      // checkpoint into a file that is being set aside.
      sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
      // A checkpoint syncs as the connection running it says, not as the store's does.
      if (_durability == StoreDurability::Throwaway)
        rc = sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
      // A first read opens the log, which a checkpoint on an unused connection may not do itself.
      if (rc == SQLITE_OK) rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
      rc = db ? sqlite3_extended_errcode(db) : rc;
      sqlite3_close(db);
      db = nullptr;
    }
    return rc;
  }

  std::string _path;
  StoreDurability _durability;
  std::thread _thread;
  std::mutex _mutex;
  std::condition_variable _wake;
  std::condition_variable _idle;
  bool _requested = false;
  bool _busy = false;
  bool _stop = false;
  bool _failing = false;  // failed since the last success; reported once
  int _failure = SQLITE_OK;
  std::atomic<bool> _failurePending{false};
  std::atomic<uint64_t> _done{0};
};

PrefsStore& PrefsStore::Current() { return g_current ? *g_current : Fallback(); }
void PrefsStore::SetCurrent(PrefsStore* store) { g_current = store; }
PrefsStore& PrefsStore::Backup() { return g_backup ? *g_backup : Current(); }
void PrefsStore::SetBackup(PrefsStore* store) { g_backup = store; }

std::string PrefsStore::GetString(std::string_view key, std::string_view defaultValue) {
  PrefsText found = LookupString(key);
  return found.Found() ? std::move(found.value) : std::string(defaultValue);
}

// ---- memory ----

int MemoryPrefsStore::GetInt(std::string_view key, int defaultValue) {
  auto it = _values.find(key);
  if (it == _values.end()) return defaultValue;
  const int* v = std::get_if<int>(&it->second);
  return v ? *v : defaultValue;
}

void MemoryPrefsStore::SetInt(std::string_view key, int value) { _values[std::string(key)] = value; }

PrefsText MemoryPrefsStore::LookupString(std::string_view key) {
  auto it = _values.find(key);
  if (it == _values.end()) return {};
  if (const std::string* v = std::get_if<std::string>(&it->second)) return {PrefsStatus::Found, *v};
  return {PrefsStatus::WrongKind, std::to_string(std::get<int>(it->second))};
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

SqlitePrefsStore::SqlitePrefsStore(const std::string& path, StoreDurability durability)
    : _path(path), _durability(durability), _checkpointBytes(Settings::GetInt("store.checkpoint_bytes", 1 << 20)) {
  int rc = Open();
  if (rc == SQLITE_OK) return;
  std::string why = _db && sqlite3_errcode(_db) != SQLITE_OK ? sqlite3_errmsg(_db) : sqlite3_errstr(rc);
  const std::string cause = WriteProblem(_db);
  std::error_code ec;
  const bool exists = fs::exists(path, ec);
  if (exists && !IsDamage(rc)) {
    // Most likely a file or folder we may not write, or a full disk: play what it holds rather
    // than a new record.
    Close();
    rc = OpenReadOnly(cause);
    if (rc == SQLITE_OK) return;
    why = sqlite3_errstr(rc);
  }
  if (exists) {
    SetAside(why);
    return;
  }
  Close();
  Log::Error("preference store " + path + " cannot be opened (" + why +
             "); progress is kept in memory only");
}

SqlitePrefsStore::~SqlitePrefsStore() {
  if (_db) {
    Flush();
    _checkpointer.reset();  // waits for a checkpoint in flight
    // Closing is no frame: the whole log goes back into the file and the log is emptied. A
    // throw-away file is removed with its log; whoever opens it before that reads the log too.
    if (_durability == StoreDurability::Kept) Exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  Close();
}

int SqlitePrefsStore::Open() {
  std::error_code ec;
  const auto parent = fs::path(_path).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  int rc = sqlite3_open_v2(_path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) return rc;
  sqlite3_busy_timeout(_db, 2000);
  // SQLite quietly opens a write-protected file for reading only; we want to know.
  if (sqlite3_db_readonly(_db, "main") == 1) return SQLITE_READONLY;
  const std::string sizeLimit =
      "PRAGMA journal_size_limit=" + std::to_string(Settings::GetInt("store.journal_size_limit", 1 << 20));
  // Small pages for a new file: the record is rewritten whole at every save, and with 4 KB pages
  // its overflow chain wastes most of each page it touches (a busy day wrote 235 MB with 4 KB
  // pages, 99 MB with 1 KB). An existing file keeps the page size it was made with.
  // Throw-away: nothing synced from the first statement on, the making of the new file too (a
  // rollback journal while the file turns to WAL). A kept file turns to WAL with SQLite's full
  // syncs, as ever.
  const bool throwaway = _durability == StoreDurability::Throwaway;
  const char* sync = throwaway ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=NORMAL";
  std::vector<const char*> setup;
  if (throwaway) setup.push_back(sync);
  for (const char* sql : {"PRAGMA page_size=1024", "PRAGMA journal_mode=WAL", sync, "PRAGMA wal_autocheckpoint=0",
                          sizeLimit.c_str(),
                          "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID"})
    setup.push_back(sql);
  for (const char* sql : setup)
    if (!Exec(sql)) return sqlite3_extended_errcode(_db);
  sqlite3_stmt* pageSize = nullptr;
  rc = sqlite3_prepare_v2(_db, "PRAGMA page_size", -1, &pageSize, nullptr);
  if (rc == SQLITE_OK && sqlite3_step(pageSize) == SQLITE_ROW) _frameBytes = sqlite3_column_int64(pageSize, 0) + 24;
  sqlite3_finalize(pageSize);
  if (rc != SQLITE_OK) return rc;
  if (throwaway) sqlite3_db_config(_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  // Set after wal_autocheckpoint, which would take this hook back.
  sqlite3_wal_hook(_db, &SqlitePrefsStore::OnWalCommit, this);
  _checkpointer = std::make_unique<WalCheckpointer>(_path, _durability);
  const char* get = "SELECT value FROM prefs WHERE key = ?1";
  const char* put = "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
                    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
  const char* del = "DELETE FROM prefs WHERE key = ?1";
  for (auto [sql, st] : {std::pair{get, &_get}, std::pair{put, &_put}, std::pair{del, &_del}}) {
    rc = sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, st, nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

int SqlitePrefsStore::OpenReadOnly(const std::string& cause) {
  // Read-only WAL access needs the shared-memory file; in a folder we cannot write, "immutable"
  // reads the main file without it.
  int rc = SQLITE_CANTOPEN;
  for (const char* mode : {"?mode=ro", "?immutable=1"}) {
    const std::string uri = "file:" + UriPath(_path) + mode;
    sqlite3* db = nullptr;
    std::vector<Row> rows;
    rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc == SQLITE_OK && !ReadAll(db, rows)) rc = sqlite3_extended_errcode(db);
    sqlite3_close(db);
    if (rc != SQLITE_OK) continue;
    for (const Row& row : rows) Put(_fallback, row);
    _readOnly = true;
    Log::Error("preference store " + _path + " can only be read" + (cause.empty() ? "" : " (" + cause + ")") +
               ": the saved progress is played, but nothing from this run will be saved" +
               (cause == kDiskFull ? "; free some space and start the game again" : ""));
    return SQLITE_OK;
  }
  return rc;
}

void SqlitePrefsStore::Close() {
  // The second connection goes first, so that it is never the last one on the file.
  _checkpointer.reset();
  sqlite3_finalize(_get);
  sqlite3_finalize(_put);
  sqlite3_finalize(_del);
  _get = _put = _del = nullptr;
  if (_db) sqlite3_close(_db);
  _db = nullptr;
  _inTransaction = false;
}

void SqlitePrefsStore::SetAside(const std::string& why) {
  // Keep the damaged file as it is (no checkpoint into it) for whoever looks at it later, and
  // take what can still be read from it.
  if (_db) {
    if (!sqlite3_get_autocommit(_db)) sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_db_config(_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }
  Close();
  std::vector<Row> kept;
  const bool complete = Salvage(_path, kept);

  std::error_code ec;
  std::string aside = _path + ".unreadable-" + std::to_string(Clock::Now().Ticks());
  for (int n = 2; fs::exists(aside, ec); ++n)
    aside = _path + ".unreadable-" + std::to_string(Clock::Now().Ticks()) + "-" + std::to_string(n);
  // Writes not committed yet are newer than anything the damaged file held.
  for (const auto& entry : _unsaved)
    kept.erase(std::remove_if(kept.begin(), kept.end(), [&](const Row& r) { return r.first == entry.first; }), kept.end());
  auto keepInMemory = [&] {
    for (const Row& row : kept) Put(_fallback, row);
    for (const auto& [key, value] : _unsaved)
      if (value) Put(_fallback, {key, *value});
    _unsaved.clear();
    _replay = false;
  };
  fs::rename(_path, aside, ec);
  if (ec) {
    Log::Error("preference store " + _path + " is damaged (" + why + ") and cannot be moved aside (" +
               ec.message() + "); progress is kept in memory only");
    keepInMemory();
    return;
  }
  std::error_code ignored;
  if (fs::exists(_path + "-wal", ignored)) fs::rename(_path + "-wal", aside + "-wal", ignored);
  fs::remove(_path + "-shm", ignored);
  Log::Error("preference store " + _path + " is damaged (" + why + "); moved aside to " + aside);

  if (Open() != SQLITE_OK) {
    Close();
    Log::Error("preference store " + _path + " cannot be started again; progress is kept in memory only");
    keepInMemory();
    return;
  }
  // The new file has none of the writes the damaged one had not committed yet.
  _replay = !_unsaved.empty();
  if (kept.empty()) return;
  // The write that met the damage is still lost: its caller's Flush must say so.
  const bool callerWriteFailed = std::exchange(_writeFailed, false);
  for (const Row& row : kept) Put(*this, row);
  const bool saved = Flush();
  _writeFailed = callerWriteFailed;
  Log::Info("preference store: " + std::to_string(kept.size()) + " values kept from the damaged file" +
            (complete ? "" : " (the rest could not be read)") + (saved ? "" : ", but they could not be stored"));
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

void SqlitePrefsStore::OnError(int rc, std::string_view what) {
  const std::string line = std::string(what) + ": " + sqlite3_errstr(rc);
  if (IsDamage(rc)) {
    SetAside(line);
    return;
  }
  // A full or failing disk fails every frame's save until it recovers: said once, not per frame.
  if (std::exchange(_failing, true)) return;
  Log::Error("preference store " + _path + ": " + line +
             "; play goes on from memory and the store is tried again with the next change");
}

void SqlitePrefsStore::LostTransaction() {
  _inTransaction = false;
  _replay = true;
}

void SqlitePrefsStore::BeginIfNeeded() {
  if (_inTransaction || !Exec("BEGIN")) return;
  _inTransaction = true;
  if (!std::exchange(_replay, false)) return;
  for (const auto& [key, value] : _unsaved) {
    const int rc = Step(key, value);
    if (rc == SQLITE_DONE) continue;
    _writeFailed = true;
    if (sqlite3_get_autocommit(_db)) LostTransaction();
    OnError(rc, "cannot write " + key);  // may set the file aside, which changes _unsaved: stop here
    return;
  }
}

int SqlitePrefsStore::Step(std::string_view key, const std::optional<std::variant<int, std::string>>& value) {
  sqlite3_stmt* st = value ? _put : _del;
  Bind(st, 1, key);
  if (value) {
    if (const int* n = std::get_if<int>(&*value)) sqlite3_bind_int(st, 2, *n);
    else Bind(st, 2, std::get<std::string>(*value));
  }
  const int rc = sqlite3_step(st);
  sqlite3_reset(st);
  return rc;
}

int SqlitePrefsStore::GetInt(std::string_view key, int defaultValue) {
  if (!_db) return _fallback.GetInt(key, defaultValue);
  Bind(_get, 1, key);
  int result = defaultValue;
  const int rc = sqlite3_step(_get);
  if (rc == SQLITE_ROW && sqlite3_column_type(_get, 0) == SQLITE_INTEGER) result = sqlite3_column_int(_get, 0);
  sqlite3_reset(_get);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) OnError(rc, "cannot read " + std::string(key));
  return result;
}

PrefsText SqlitePrefsStore::LookupString(std::string_view key) {
  if (!_db) return _fallback.LookupString(key);
  Bind(_get, 1, key);
  PrefsText result;
  const int rc = sqlite3_step(_get);
  if (rc == SQLITE_ROW) {
    const int type = sqlite3_column_type(_get, 0);
    result.status = type == SQLITE_TEXT ? PrefsStatus::Found : PrefsStatus::WrongKind;
    const void* bytes = type == SQLITE_BLOB ? sqlite3_column_blob(_get, 0) : sqlite3_column_text(_get, 0);
    if (bytes) result.value.assign(static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(_get, 0)));
  } else if (rc != SQLITE_DONE) {
    result.status = PrefsStatus::Failed;
  }
  sqlite3_reset(_get);
  if (result.status == PrefsStatus::Failed) OnError(rc, "cannot read " + std::string(key));
  return result;
}

bool SqlitePrefsStore::HasKey(std::string_view key) {
  if (!_db) return _fallback.HasKey(key);
  Bind(_get, 1, key);
  const int rc = sqlite3_step(_get);
  sqlite3_reset(_get);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) OnError(rc, "cannot read " + std::string(key));
  return rc == SQLITE_ROW;
}

void SqlitePrefsStore::Change(std::string_view key, std::optional<std::variant<int, std::string>> value) {
  BeginIfNeeded();
  if (!_db) {  // the replay met damage that left the store in memory
    if (!value) _fallback.DeleteKey(key);
    else if (const int* n = std::get_if<int>(&*value)) _fallback.SetInt(key, *n);
    else _fallback.SetString(key, std::get<std::string>(*value));
    return;
  }
  auto it = _unsaved.find(key);
  if (it == _unsaved.end()) it = _unsaved.emplace(std::string(key), std::move(value)).first;
  else it->second = std::move(value);
  const int rc = Step(key, it->second);
  if (rc == SQLITE_DONE) return;
  _writeFailed = true;
  // A failing statement may take the whole transaction with it.
  if (sqlite3_get_autocommit(_db)) LostTransaction();
  OnError(rc, (it->second ? "cannot write " : "cannot delete ") + std::string(key));
}

void SqlitePrefsStore::SetInt(std::string_view key, int value) {
  if (!_db) return _fallback.SetInt(key, value);
  Change(key, value);
}

void SqlitePrefsStore::SetString(std::string_view key, std::string_view value) {
  if (!_db) return _fallback.SetString(key, value);
  Change(key, std::string(value));
}

void SqlitePrefsStore::DeleteKey(std::string_view key) {
  if (!_db) return _fallback.DeleteKey(key);
  Change(key, std::nullopt);
}

bool SqlitePrefsStore::Flush() {
  // What a failed commit took with it is tried again by any flush, even one with nothing new.
  if (_db && _replay && !_inTransaction) BeginIfNeeded();
  const bool written = !std::exchange(_writeFailed, false);
  if (!_db) return _fallback.Flush() && written;
  if (!_inTransaction) return written;
  _inTransaction = false;
  const int rc = sqlite3_exec(_db, "COMMIT", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    _unsaved.clear();
    if (std::exchange(_failing, false)) Log::Info("preference store " + _path + ": saving again");
    return written;
  }
  const int code = sqlite3_extended_errcode(_db);
  // A commit that failed may leave its transaction open; end it so the next write starts afresh.
  if (!sqlite3_get_autocommit(_db)) sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
  LostTransaction();
  OnError(code, "cannot commit");
  return false;
}

int SqlitePrefsStore::OnWalCommit(void* self, sqlite3*, const char*, int frames) {
  auto* store = static_cast<SqlitePrefsStore*>(self);
  if (store->_checkpointer && 32 + int64_t{frames} * store->_frameBytes >= store->_checkpointBytes)
    store->_checkpointer->Request();
  return SQLITE_OK;
}

void SqlitePrefsStore::Idle() {
  // What the background checkpoints met is handled here, on the thread that uses the store: damage
  // found by a checkpoint sets the file aside like damage found by any other statement.
  if (!_checkpointer) return;
  const int rc = _checkpointer->TakeFailure();
  if (rc != SQLITE_OK) OnError(rc, "cannot checkpoint");
}

uint64_t SqlitePrefsStore::BackgroundCheckpoints() const { return _checkpointer ? _checkpointer->Done() : 0; }

void SqlitePrefsStore::WaitForCheckpoints() {
  if (_checkpointer) _checkpointer->WaitIdle();
}

}  // namespace engine
