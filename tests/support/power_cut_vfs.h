#pragma once
// An SQLite file layer over the default one that can tell, at any moment, what a power cut would
// leave of one store's files: every write and truncation since the file's last xSync is undone,
// everything synced stays. It keeps, per file, the bytes each unsynced change overwrote (and the
// size before it), forgets them when the file is synced, and on CutTo writes copies of the files
// with those changes rolled back, newest first, while the store goes on undisturbed. The shared
// memory index is not a file of its own here: a store opened on the copies rebuilds it from the
// log, as one does after a real power cut. One at a time; it becomes the default for the
// connections opened while it lives (close them all before it goes).
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/pass_through_vfs.h"

struct PowerCutVfsFile {
  const char* name = nullptr;  // SQLite keeps the name it opened the file with until xClose; null: not watched
};

class PowerCutVfs : public PassThroughVfs<PowerCutVfs, PowerCutVfsFile> {
 public:
  // Only files whose name starts with `prefix` (a store's file, its log and journal) are watched.
  explicit PowerCutVfs(std::string prefix) : PassThroughVfs("dumpling-power-cut"), _prefix(std::move(prefix)) {}

  // Copies every watched file that exists into `folder`, under its own name, as a power cut now
  // would leave it. False when a copy cannot be written.
  bool CutTo(const std::filesystem::path& folder) {
    std::lock_guard lock(_mutex);
    std::filesystem::create_directories(folder);
    for (const std::string& path : _seen) {
      if (!std::filesystem::exists(path)) continue;
      const std::filesystem::path copy = folder / std::filesystem::path(path).filename();
      std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
      const int fd = ::open(copy.c_str(), O_RDWR);
      if (fd < 0) return false;
      bool ok = true;
      const std::vector<Change>& changes = _unsynced[path];
      for (auto c = changes.rbegin(); c != changes.rend(); ++c) {
        ok = ok && ::ftruncate(fd, c->sizeBefore) == 0;
        ok = ok && ::pwrite(fd, c->overwritten.data(), c->overwritten.size(), c->offset) ==
                       static_cast<ssize_t>(c->overwritten.size());
      }
      ::close(fd);
      if (!ok) return false;
    }
    return true;
  }

  // Changes not yet synced, over all watched files (a test can see that its moment is a real one).
  size_t Unsynced() {
    std::lock_guard lock(_mutex);
    size_t n = 0;
    for (const auto& [path, changes] : _unsynced) n += changes.size();
    return n;
  }

 private:
  // What one write or truncation overwrote: the bytes from `offset` that were there, and the size.
  struct Change {
    sqlite3_int64 offset;
    std::string overwritten;
    sqlite3_int64 sizeBefore;
  };
  friend PassThroughVfs;
  static const char* Watched(sqlite3_file* f) { return StateOf(f).name; }

  static void OnOpen(const char* name, int, PowerCutVfsFile& file) {
    file.name = Starts(name, Current()._prefix) ? name : nullptr;
  }
  static void OnOpened(PowerCutVfsFile& file) {
    if (file.name == nullptr) return;
    std::lock_guard lock(Current()._mutex);
    Current()._seen.insert(file.name);
  }

  static int Delete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    PowerCutVfs& self = Current();
    std::lock_guard lock(self._mutex);
    self._unsynced.erase(name);
    return PassThroughVfs::Delete(vfs, name, syncDir);
  }

  // The bytes in [from, to) of the file as it is now (nothing past its end).
  static std::string Bytes(sqlite3_file* f, sqlite3_int64 from, sqlite3_int64 to) {
    std::string bytes(static_cast<size_t>(std::max<sqlite3_int64>(0, to - from)), '\0');
    if (!bytes.empty()) Real(f)->pMethods->xRead(Real(f), bytes.data(), static_cast<int>(bytes.size()), from);
    return bytes;
  }

  static sqlite3_int64 Size(sqlite3_file* f) {
    sqlite3_int64 size = 0;
    Real(f)->pMethods->xFileSize(Real(f), &size);
    return size;
  }

  static int Write(sqlite3_file* f, const void* data, int n, sqlite3_int64 offset) {
    if (!Watched(f)) return PassThroughVfs::Write(f, data, n, offset);
    PowerCutVfs& self = Current();
    std::lock_guard lock(self._mutex);
    const sqlite3_int64 size = Size(f);
    self._unsynced[Watched(f)].push_back({offset, Bytes(f, offset, std::min(size, offset + n)), size});
    return PassThroughVfs::Write(f, data, n, offset);
  }

  static int Truncate(sqlite3_file* f, sqlite3_int64 to) {
    if (!Watched(f)) return PassThroughVfs::Truncate(f, to);
    PowerCutVfs& self = Current();
    std::lock_guard lock(self._mutex);
    const sqlite3_int64 size = Size(f);
    self._unsynced[Watched(f)].push_back({to, Bytes(f, to, size), size});
    return PassThroughVfs::Truncate(f, to);
  }

  static int Sync(sqlite3_file* f, int flags) {
    if (!Watched(f)) return PassThroughVfs::Sync(f, flags);
    PowerCutVfs& self = Current();
    std::lock_guard lock(self._mutex);
    const int rc = PassThroughVfs::Sync(f, flags);
    if (rc == SQLITE_OK) self._unsynced[Watched(f)].clear();
    return rc;
  }

  std::string _prefix;
  std::mutex _mutex;
  std::set<std::string> _seen;
  std::map<std::string, std::vector<Change>> _unsynced;
};
