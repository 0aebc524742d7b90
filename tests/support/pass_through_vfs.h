#pragma once
// The common part of the tests' SQLite file layers: a layer over the default one that hands every
// call through to it, so that a layer of a test's own (CountingVfs, FaultyVfs, PowerCutVfs) only
// writes the calls it watches. `Derived` names itself (PassThroughVfs<Derived, State>) and may
// hide any of the hooks below with a static of the same name; `State` is what it keeps for each
// open file. One layer at a time: it becomes the default for the connections opened while it lives
// (close them all before it goes), and it hands back the layer it replaced when it goes.
#include <sqlite3.h>

#include <string>
#include <string_view>

template <class Derived, class State>
class PassThroughVfs {
 public:
  PassThroughVfs(const PassThroughVfs&) = delete;
  PassThroughVfs& operator=(const PassThroughVfs&) = delete;

 protected:
  explicit PassThroughVfs(const char* name) : _base(sqlite3_vfs_find(nullptr)) {
    _current = static_cast<Derived*>(this);
    _vfs = *_base;  // keeps the base's own data: its other calls are used as they are
    _vfs.pNext = nullptr;
    _vfs.zName = name;
    _vfs.szOsFile = static_cast<int>(sizeof(File)) + _base->szOsFile;
    _vfs.xOpen = &Open;
    _vfs.xDelete = &Derived::Delete;
    sqlite3_vfs_register(&_vfs, 1);
  }
  ~PassThroughVfs() {
    sqlite3_vfs_unregister(&_vfs);
    sqlite3_vfs_register(_base, 1);
    _current = nullptr;
  }

  // The layer that is live; SQLite's calls carry no pointer to it.
  static Derived& Current() { return *_current; }
  static sqlite3_vfs* Base() { return _current->_base; }
  // The base layer's file under `f`, and what the layer keeps for it.
  static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
  static State& StateOf(sqlite3_file* f) { return reinterpret_cast<File*>(f)->state; }
  static bool Starts(const char* name, const std::string& prefix) {
    return name != nullptr && std::string_view(name).starts_with(prefix);
  }

  // Hooks. Before the base layer opens `name` (its `state` is fresh), and once it has.
  static void OnOpen(const char* /*name*/, int /*flags*/, State& /*state*/) {}
  static void OnOpened(State& /*state*/) {}
  static int Write(sqlite3_file* f, const void* data, int n, sqlite3_int64 offset) {
    return Real(f)->pMethods->xWrite(Real(f), data, n, offset);
  }
  static int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); }
  static int Sync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }
  static int Delete(sqlite3_vfs*, const char* name, int syncDir) { return Base()->xDelete(Base(), name, syncDir); }

 private:
  struct File {
    sqlite3_file base;
    sqlite3_file* real;  // the base layer's file, right behind this struct
    State state;
  };

  static int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* f = reinterpret_cast<File*>(file);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->state = State{};
    Derived::OnOpen(name, flags, f->state);
    const int rc = Base()->xOpen(Base(), name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
      if (f->real->pMethods) f->real->pMethods->xClose(f->real);
      f->base.pMethods = nullptr;
      return rc;
    }
    Derived::OnOpened(f->state);
    f->base.pMethods = Methods();
    return rc;
  }

  // In a function, so that it is made once `Derived` is complete and its hooks are known.
  static const sqlite3_io_methods* Methods() {
    static constexpr sqlite3_io_methods kMethods = {
        3,
        [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); },
        [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return Real(f)->pMethods->xRead(Real(f), b, n, o); },
        &Derived::Write,
        &Derived::Truncate,
        &Derived::Sync,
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
        [](sqlite3_file* f, int offset, int n, int flags) {
          return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
        },
        [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); },
        [](sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); },
        [](sqlite3_file* f, sqlite3_int64 o, int n, void** out) {
          return Real(f)->pMethods->xFetch(Real(f), o, n, out);
        },
        [](sqlite3_file* f, sqlite3_int64 o, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), o, p); },
    };
    return &kMethods;
  }

  inline static Derived* _current = nullptr;
  sqlite3_vfs* _base;
  sqlite3_vfs _vfs{};
};
