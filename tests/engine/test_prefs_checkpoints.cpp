// The write-ahead log is checkpointed by size, on the store's own thread: a commit or the per-frame
// housekeeping never runs one, and the log stays near its size limit however long the game runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/prefs_store.h"
#include "engine/settings.h"
#include "support/counting_vfs.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kCheckpointBytes = 64 * 1024;
constexpr int64_t kSizeLimit = 64 * 1024;

class StoreCheckpoints : public ::testing::Test {
 protected:
  void SetUp() override {
    path = (dir / "prefs.db").string();
    engine::Settings::Set("store.checkpoint_bytes", std::to_string(kCheckpointBytes));
    engine::Settings::Set("store.journal_size_limit", std::to_string(kSizeLimit));
  }
  void TearDown() override { engine::Settings::Reset(); }
  int64_t LogSize() const {
    std::error_code ec;
    const auto size = fs::file_size(path + "-wal", ec);
    return ec ? 0 : static_cast<int64_t>(size);
  }
  // A save-sized value that differs each time, as the player record does.
  static std::string Record(int n) { return std::string(8000, static_cast<char>('a' + n % 26)) + std::to_string(n); }

  test_support::TempDir dir{"checkpoints"};
  std::string path;
};

TEST_F(StoreCheckpoints, CommitsAndIdleNeverCheckpointOnTheCallingThread) {
  CountingVfs vfs;  // outlives the store's connections
  {
    engine::SqlitePrefsStore store(path);
    ASSERT_TRUE(store.IsOpen());
    vfs.Reset();  // creating the file wrote it; from here on only checkpoints do
    for (int i = 0; i < 400; ++i) {
      store.SetString("Player_KEPA", Record(i));
      ASSERT_TRUE(store.Flush());
      store.Idle();  // what every frame calls
    }
    store.WaitForCheckpoints();
    EXPECT_EQ(vfs.OnOwnThread(), 0) << "a commit or Idle wrote the database file: it checkpointed";
    EXPECT_GT(vfs.OnOtherThreads(), 0);
    EXPECT_GT(store.BackgroundCheckpoints(), 0u);
    EXPECT_EQ(store.GetString("Player_KEPA"), Record(399));
  }
  engine::SqlitePrefsStore reopened(path);
  EXPECT_EQ(reopened.GetString("Player_KEPA"), Record(399));
}

TEST_F(StoreCheckpoints, TheLogStaysNearItsLimitOverManyCommits) {
  engine::SqlitePrefsStore store(path);
  int64_t largest = 0;
  for (int i = 0; i < 400; ++i) {
    store.SetString("Player_KEPA", Record(i));
    ASSERT_TRUE(store.Flush());
    // Waiting makes the run the same every time; in play the thread catches up on its own.
    store.WaitForCheckpoints();
    largest = std::max(largest, LogSize());
  }
  // The commit that passed the checkpoint size, and the next one, are in the log at most.
  EXPECT_LE(largest, kCheckpointBytes + 48 * 1024);
  EXPECT_GT(store.BackgroundCheckpoints(), 10u);

  // A burst far beyond the limit (a reset, a restore) grows the log once; it is cut back after.
  for (int k = 0; k < 60; ++k) store.SetString("burst" + std::to_string(k), Record(k));
  ASSERT_TRUE(store.Flush());
  EXPECT_GT(LogSize(), 4 * kSizeLimit);
  store.WaitForCheckpoints();
  store.SetString("Player_KEPA", Record(1));
  ASSERT_TRUE(store.Flush());
  EXPECT_LE(LogSize(), kSizeLimit);
  EXPECT_EQ(store.GetString("burst59"), Record(59));
}

}  // namespace
