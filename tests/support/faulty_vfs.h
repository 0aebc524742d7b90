#pragma once
// An SQLite file layer over the default one that makes the disk fail on cue: the N-th xWrite,
// xSync or xTruncate (counted from Arm) on the files of one store gets the error a full or failing
// disk gives, and, when the fault is sticky, every later one of that kind too. Until armed it only
// counts, so a test can learn how many of each a save or a checkpoint makes and then fail every
// one of them in turn. One at a time; it becomes the default for the connections opened while it
// lives (close them all before it goes).
#include <sqlite3.h>

#include <atomic>
#include <string>
#include <thread>

class FaultyVfs {
 public:
  enum class Op { Write, Sync, Truncate };
  // Which threads' calls count: the one that made this object (the game's), the others (the
  // store's checkpoint thread), or all.
  enum class Threads { Own, Other, Any };
  // ENOSPC reaches SQLite as SQLITE_FULL and, for a write, after part of the bytes went out (a
  // full disk takes what fits); EIO as the operation's own I/O error, with nothing written.
  enum class Errno { NoSpace, Io };

  // Only files whose name starts with `prefix` (a store's file, its log and journal) are watched.
  explicit FaultyVfs(std::string prefix)
      : _prefix(std::move(prefix)), _owner(std::this_thread::get_id()), _base(sqlite3_vfs_find(nullptr)) {
    _current = this;
    _vfs = *_base;  // keeps the base's own data: its other calls are used as they are
    _vfs.pNext = nullptr;
    _vfs.zName = "dumpling-faulty";
    _vfs.szOsFile = static_cast<int>(sizeof(File)) + _base->szOsFile;
    _vfs.xOpen = &Open;
    sqlite3_vfs_register(&_vfs, 1);
  }
  ~FaultyVfs() {
    sqlite3_vfs_unregister(&_vfs);
    sqlite3_vfs_register(_base, 1);
    _current = nullptr;
  }
  FaultyVfs(const FaultyVfs&) = delete;
  FaultyVfs& operator=(const FaultyVfs&) = delete;

  // Counts from zero on the given threads, with no fault armed.
  void Count(Threads threads = Threads::Any) {
    _armed = false;
    _threads = threads;
    for (auto& c : _calls) c = 0;
    _failed = 0;
  }
  // Calls of `op` since Count or Arm.
  int Calls(Op op) const { return _calls[Index(op)].load(); }

  // The n-th call of `op` from now (1 is the next) fails, and every later one when `sticky`.
  void Arm(Op op, int n, Errno error, bool sticky, Threads threads) {
    Count(threads);
    _op = op;
    _at = n;
    _error = error;
    _sticky = sticky;
    _armed = true;
  }
  // The disk works again.
  void Disarm() { _armed = false; }
  // Calls that were made to fail since the last Arm.
  int Failed() const { return _failed.load(); }

 private:
  struct File {
    sqlite3_file base;
    sqlite3_file* real;  // the base layer's file, right behind this struct
    bool watched;
  };
  static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
  static constexpr int Index(Op op) { return static_cast<int>(op); }

  static int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* f = reinterpret_cast<File*>(file);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->watched = name != nullptr && std::string_view(name).starts_with(_current->_prefix);
    sqlite3_vfs* base = _current->_base;
    const int rc = base->xOpen(base, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
      if (f->real->pMethods) f->real->pMethods->xClose(f->real);
      f->base.pMethods = nullptr;
      return rc;
    }
    f->base.pMethods = &kMethods;
    return rc;
  }

  // True when this call of `op` on `f` is to fail.
  static bool Fails(sqlite3_file* f, Op op) {
    FaultyVfs& self = *_current;
    if (!reinterpret_cast<File*>(f)->watched) return false;
    const bool own = std::this_thread::get_id() == self._owner;
    if ((self._threads == Threads::Own && !own) || (self._threads == Threads::Other && own)) return false;
    const int n = ++self._calls[Index(op)];
    if (!self._armed || op != self._op || n < self._at || (n > self._at && !self._sticky)) return false;
    ++self._failed;
    return true;
  }

  static int Write(sqlite3_file* f, const void* data, int n, sqlite3_int64 offset) {
    if (!Fails(f, Op::Write)) return Real(f)->pMethods->xWrite(Real(f), data, n, offset);
    if (_current->_error == Errno::Io) return SQLITE_IOERR_WRITE;
    if (n > 1) Real(f)->pMethods->xWrite(Real(f), data, n / 2, offset);
    return SQLITE_FULL;
  }
  static int Sync(sqlite3_file* f, int flags) {
    if (!Fails(f, Op::Sync)) return Real(f)->pMethods->xSync(Real(f), flags);
    return _current->_error == Errno::Io ? SQLITE_IOERR_FSYNC : SQLITE_FULL;
  }
  static int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    if (!Fails(f, Op::Truncate)) return Real(f)->pMethods->xTruncate(Real(f), size);
    return _current->_error == Errno::Io ? SQLITE_IOERR_TRUNCATE : SQLITE_FULL;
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

  inline static FaultyVfs* _current = nullptr;
  std::string _prefix;
  std::thread::id _owner;
  sqlite3_vfs* _base;
  sqlite3_vfs _vfs{};
  std::atomic<int> _calls[3] = {0, 0, 0};
  std::atomic<int> _failed{0};
  std::atomic<bool> _armed{false};
  Threads _threads = Threads::Any;
  Op _op = Op::Write;
  int _at = 0;
  Errno _error = Errno::NoSpace;
  bool _sticky = false;
};
