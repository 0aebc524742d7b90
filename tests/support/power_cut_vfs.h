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

class PowerCutVfs {
 public:
  // Only files whose name starts with `prefix` (a store's file, its log and journal) are watched.
  explicit PowerCutVfs(std::string prefix) : _prefix(std::move(prefix)), _base(sqlite3_vfs_find(nullptr)) {
    _current = this;
    _vfs = *_base;  // keeps the base's own data: its other calls are used as they are
    _vfs.pNext = nullptr;
    _vfs.zName = "dumpling-power-cut";
    _vfs.szOsFile = static_cast<int>(sizeof(File)) + _base->szOsFile;
    _vfs.xOpen = &Open;
    _vfs.xDelete = &Delete;
    sqlite3_vfs_register(&_vfs, 1);
  }
  ~PowerCutVfs() {
    sqlite3_vfs_unregister(&_vfs);
    sqlite3_vfs_register(_base, 1);
    _current = nullptr;
  }
  PowerCutVfs(const PowerCutVfs&) = delete;
  PowerCutVfs& operator=(const PowerCutVfs&) = delete;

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
  struct File {
    sqlite3_file base;
    sqlite3_file* real;  // the base layer's file, right behind this struct
    const char* name;    // SQLite keeps the name it opened the file with until xClose; null: not watched
  };
  static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
  static const char* Watched(sqlite3_file* f) { return reinterpret_cast<File*>(f)->name; }

  static int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* f = reinterpret_cast<File*>(file);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    PowerCutVfs& self = *_current;
    f->name = name != nullptr && std::string_view(name).starts_with(self._prefix) ? name : nullptr;
    sqlite3_vfs* base = self._base;
    const int rc = base->xOpen(base, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
      if (f->real->pMethods) f->real->pMethods->xClose(f->real);
      f->base.pMethods = nullptr;
      return rc;
    }
    if (f->name) {
      std::lock_guard lock(self._mutex);
      self._seen.insert(f->name);
    }
    f->base.pMethods = &kMethods;
    return rc;
  }

  static int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    PowerCutVfs& self = *_current;
    std::lock_guard lock(self._mutex);
    self._unsynced.erase(name);
    return self._base->xDelete(self._base, name, syncDir);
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
    if (!Watched(f)) return Real(f)->pMethods->xWrite(Real(f), data, n, offset);
    PowerCutVfs& self = *_current;
    std::lock_guard lock(self._mutex);
    const sqlite3_int64 size = Size(f);
    self._unsynced[Watched(f)].push_back({offset, Bytes(f, offset, std::min(size, offset + n)), size});
    return Real(f)->pMethods->xWrite(Real(f), data, n, offset);
  }

  static int Truncate(sqlite3_file* f, sqlite3_int64 to) {
    if (!Watched(f)) return Real(f)->pMethods->xTruncate(Real(f), to);
    PowerCutVfs& self = *_current;
    std::lock_guard lock(self._mutex);
    const sqlite3_int64 size = Size(f);
    self._unsynced[Watched(f)].push_back({to, Bytes(f, to, size), size});
    return Real(f)->pMethods->xTruncate(Real(f), to);
  }

  static int Sync(sqlite3_file* f, int flags) {
    if (!Watched(f)) return Real(f)->pMethods->xSync(Real(f), flags);
    PowerCutVfs& self = *_current;
    std::lock_guard lock(self._mutex);
    const int rc = Real(f)->pMethods->xSync(Real(f), flags);
    if (rc == SQLITE_OK) self._unsynced[Watched(f)].clear();
    return rc;
  }

  static constexpr sqlite3_io_methods kMethods = {
      3,
      [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); },
      [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return Real(f)->pMethods->xRead(Real(f), b, n, o); },
      &Write,
      &Truncate,
      &Sync,
      [](sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); },
      [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xLock(Real(f), lock); },
      [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xUnlock(Real(f), lock); },
      [](sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); },
      [](sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); },
      [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); },
      [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); },
      [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
        return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
      },
      [](sqlite3_file* f, int offset, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags); },
      [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); },
      [](sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); },
      [](sqlite3_file* f, sqlite3_int64 o, int n, void** out) { return Real(f)->pMethods->xFetch(Real(f), o, n, out); },
      [](sqlite3_file* f, sqlite3_int64 o, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), o, p); },
  };

  inline static PowerCutVfs* _current = nullptr;
  std::string _prefix;
  sqlite3_vfs* _base;
  sqlite3_vfs _vfs{};
  std::mutex _mutex;
  std::set<std::string> _seen;
  std::map<std::string, std::vector<Change>> _unsynced;
};
