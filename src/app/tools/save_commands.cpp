#include "app/tools/save_commands.h"

#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>

#include "app/embedded_server.h"
#include "app/game_session.h"
#include "engine/clock.h"
#include "engine/data_dir.h"
#include "engine/log.h"
#include "engine/prefs_store.h"
#include "player/data_manager.h"
#include "player/save_backups.h"
#include "player/save_file.h"

namespace {

std::string SavedAt(const PlayerData& data) {
  return engine::FormatDateTime(engine::DateTime::FromTicks(data.EndTime));
}

int Fail(const std::string& command, const std::string& text) {
  engine::Log::Error(command + ": " + text);
  return 1;
}

void Done(const std::string& text) {
  engine::Log::Info(text);
  std::cout << text << std::endl;
}

namespace fs = std::filesystem;

bool SameFolder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

// The game's folders in the data directory: everything in them is the game's.
constexpr const char* kGameFolders[] = {SaveBackups::kFolderName, EmbeddedServer::kFolderName};

// Whether a file written at `target` would land on one of the game's own files in `dataDir`: the
// folders are compared as the files they are, so a relative path, a ".." or a linked folder on the
// way are seen through.
bool LandsOnGameFile(const fs::path& dataDir, const fs::path& target) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string name = target.filename().string();
  const bool inDataDir = SameFolder(folder, dataDir);
  if (inDataDir && engine::DataDirectory::IsGameFile(name)) return true;
  for (const char* own : kGameFolders)
    if ((inDataDir && name == own) || SameFolder(folder, dataDir / own)) return true;
  return false;
}

// An export over the live store (or its last good copy, a journal, a backup) would replace what the
// game loads next with a save file, which it cannot load. A link at `file` is replaced by the export
// rather than followed, but one that leads into the data directory is refused all the same: whoever
// made it meant the file it leads to.
bool IsGameFileOf(const std::string& dataDir, const std::string& file) {
  fs::path at = file;
  // Link by link, so that one leading to a store file not made yet is seen too; a loop ends as
  // the system ends one.
  for (int hop = 0; hop <= 40; ++hop) {
    if (LandsOnGameFile(dataDir, at)) return true;
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    std::error_code ec;
    const fs::path next = fs::read_symlink(at, ec);
    if (ec) return false;
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return false;
}

}  // namespace

int ExportSave(const std::string& dataDir, const std::string& file) {
  const std::string command = "export-save";
  if (IsGameFileOf(dataDir, file))
    return Fail(command, file + " is one of the game's own files in the data directory " + dataDir +
                             " (the store, its last good copy, their journals, the logs, the settings, the backups, "
                             "the game server's data); export to a file outside them; nothing was exported");
  GameSession session(dataDir, nullptr);
  DataManager records;  // the record owner, off any engine: it loads nothing by itself

  const engine::PrefsText stored = session.Store().LookupString(DataManager::kPlayerKey);
  const std::optional<DataManager::StoredPlayer> current = records.PeekStoredPlayer();
  if (!current) {
    if (!stored.Found() || stored.value.empty())
      return Fail(command, std::string("there is no stored record in ") + dataDir + " to export");
    return Fail(command, std::string("the stored record in ") + dataDir +
                             " does not load, and neither does its last good copy; nothing was exported");
  }
  const bool lastGood = !stored.Found() || stored.value != current->text;

  std::string error;
  const SaveFile out{engine::Clock::Now(), current->data.Id, current->text};
  if (!WriteSaveFile(file, out, error)) return Fail(command, file + " cannot be written (" + error + ")");
  Done(std::string("exported the record of player ") + current->data.Id + " (saved " + SavedAt(current->data) + ") to " + file +
       (lastGood ? "; the stored record does not load, so this is its last good copy" : ""));
  return 0;
}

int ImportSave(const std::string& dataDir, const std::string& file, bool force) {
  const std::string command = "import-save";
  const std::string untouched = "; nothing was replaced";

  // The whole file is read through before the store is even opened.
  const SaveFileRead read = ReadSaveFile(file);
  switch (read.problem) {
    case SaveFileProblem::None: break;
    case SaveFileProblem::CannotRead: return Fail(command, file + " cannot be read (" + read.why + ")" + untouched);
    case SaveFileProblem::NotOurs:
      return Fail(command, file + " is not a Dumpling House save file (another game's, or no save at all)" + untouched);
    case SaveFileProblem::Damaged: return Fail(command, file + " is damaged: " + read.why + untouched);
    case SaveFileProblem::Newer:
      return Fail(command, file + " comes from a newer version of the game: " + read.why +
                               "; update the game to import it" + untouched);
  }

  GameSession session(dataDir, nullptr);
  DataManager records;
  const std::optional<std::string> plain = records.decrypt(read.file.record);
  if (!plain)
    return Fail(command, file + " comes from another game: its record does not decipher with this game's save key" +
                             untouched);
  const std::optional<PlayerData> imported = DataManager::PlayerDataFromText(*plain);
  if (!imported)
    return Fail(command, file + " holds a record this game cannot read (another game's, or damaged before it was "
                                "written)" + untouched);
  if (imported->Id != read.file.player)
    return Fail(command, file + " is damaged: its header names player " + read.file.player + " but its record is player " +
                             imported->Id + untouched);

  auto* sqlite = dynamic_cast<engine::SqlitePrefsStore*>(&session.Store());
  if (sqlite == nullptr || !sqlite->IsOpen() || sqlite->ReadOnly())
    return Fail(command, std::string("the store in ") + dataDir + " cannot be written" + untouched);

  const engine::PrefsText stored = session.Store().LookupString(DataManager::kPlayerKey);
  const std::optional<DataManager::StoredPlayer> current = records.PeekStoredPlayer();
  if (current && current->text == read.file.record && stored.Found() && stored.value == read.file.record) {
    Done(std::string("the stored record in ") + dataDir + " is already the one in " + file + "; nothing changed");
    return 0;
  }
  if (current && current->data.EndTime > imported->EndTime && !force)
    return Fail(command, std::string("the stored record (player ") + current->data.Id + ", saved " + SavedAt(current->data) +
                             ") is newer than the one in " + file + " (player " + imported->Id + ", saved " +
                             SavedAt(*imported) + "); add --force to replace it anyway (it is then kept as a backup)" +
                             untouched);

  // What is replaced is kept first: the record the game would load, and a stored text that does
  // not load (the game would have set it aside).
  SaveBackups backups(SaveBackups::Installed());
  std::string kept;
  if (current) {
    const auto path = backups.KeepReplaced(current->text, current->data.Id);
    if (!path) return Fail(command, std::string("the stored record cannot be kept as a backup") + untouched);
    kept = *path;
  }
  if (stored.status != engine::PrefsStatus::Missing && !stored.value.empty() &&
      (!current || stored.value != current->text)) {
    const auto path = backups.KeepReplaced(stored.value, "");
    if (!path) return Fail(command, std::string("the unreadable stored record cannot be kept as a backup") + untouched);
    if (!kept.empty()) kept += " and ";
    kept += *path;
  }

  if (!records.StoreImportedPlayer(read.file.record))
    return Fail(command, "the record could not be stored; the stored record is as it was");
  Done(std::string("imported the record of player ") + imported->Id + " (saved " + SavedAt(*imported) + ") from " + file +
       (kept.empty() ? "; there was no stored record to replace" : "; the replaced record is kept as " + kept));
  return 0;
}
