#pragma once
// The headless player's save trace (--save-trace FILE), for crash trials: a small file mapped into
// memory in which the run keeps, frame by frame, how far it got and which text of the player
// record it last stored. The process writes it with plain stores into shared memory, so a run
// killed without warning leaves it exactly as it was at the kill, and tracing costs the run no
// system calls. A trial then compares the record it finds in the store with the trace: it must be
// the last stored text or the one whose write was in flight.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "player/data_manager.h"

struct SaveTraceData {
  static constexpr uint64_t kMagic = 0x31656361727453ull;  // "Strace1", little end first
  std::atomic<uint64_t> magic;
  std::atomic<int64_t> started;       // 1 once the game is up: record loaded, scene in place
  std::atomic<int64_t> loadedRecord;  // at that point: 1 when the start found a stored record
  std::atomic<int64_t> frames;        // frames completed (their end-of-frame save included)
  std::atomic<int64_t> clockTicks;    // the device clock after the last completed frame
  std::atomic<int64_t> saving;        // 1 while a write of the record is in flight
  std::atomic<uint64_t> writingHash;  // the text being written, and the frames completed then
  std::atomic<int64_t> writingFrame;
  std::atomic<uint64_t> storedHash;   // the last text stored, and the frames completed then
  std::atomic<int64_t> storedFrame;
  std::atomic<int64_t> stored;        // writes stored, and writes that failed
  std::atomic<int64_t> failed;

  // FNV-1a, 64 bits: tells the record's texts apart.
  static uint64_t Hash(std::string_view text) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const unsigned char c : text) h = (h ^ c) * 0x100000001b3ull;
    return h;
  }
};
static_assert(std::atomic<int64_t>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free,
              "the trace is shared with the process that reads it after a kill");

class SaveTrace final : public DataManager::SaveWatcher {
 public:
  // Creates (or empties) `path`; Ok() is false, with the reason, when it cannot be mapped.
  explicit SaveTrace(const std::string& path);
  ~SaveTrace() override;
  SaveTrace(const SaveTrace&) = delete;
  SaveTrace& operator=(const SaveTrace&) = delete;

  bool Ok() const { return _data != nullptr; }
  const std::string& Error() const { return _error; }

  void Started(bool loadedRecord);
  void FrameDone(int64_t frames, int64_t clockTicks);

  void Writing(std::string_view stored) override;
  void Written(std::string_view stored, bool ok) override;

 private:
  SaveTraceData* _data = nullptr;
  int64_t _frames = 0;
  uint64_t _writingHash = 0;  // Written is told the same text as the Writing before it
  std::string _error;
};
