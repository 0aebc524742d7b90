#pragma once
// A store or a game on a folder it may not write, as on a read-only disk or in another user's
// home. Root writes anywhere, so a test run as root runs `body` as nobody.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

// Runs `body` in a forked copy of the test that cannot write `readOnlyDir`; the child's own
// assertions decide its exit code, and a failing one fails the test. The folder is writable again
// afterwards.
inline void WithoutWriteAccess(const std::filesystem::path& readOnlyDir, const std::function<void()>& body) {
  ASSERT_EQ(::chmod(readOnlyDir.c_str(), 0555), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(2);
    body();
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::chmod(readOnlyDir.c_str(), 0755);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
