#pragma once
// The data directory holds the player's record, settings (keys among them), log and pictures: it
// is the player's alone, and only one game at a time may write into it.
#include <string>

namespace engine {

class DataDirectory {
 public:
  // Creates `path` and its missing parents readable by the owner only, and narrows the game's own
  // files already there (written by an older version) to the owner. A folder that exists is left
  // as the player set it. False, with the reason, when the folder cannot be had.
  static bool Prepare(const std::string& path, std::string& error);
  // Whether `name` is one the game writes into the data directory: the store, its last good copy
  // and their journals (and copies of them set aside), the logs, the settings, the lock and the
  // screenshots.
  static bool IsGameFile(const std::string& name);
  // A new folder under the system's temporary folder, `prefix` and six random characters, readable
  // by the owner only. Made by this call alone, so nobody can have planted a link under its name
  // beforehand (a name made of the process id can be guessed). Empty, with the reason, when none
  // can be made.
  static std::string MakeTemporary(const std::string& prefix, std::string& error);
};

// An exclusive lock on the data directory, held until the object goes (the process ends).
class DataDirLock {
 public:
  enum class Result { Held, Busy, Unavailable };
  DataDirLock() = default;
  ~DataDirLock();
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;

  // Busy: another game holds it. Unavailable: there is no lock file to be had (a read-only folder),
  // which also means nothing of this run can overwrite another's saves.
  Result Acquire(const std::string& dataDir);
  static const char* FileName() { return "dumpling.lock"; }

 private:
  int _fd = -1;
};

}  // namespace engine
