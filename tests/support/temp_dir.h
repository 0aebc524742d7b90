#pragma once
// A throw-away folder for one test: made empty and unique (two test programs, or two runs of one,
// never share it), removed with everything in it when the test is over. With
// DUMPLING_KEEP_TEST_DIRS set in the environment it is kept, and its path is printed, so a failed
// run's files can be looked at afterwards.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace test_support {

class TempDir {
 public:
  // `tag` names the folder (/tmp/dumpling-<tag>-XXXXXX), for whoever reads a kept one.
  explicit TempDir(const std::string& tag = "test") {
    std::string pattern = (std::filesystem::temp_directory_path() / ("dumpling-" + tag + "-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a folder like " + pattern);
    _path = name.data();
  }
  ~TempDir() {
    if (Kept()) {
      std::fprintf(stderr, "kept %s\n", _path.c_str());
      return;
    }
    // A test may leave parts of it unwritable (a read-only store); they go too.
    Unlock(_path);
    std::error_code ec;
    std::filesystem::remove_all(_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // As a std::filesystem::path is used, so that a fixture's folder member can become one of these.
  const std::filesystem::path& Path() const { return _path; }
  std::string string() const { return _path.string(); }
  const char* c_str() const { return _path.c_str(); }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return _path / name; }
  operator const std::filesystem::path&() const { return _path; }

  // Everything in it removed, the folder kept.
  void Clear() const {
    for (const auto& e : std::filesystem::directory_iterator(_path)) std::filesystem::remove_all(e.path());
  }

  static bool Kept() {
    const char* keep = std::getenv("DUMPLING_KEEP_TEST_DIRS");
    return keep != nullptr && *keep != '\0' && std::string(keep) != "0";
  }

 private:
  static void Unlock(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec)) Unlock(it->path());
  }

  std::filesystem::path _path;
};

}  // namespace test_support
