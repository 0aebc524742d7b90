#pragma once
// Backups of the player record: save files (player/save_file.h) in a folder of their own in the
// data directory, one a day taken when a record loads, and one for every record an import replaced.
//
// Files, not rows in the store: a backup must outlive whatever befalls prefs.db and its last good
// copy (a damaged SQLite file is set aside whole, with every row in it), and a backup file is
// already in the form `dumpling --import-save` takes, so a player restores one with that command.
// Each is written whole or not at all and readable by the owner only; the folder is the owner's.
//
// Names carry the day: daily-2026-12-24.dhsave, replaced-2026-12-24-103000.dhsave. Of each kind
// the newest kKeep are kept (the last seven days a player played, however far apart), older ones
// are dropped, except the newest backup of every player the folder holds: whoever played here
// before can always be restored. Other files in the folder are left alone.
#include <optional>
#include <string>
#include <vector>

#include "engine/clock.h"

class SaveBackups {
 public:
  static constexpr int kKeep = 7;
  static constexpr const char* kFolderName = "backups";

  // The folder the running game keeps its backups in, set with the store it goes with; empty (no
  // backups) until then.
  static void Install(std::string folder);
  static const std::string& Installed();

  explicit SaveBackups(std::string folder) : _folder(std::move(folder)) {}

  enum class Taken { Written, AlreadyToday, Failed };
  // Today's backup of `stored` (the record as stored, which has just loaded), unless one was taken
  // today already. A failure is logged.
  Taken TakeDaily(const std::string& stored, const std::string& player);
  // Keeps a record that an import is about to replace; the file's path, or nothing (logged).
  std::optional<std::string> KeepReplaced(const std::string& stored, const std::string& player);

  struct Entry {
    std::string path;
    engine::DateTime time;  // when it was taken
    std::string player;
  };
  // The backups that read as save files, oldest first. Those that do not are named in
  // `unreadable` with the reason, when asked for.
  std::vector<Entry> List(std::vector<std::string>* unreadable = nullptr) const;
  // When the newest backup was taken.
  std::optional<engine::DateTime> Latest() const;

  const std::string& Folder() const { return _folder; }

 private:
  bool Write(const std::string& name, const std::string& stored, const std::string& player);
  // Drops all but the newest kKeep files whose names start with `prefix`, and the newest backup
  // of each player.
  void Rotate(const std::string& prefix);

  std::string _folder;
};
