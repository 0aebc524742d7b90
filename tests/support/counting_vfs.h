#pragma once
// An SQLite file layer over the default one that counts the writes to database files (not to
// their logs) by the thread that makes them. In WAL mode a commit writes only the log; the
// database file itself is written by checkpoints alone, so the counts tell which thread ran the
// checkpoints. One at a time; it becomes the default for the connections opened while it lives
// (close them all before it goes).
#include <sqlite3.h>

#include <atomic>
#include <thread>

#include "support/pass_through_vfs.h"

struct CountingVfsFile {
  bool database = false;
};

class CountingVfs : public PassThroughVfs<CountingVfs, CountingVfsFile> {
 public:
  CountingVfs() : PassThroughVfs("dumpling-counting"), _owner(std::this_thread::get_id()) {}

  // Database file writes on the thread that made this object, and on every other thread.
  int OnOwnThread() const { return _own.load(); }
  int OnOtherThreads() const { return _other.load(); }
  void Reset() {
    _own = 0;
    _other = 0;
  }

 private:
  friend PassThroughVfs;

  static void OnOpen(const char*, int flags, CountingVfsFile& file) { file.database = (flags & SQLITE_OPEN_MAIN_DB) != 0; }

  static int Write(sqlite3_file* f, const void* data, int n, sqlite3_int64 offset) {
    if (StateOf(f).database) {
      CountingVfs& self = Current();
      if (std::this_thread::get_id() == self._owner) ++self._own;
      else ++self._other;
    }
    return PassThroughVfs::Write(f, data, n, offset);
  }

  std::thread::id _owner;
  std::atomic<int> _own{0};
  std::atomic<int> _other{0};
};
