#include "engine/data_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kPrivateFolder = 0700;
constexpr mode_t kPrivateFile = 0600;

}  // namespace

bool DataDirectory::IsGameFile(const std::string& name) {
  static const char* const kPrefixes[] = {"prefs.", "prefs-", "dumpling.", "host.log", "settings.json", "screenshot-"};
  for (const char* p : kPrefixes)
    if (name.rfind(p, 0) == 0) return true;
  return false;
}

bool DataDirectory::Prepare(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "no data directory was named";
    return false;
  }
  // The folders that are missing, innermost last, so each is made with its parent there.
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path p = fs::absolute(path, ec); !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), kPrivateFolder) != 0 && errno != EEXIST) {
      error = "cannot create " + it->string() + ": " + std::strerror(errno);
      return false;
    }
  }
  if (!fs::is_directory(path, ec)) {
    error = path + " is not a folder";
    return false;
  }
  for (const auto& entry : fs::directory_iterator(path, ec)) {
    struct stat st {};
    const std::string file = entry.path().string();
    if (!IsGameFile(entry.path().filename().string()) || ::lstat(file.c_str(), &st) != 0) continue;
    // Only our own regular files: a link is followed by chmod and may lead anywhere.
    if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
      ::chmod(file.c_str(), st.st_mode & kPrivateFile);
  }
  return true;
}

std::string DataDirectory::MakeTemporary(const std::string& prefix, std::string& error) {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) {
    error = "no temporary folder: " + ec.message();
    return {};
  }
  std::string path = (base / (prefix + "XXXXXX")).string();
  if (::mkdtemp(path.data()) == nullptr) {  // mode 0700
    error = "cannot create a folder in " + base.string() + ": " + std::strerror(errno);
    return {};
  }
  return path;
}

DataDirLock::~DataDirLock() {
  if (_fd >= 0) ::close(_fd);
}

DataDirLock::Result DataDirLock::Acquire(const std::string& dataDir) {
  const std::string path = dataDir + "/" + FileName();
  _fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kPrivateFile);
  // flock works on a descriptor opened for reading too, so a read-only folder with a lock file
  // still keeps two games apart.
  if (_fd < 0) _fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (_fd < 0) return Result::Unavailable;
  // flock, not fcntl: an fcntl lock goes away when any descriptor of the file is closed anywhere
  // in the process; this one lives as long as this descriptor.
  if (::flock(_fd, LOCK_EX | LOCK_NB) == 0) return Result::Held;
  const int err = errno;
  ::close(_fd);
  _fd = -1;
  return err == EWOULDBLOCK ? Result::Busy : Result::Unavailable;
}

}  // namespace engine
