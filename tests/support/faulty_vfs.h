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

#include "support/pass_through_vfs.h"

struct FaultyVfsFile {
  bool watched = false;
};

class FaultyVfs : public PassThroughVfs<FaultyVfs, FaultyVfsFile> {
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
      : PassThroughVfs("dumpling-faulty"), _prefix(std::move(prefix)), _owner(std::this_thread::get_id()) {}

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
  friend PassThroughVfs;
  static constexpr int Index(Op op) { return static_cast<int>(op); }

  static void OnOpen(const char* name, int, FaultyVfsFile& file) { file.watched = Starts(name, Current()._prefix); }

  // True when this call of `op` on `f` is to fail.
  static bool Fails(sqlite3_file* f, Op op) {
    FaultyVfs& self = Current();
    if (!StateOf(f).watched) return false;
    const bool own = std::this_thread::get_id() == self._owner;
    if ((self._threads == Threads::Own && !own) || (self._threads == Threads::Other && own)) return false;
    const int n = ++self._calls[Index(op)];
    if (!self._armed || op != self._op || n < self._at || (n > self._at && !self._sticky)) return false;
    ++self._failed;
    return true;
  }

  static int Write(sqlite3_file* f, const void* data, int n, sqlite3_int64 offset) {
    if (!Fails(f, Op::Write)) return PassThroughVfs::Write(f, data, n, offset);
    if (Current()._error == Errno::Io) return SQLITE_IOERR_WRITE;
    if (n > 1) Real(f)->pMethods->xWrite(Real(f), data, n / 2, offset);
    return SQLITE_FULL;
  }
  static int Sync(sqlite3_file* f, int flags) {
    if (!Fails(f, Op::Sync)) return PassThroughVfs::Sync(f, flags);
    return Current()._error == Errno::Io ? SQLITE_IOERR_FSYNC : SQLITE_FULL;
  }
  static int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    if (!Fails(f, Op::Truncate)) return PassThroughVfs::Truncate(f, size);
    return Current()._error == Errno::Io ? SQLITE_IOERR_TRUNCATE : SQLITE_FULL;
  }

  std::string _prefix;
  std::thread::id _owner;
  std::atomic<int> _calls[3] = {0, 0, 0};
  std::atomic<int> _failed{0};
  std::atomic<bool> _armed{false};
  Threads _threads = Threads::Any;
  Op _op = Op::Write;
  int _at = 0;
  Errno _error = Errno::NoSpace;
  bool _sticky = false;
};
