#pragma once
// The device's key-value preference store: int and text values by key. Set* writes are held in an
// open transaction until Flush commits them, so a crash leaves either the previous or the new
// value of every key, never a torn one.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class PrefsStore {
 public:
  virtual ~PrefsStore() = default;
  // A missing key, or one holding the other kind of value, gives the default.
  virtual int GetInt(std::string_view key, int defaultValue = 0) = 0;
  virtual void SetInt(std::string_view key, int value) = 0;
  virtual std::string GetString(std::string_view key, std::string_view defaultValue = {}) = 0;
  virtual void SetString(std::string_view key, std::string_view value) = 0;
  virtual bool HasKey(std::string_view key) = 0;
  virtual void DeleteKey(std::string_view key) = 0;
  // Commits every write since the last flush.
  virtual void Flush() = 0;
  // Housekeeping that must stay out of Flush (SQLite's WAL checkpoint); call at a quiet moment.
  virtual void Idle() {}

  // The store the game uses. Falls back to an in-memory store when none was installed.
  static PrefsStore& Current();
  // Installs `store` (not owned; nullptr restores the fallback).
  static void SetCurrent(PrefsStore* store);
};

class MemoryPrefsStore final : public PrefsStore {
 public:
  int GetInt(std::string_view key, int defaultValue = 0) override;
  void SetInt(std::string_view key, int value) override;
  std::string GetString(std::string_view key, std::string_view defaultValue = {}) override;
  void SetString(std::string_view key, std::string_view value) override;
  bool HasKey(std::string_view key) override;
  void DeleteKey(std::string_view key) override;
  void Flush() override { ++_flushes; }
  int Flushes() const { return _flushes; }

 private:
  std::map<std::string, std::variant<int, std::string>, std::less<>> _values;
  int _flushes = 0;
};

// SQLite file in WAL mode, synchronous=NORMAL (survives an application crash; a power loss may
// roll back the latest commits but never corrupts the file). Automatic checkpoints are off so a
// save never stalls on one; Idle checkpoints once enough commits have piled up.
class SqlitePrefsStore final : public PrefsStore {
 public:
  // Opens or creates the file. A file that is not a database is moved aside (logged) and a new
  // one is started; when nothing can be opened the store keeps values in memory only (logged).
  explicit SqlitePrefsStore(const std::string& path);
  ~SqlitePrefsStore() override;
  SqlitePrefsStore(const SqlitePrefsStore&) = delete;
  SqlitePrefsStore& operator=(const SqlitePrefsStore&) = delete;

  int GetInt(std::string_view key, int defaultValue = 0) override;
  void SetInt(std::string_view key, int value) override;
  std::string GetString(std::string_view key, std::string_view defaultValue = {}) override;
  void SetString(std::string_view key, std::string_view value) override;
  bool HasKey(std::string_view key) override;
  void DeleteKey(std::string_view key) override;
  void Flush() override;
  void Idle() override;

  bool IsOpen() const { return _db != nullptr; }
  // Commits since the last checkpoint after which Idle checkpoints.
  void SetCheckpointEvery(int commits) { _checkpointEvery = commits; }
  void Checkpoint();

 private:
  bool Open(const std::string& path);
  void Close();
  void BeginIfNeeded();
  bool Exec(const char* sql);

  sqlite3* _db = nullptr;
  sqlite3_stmt* _get = nullptr;
  sqlite3_stmt* _put = nullptr;
  sqlite3_stmt* _del = nullptr;
  bool _inTransaction = false;
  int _commitsSinceCheckpoint = 0;
  int _checkpointEvery = 200;
  MemoryPrefsStore _fallback;  // used only when the file cannot be opened
};

}  // namespace engine
