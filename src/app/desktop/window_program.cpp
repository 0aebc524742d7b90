/*
 * Resolves the running executable's own location, derives candidate paths from it and execs them
 * in order, so code after a call to execv runs only when that call failed.
 */
#include "app/desktop/window_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace fs = std::filesystem;

namespace {
constexpr const char* kWindowProgram = "dumpling-window";
}

std::vector<std::string> WindowProgramPaths() {
  std::error_code ec;
  // The kernel's link gives the real path whatever argv[0], PATH or the working directory say.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // With an empty list StartWindowProgram skips its loop and goes straight to the "not installed"
  // message.
  if (ec || exe.empty()) return {};
  const fs::path dir = exe.parent_path();
  // For /opt/x/bin/dumpling: /opt/x/bin/dumpling-window, then /opt/x/lib/dumpling/dumpling-window.
  return {(dir / kWindowProgram).string(),
          (dir.parent_path() / "lib" / "dumpling" / kWindowProgram).lexically_normal().string()};
}

int StartWindowProgram(char** argv) {
  const std::vector<std::string> paths = WindowProgramPaths();
  std::string tried;
  for (const std::string& path : paths) {
    ::execv(path.c_str(), argv);
    // Only a missing program sends us on to the next place; anything else is worth saying as is.
    const int error = errno;
    if (error != ENOENT && error != ENOTDIR) {
      std::cerr << "dumpling: the window program " << path << " cannot be started: " << std::strerror(error) << "\n";
      return 1;
    }
    tried += (tried.empty() ? "" : ", ") + path;
  }
  std::cerr << "dumpling: the window program " << kWindowProgram << " is not installed (looked for " << tried
            << "); --headless, --simulate and the save commands work without it\n";
  return 1;
}
