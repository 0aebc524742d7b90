/*
 * Passes the calls on a file to SQLite's default VFS and adds one to a counter at each xSync. The
 * constructor registers a changed copy of the default sqlite3_vfs, whose Open gives each file the
 * kMethods table; those functions find the base layer's file through File::real and call it.
 * SQLite hands Sync only a file pointer, so it reaches the counter through the static _current,
 * which is why two objects must not overlap.
 */
#pragma once
// An SQLite file layer over the default one that counts the syncs asked of every file (database,
// log, rollback journal), from any thread. It becomes the default for the connections opened while
// it lives (close them all before it goes); one at a time.
#include <sqlite3.h>

#include <atomic>

class SyncCountingVfs {
 public:
  SyncCountingVfs() : _base(sqlite3_vfs_find(nullptr)) {
    _current = this;
    _vfs = *_base;  // keeps the base's own data: its other calls are used as they are
    _vfs.pNext = nullptr;
    _vfs.zName = "dumpling-sync-counting";
    // SQLite allocates szOsFile bytes for each file it opens, so the size covers our File and the
    // base layer's own struct right after it.
    _vfs.szOsFile = static_cast<int>(sizeof(File)) + _base->szOsFile;
    _vfs.xOpen = &Open;
    sqlite3_vfs_register(&_vfs, 1);
  }
  ~SyncCountingVfs() {
    sqlite3_vfs_unregister(&_vfs);
    sqlite3_vfs_register(_base, 1);
    _current = nullptr;
  }
  SyncCountingVfs(const SyncCountingVfs&) = delete;
  SyncCountingVfs& operator=(const SyncCountingVfs&) = delete;

  int Syncs() const { return _syncs.load(); }

 private:
  struct File {
    // Has to stay first: SQLite knows the file only as a sqlite3_file*, and the casts back to
    // File* need the same address.
    sqlite3_file base;
    sqlite3_file* real;  // the base layer's file, right behind this struct
  };
  static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

  static int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* f = reinterpret_cast<File*>(file);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    sqlite3_vfs* base = _current->_base;
    const int rc = base->xOpen(base, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
      // By SQLite's rule a file whose pMethods is set gets closed even when its open failed. That
      // is done here for the base's file, and ours gets a null pMethods so that SQLite does not
      // close it again.
      if (f->real->pMethods) f->real->pMethods->xClose(f->real);
      f->base.pMethods = nullptr;
      return rc;
    }
    f->base.pMethods = &kMethods;
    return rc;
  }

  static int Sync(sqlite3_file* f, int flags) {
    // Counted before the base is called, so a sync that fails counts too.
    ++_current->_syncs;
    return Real(f)->pMethods->xSync(Real(f), flags);
  }

  // Entries are matched by position, so they must keep the order of sqlite3_io_methods. The 3 is
  // its version, which tells SQLite that the shared-memory and xFetch entries are there.
  static constexpr sqlite3_io_methods kMethods = {
      3,
      [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); },
      [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return Real(f)->pMethods->xRead(Real(f), b, n, o); },
      [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) { return Real(f)->pMethods->xWrite(Real(f), b, n, o); },
      [](sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); },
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

  inline static SyncCountingVfs* _current = nullptr;
  sqlite3_vfs* _base;
  sqlite3_vfs _vfs{};
  std::atomic<int> _syncs{0};
};
