/*
 * Keeps copies of stored player records as save files in one folder and thins them out as new ones
 * arrive. Both kinds of backup take the same path: a name is built from the clock, Write puts the
 * file down, and Rotate deletes older files of that kind after the write has succeeded. List reads
 * the files back through ReadSaveFile, and both Latest and Rotate build on its order. What was
 * kept is known from the folder alone, so names and file headers carry all the state there is.
 */
#include "player/save_backups.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "engine/log.h"
#include "player/save_file.h"

namespace {

namespace fs = std::filesystem;

// The prefixes and the extension also pick out files when reading. Changing one leaves the backups
// already on disk unlisted and never rotated.
constexpr const char* kDailyPrefix = "daily-";
constexpr const char* kReplacedPrefix = "replaced-";
constexpr const char* kExtension = ".dhsave";

std::string& InstalledFolder() {
  static std::string folder;
  return folder;
}

// A text shorter than the prefix compares unequal, so it needs no length check.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// The length is tested first: without it the subtraction would wrap and compare would throw.
bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Our backup names, sorted: the day (and time) in them sorts as text.
std::vector<std::string> Names(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code ec;
  // A missing folder sets ec and gives an empty list; an error midway ends the walk with the names
  // found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (StartsWith(name, prefix) && EndsWith(name, kExtension)) names.push_back(name);
  }
  // Directory order is unspecified, and Rotate relies on the oldest name coming first.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

void SaveBackups::Install(std::string folder) { InstalledFolder() = std::move(folder); }
const std::string& SaveBackups::Installed() { return InstalledFolder(); }

bool SaveBackups::Write(const std::string& name, const std::string& stored, const std::string& player) {
  std::error_code ec;
  // A folder made here is the owner's alone; one the player made keeps its mode.
  if (fs::create_directory(_folder, ec)) fs::permissions(_folder, fs::perms::owner_all, ec);
  std::string error;
  // Catches a folder that could not be made as well as a plain file of that name.
  if (!fs::is_directory(_folder, ec)) {
    error = "not a folder";
  } else if (WriteSaveFile((fs::path(_folder) / name).string(), SaveFile{engine::Clock::Now(), player, stored}, error)) {
    return true;
  }
  engine::Log::Error("存档备份失败: " + (fs::path(_folder) / name).string() + " (" + error + ")");
  return false;
}

SaveBackups::Taken SaveBackups::TakeDaily(const std::string& stored, const std::string& player) {
  const std::string name = kDailyPrefix + engine::FormatDate(engine::Clock::Now()) + kExtension;
  std::error_code ec;
  // The name alone decides: today's file is not opened to see whether it reads.
  if (fs::exists(fs::path(_folder) / name, ec)) return Taken::AlreadyToday;
  if (!Write(name, stored, player)) return Taken::Failed;
  engine::Log::Info("存档已备份: " + name);
  // Comes after the write, so a failed backup never costs an older one.
  Rotate(kDailyPrefix);
  return Taken::Written;
}

std::optional<std::string> SaveBackups::KeepReplaced(const std::string& stored, const std::string& player) {
  const engine::DateTime now = engine::Clock::Now();
  // Six digits and the terminator take seven bytes: 10:30:00 becomes 103000.
  char time[8];
  std::snprintf(time, sizeof time, "%02d%02d%02d", now.Hour(), now.Minute(), now.Second());
  const std::string stem = kReplacedPrefix + engine::FormatDate(now) + "-" + time;
  std::string name = stem + kExtension;
  std::error_code ec;
  // WriteSaveFile renames over an existing file, so a second replacement within the same second
  // takes "-2" after the time, the next "-3".
  for (int n = 2; fs::exists(fs::path(_folder) / name, ec); ++n) name = stem + "-" + std::to_string(n) + kExtension;
  if (!Write(name, stored, player)) return std::nullopt;
  Rotate(kReplacedPrefix);
  return (fs::path(_folder) / name).string();
}

void SaveBackups::Rotate(const std::string& prefix) {
  std::error_code walk;
  // Halves of writes a crash cut short (one game at a time writes here: none is in flight).
  for (fs::directory_iterator it(_folder, walk), end; !walk && it != end; it.increment(walk)) {
    const std::string name = it->path().filename().string();
    std::error_code ignored;
    // Searched for inside the name, because a temporary ends in random characters after ".tmp-".
    if (StartsWith(name, prefix) && name.find(std::string(kExtension) + ".tmp-") != std::string::npos)
      fs::remove(it->path(), ignored);
  }
  const std::vector<std::string> names = Names(_folder, prefix);
  if (names.size() <= static_cast<size_t>(kKeep)) return;
  // The newest backup of each player, of either kind: after an import, or a start that began
  // anew, the one before is still there to be restored.
  std::set<std::string> lastOfAPlayer;
  // List is oldest first, so each later entry overwrites the one before and the newest stays.
  // Entries without a player protect nothing.
  std::map<std::string, std::string> newest;
  for (const Entry& entry : List())
    if (!entry.player.empty()) newest[entry.player] = fs::path(entry.path).filename().string();
  for (const auto& [player, name] : newest) lastOfAPlayer.insert(name);
  // With nine names, 0 and 1 are up for deletion and the last seven stay. A protected file among
  // the first two stays as well, so more than kKeep can remain. Adding kKeep to i avoids an
  // unsigned subtraction.
  for (size_t i = 0; i + kKeep < names.size(); ++i) {
    if (lastOfAPlayer.count(names[i]) != 0) continue;
    std::error_code ec;
    fs::remove(fs::path(_folder) / names[i], ec);
    if (ec) engine::Log::Warn("旧的存档备份无法删除: " + names[i] + " (" + ec.message() + ")");
  }
}

// Reads and checks every backup in full, so its cost grows with their size and number.
std::vector<SaveBackups::Entry> SaveBackups::List(std::vector<std::string>* unreadable) const {
  std::vector<Entry> entries;
  for (const char* prefix : {kDailyPrefix, kReplacedPrefix}) {
    for (const std::string& name : Names(_folder, prefix)) {
      const std::string path = (fs::path(_folder) / name).string();
      const SaveFileRead read = ReadSaveFile(path);
      if (read.Ok()) entries.push_back({path, read.file.time, read.file.player});
      else if (unreadable != nullptr) unreadable->push_back(name + " (" + (read.why.empty() ? "not a save file" : read.why) + ")");
    }
  }
  // Sorted by the time in the header, not by name, which mixes the two kinds; at equal times daily
  // ones stay ahead.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });
  return entries;
}

// Files that do not read as save files do not count, so a folder of damaged ones gives nothing.
std::optional<engine::DateTime> SaveBackups::Latest() const {
  const std::vector<Entry> entries = List();
  if (entries.empty()) return std::nullopt;
  return entries.back().time;
}
