#pragma once
// The device's key-value preference store: int and text values by key. Set* writes are held in an
// open transaction until Flush commits them, so a crash leaves either the previous or the new
// value of every key, never a torn one.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <cstdint>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// What a text look-up found. Only Found carries a usable text; the others let a caller that keeps
// something precious tell "never stored" from "stored, but not as text" from "could not be read".
enum class PrefsStatus {
  Found,      // a text value (possibly empty)
  Missing,    // no such key
  WrongKind,  // the key holds a number, a blob or NULL
  Failed,     // the query itself failed (a damaged file, an I/O error): nothing is known
};

struct PrefsText {
  PrefsStatus status = PrefsStatus::Missing;
  // Found: the text. WrongKind: the stored value as text (a blob's bytes, a number's digits,
  // empty for NULL), so that it can be kept aside.
  std::string value;
  bool Found() const { return status == PrefsStatus::Found; }
};

class PrefsStore {
 public:
  virtual ~PrefsStore() = default;
  // A missing key, or one holding the other kind of value, gives the default.
  virtual int GetInt(std::string_view key, int defaultValue = 0) = 0;
  virtual void SetInt(std::string_view key, int value) = 0;
  // The text under `key` when there is one, the default for every other outcome of LookupString.
  std::string GetString(std::string_view key, std::string_view defaultValue = {});
  virtual PrefsText LookupString(std::string_view key) = 0;
  virtual void SetString(std::string_view key, std::string_view value) = 0;
  virtual bool HasKey(std::string_view key) = 0;
  virtual void DeleteKey(std::string_view key) = 0;
  // Commits every write since the last flush. False when a write or the commit failed: those
  // writes are not stored (a damaged file has been set aside by then, so writing again may work).
  virtual bool Flush() = 0;
  // Housekeeping that must stay out of Flush; cheap enough to call every frame.
  virtual void Idle() {}

  // The store the game uses. Falls back to an in-memory store when none was installed.
  static PrefsStore& Current();
  // Installs `store` (not owned; nullptr restores the fallback).
  static void SetCurrent(PrefsStore* store);
  // The store in a second file beside the current one, for recovery copies that must survive
  // damage to the current store's file. The current store itself when none was installed.
  static PrefsStore& Backup();
  static void SetBackup(PrefsStore* store);
};

class MemoryPrefsStore final : public PrefsStore {
 public:
  int GetInt(std::string_view key, int defaultValue = 0) override;
  void SetInt(std::string_view key, int value) override;
  PrefsText LookupString(std::string_view key) override;
  void SetString(std::string_view key, std::string_view value) override;
  bool HasKey(std::string_view key) override;
  void DeleteKey(std::string_view key) override;
  bool Flush() override { ++_flushes; return true; }
  int Flushes() const { return _flushes; }

 private:
  std::map<std::string, std::variant<int, std::string>, std::less<>> _values;
  int _flushes = 0;
};

class WalCheckpointer;

// How hard a store works to outlive a power loss. Kept: as described below, for every store the
// player keeps. Throwaway: for a store in a folder that is removed when the run ends (the
// headless player's and the simulator's own folders), which no power loss can leave behind for
// anyone to read: nothing is synced (synchronous=OFF); a crash of the process still loses nothing
// that was committed.
enum class StoreDurability { Kept, Throwaway };

// SQLite file in WAL mode, synchronous=NORMAL (survives an application crash; a power loss may
// roll back the latest commits but never corrupts the file). SQLite's automatic checkpoints are
// off: they run inside a commit and stall it. Instead, once a commit leaves the write-ahead log
// larger than the checkpoint size (setting store.checkpoint_bytes), a thread of the store's own
// copies it back over a second connection (a PASSIVE checkpoint, which never waits for the game's
// connection and never makes it wait); journal_size_limit (setting store.journal_size_limit)
// then cuts the log file back when it restarts. The calling thread never runs a checkpoint except
// the last one, when the store closes.
//
// A damaged file (not a database, or a query or commit that SQLite reports as corrupt, at open or
// later) is moved aside with its journal, the values that can still be read are copied into a new
// file, and the look-up or flush that met the damage reports Failed / false. A file that can only
// be read (read-only file or folder) has its values copied into memory: the game plays on them and
// nothing is written (said once). When nothing can be opened, values live in memory only (logged).
class SqlitePrefsStore final : public PrefsStore {
 public:
  explicit SqlitePrefsStore(const std::string& path, StoreDurability durability = StoreDurability::Kept);
  ~SqlitePrefsStore() override;
  SqlitePrefsStore(const SqlitePrefsStore&) = delete;
  SqlitePrefsStore& operator=(const SqlitePrefsStore&) = delete;

  int GetInt(std::string_view key, int defaultValue = 0) override;
  void SetInt(std::string_view key, int value) override;
  PrefsText LookupString(std::string_view key) override;
  void SetString(std::string_view key, std::string_view value) override;
  bool HasKey(std::string_view key) override;
  void DeleteKey(std::string_view key) override;
  bool Flush() override;
  void Idle() override;

  // True while values go to the file (false when read-only or memory only).
  bool IsOpen() const { return _db != nullptr; }
  // The file could be read but not written: its values are played from memory.
  bool ReadOnly() const { return _readOnly; }
  // Log size in bytes from which a commit asks for a checkpoint.
  void SetCheckpointBytes(int64_t bytes) { _checkpointBytes = bytes; }
  // Checkpoints the background thread has completed.
  uint64_t BackgroundCheckpoints() const;
  // Blocks until the background thread has run every checkpoint asked for so far (tests, and
  // anyone who needs the log copied back before going on).
  void WaitForCheckpoints();

 private:
  int Open();
  // `cause`: why the file cannot be written, in the player's words (may be empty).
  int OpenReadOnly(const std::string& cause);
  void Close();
  void BeginIfNeeded();
  // Runs one write in the open transaction; the step's code.
  int Step(std::string_view key, const std::optional<std::variant<int, std::string>>& value);
  // The transaction is gone without a commit: its writes are made again in the next one.
  void LostTransaction();
  bool Exec(const char* sql);
  // Every failed statement ends here: damage sets the file aside, anything else is logged.
  void OnError(int rc, std::string_view what);
  void SetAside(const std::string& why);
  // A write or, with nullopt, a deletion, kept in _unsaved until a commit gets through.
  void Change(std::string_view key, std::optional<std::variant<int, std::string>> value);
  // After each commit, with the frames now in the log.
  static int OnWalCommit(void* self, sqlite3* db, const char* name, int frames);

  std::string _path;
  StoreDurability _durability;
  sqlite3* _db = nullptr;
  sqlite3_stmt* _get = nullptr;
  sqlite3_stmt* _put = nullptr;
  sqlite3_stmt* _del = nullptr;
  bool _inTransaction = false;
  bool _writeFailed = false;  // since the last flush
  // Every write since the last commit that got through (nullopt: a deletion). A commit that fails
  // takes its transaction with it; these are written again, with whatever comes next, so that the
  // first commit that gets through holds them all, not only what its own caller wrote.
  std::map<std::string, std::optional<std::variant<int, std::string>>, std::less<>> _unsaved;
  bool _replay = false;  // _unsaved is not in the open transaction
  // A failure that is not damage (a full disk, an I/O error) was logged; the next ones stay quiet
  // until a commit gets through again.
  bool _failing = false;
  bool _readOnly = false;
  int64_t _checkpointBytes = 0;
  int64_t _frameBytes = 4096 + 24;  // one page of the log with its frame header
  std::unique_ptr<WalCheckpointer> _checkpointer;  // while the file is open for writing
  MemoryPrefsStore _fallback;  // used only when the file cannot be written
};

}  // namespace engine
