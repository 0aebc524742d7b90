// A process saving the record in a loop is killed at random moments; every time, the store must
// reopen with a record that loads and is one of the versions that were committed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "player/data_manager.h"
#include "core/tables/table_manager.h"
#include "engine/engine.h"
#include "engine/node.h"
#include "engine/prefs_store.h"
#include "engine/random.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Child: saves Gold = 1, 2, 3, ... and reports each value after its save has returned.
[[noreturn]] void SaveForever(const std::string& path, int reportFd) {
  engine::SqlitePrefsStore store(path);
  // A log of a few saves: the background thread is checkpointing most of the time, so many kills
  // land in the middle of one.
  store.SetCheckpointBytes(32 * 1024);
  engine::PrefsStore::SetCurrent(&store);
  TableManager::Init();
  engine::Engine game;
  auto* data = game.CreateNode("Services")->AddComponent<DataManager>();
  data->Init();
  int64_t gold = data->PlayerData()->Gold;
  for (;;) {
    data->PlayerData()->Gold = ++gold;
    data->PlayerData()->NickName = "saver " + std::to_string(gold);
    data->SavePlayerData();
    game.Tick(0.016f);  // the frame's housekeeping, as in play
    if (write(reportFd, &gold, sizeof gold) != sizeof gold) _exit(3);
  }
}

TEST(Durability, KilledMidSaveLeavesACommittedRecord) {
  const test_support::TempDir dir("durability");
  const std::string path = (dir / "prefs.db").string();
  std::mt19937 rng(20261223);
  int64_t lastReported = 0;

  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      SaveForever(path, fds[1]);
    }
    close(fds[1]);
    // Let it save for a random while, then kill it without warning.
    int64_t reported = lastReported;
    const int wanted = 20 + static_cast<int>(rng() % 400);
    for (int i = 0; i < wanted; ++i) {
      int64_t v = 0;
      if (read(fds[0], &v, sizeof v) != sizeof v) break;
      reported = v;
    }
    usleep(rng() % 3000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Drain what the child reported before it died.
    int64_t v = 0;
    while (read(fds[0], &v, sizeof v) == sizeof v) reported = v;
    close(fds[0]);

    engine::SqlitePrefsStore store(path);
    ASSERT_TRUE(store.IsOpen());
    engine::PrefsStore::SetCurrent(&store);
    TableManager::Init();
    {
      engine::Engine game;
      auto* data = game.CreateNode("Services")->AddComponent<DataManager>();
      auto decoded = data->decrypt(store.GetString(DataManager::kPlayerKey));
      ASSERT_TRUE(decoded.has_value());
      auto record = DataManager::PlayerDataFromText(*decoded);
      ASSERT_TRUE(record.has_value());
      // Either the last reported save or the one in flight when the kill came.
      EXPECT_GE(record->Gold, reported);
      EXPECT_LE(record->Gold, reported + 1);
      EXPECT_EQ(record->NickName, "saver " + std::to_string(record->Gold));
      lastReported = record->Gold;
    }
    engine::PrefsStore::SetCurrent(nullptr);
  }
  EXPECT_GT(lastReported, 24);
}

}  // namespace
