#include "app/headless/save_trace.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

SaveTrace::SaveTrace(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    _error = "cannot create " + path + ": " + std::strerror(errno);
    return;
  }
  if (::ftruncate(fd, sizeof(SaveTraceData)) != 0) {
    _error = "cannot size " + path + ": " + std::strerror(errno);
    ::close(fd);
    return;
  }
  void* at = ::mmap(nullptr, sizeof(SaveTraceData), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);  // the mapping keeps the file
  if (at == MAP_FAILED) {
    _error = "cannot map " + path + ": " + std::strerror(errno);
    return;
  }
  _data = new (at) SaveTraceData{};  // the fresh file is all zeros, as the members start
  _data->magic.store(SaveTraceData::kMagic);
  DataManager::SetSaveWatcher(this);
}

SaveTrace::~SaveTrace() {
  if (!_data) return;
  DataManager::SetSaveWatcher(nullptr);
  ::munmap(_data, sizeof(SaveTraceData));
}

void SaveTrace::Started(bool loadedRecord) {
  if (!_data) return;
  _data->loadedRecord.store(loadedRecord ? 1 : 0);
  _data->started.store(1);
}

void SaveTrace::FrameDone(int64_t frames, int64_t clockTicks) {
  if (!_data) return;
  _frames = frames;
  _data->clockTicks.store(clockTicks);
  _data->frames.store(frames);
}

// What describes a write goes in before the flag that says one is in flight, and the flag goes
// last when it is over, so that a reader after a kill never pairs a flag with another write.
void SaveTrace::Writing(std::string_view stored) {
  if (!_data) return;
  _writingHash = SaveTraceData::Hash(stored);
  _data->writingHash.store(_writingHash);
  _data->writingFrame.store(_frames);
  _data->saving.store(1);
}

void SaveTrace::Written(std::string_view, bool ok) {
  if (!_data) return;
  if (ok) {
    _data->storedHash.store(_writingHash);
    _data->storedFrame.store(_frames);
    _data->stored.fetch_add(1);
  } else {
    _data->failed.fetch_add(1);
  }
  _data->saving.store(0);
}
