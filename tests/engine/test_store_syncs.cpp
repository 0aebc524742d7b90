// A store in a folder that goes when its run ends syncs nothing; every other store syncs as it did.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/prefs_store.h"
#include "support/sync_counting_vfs.h"

namespace {

namespace fs = std::filesystem;

struct SyncCase {
  const char* name;
  engine::StoreDurability durability;
  bool syncs;
};

class StoreSyncs : public ::testing::TestWithParam<SyncCase> {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("dumpling-syncs-" + std::to_string(::getpid()) + "-" + GetParam().name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / "prefs.db").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
  std::string path;
};

// The whole life of a store: made, written, its log copied back by the background thread, closed.
TEST_P(StoreSyncs, FromMakingTheFileToClosingIt) {
  const SyncCase& c = GetParam();
  {
    SyncCountingVfs vfs;
    {
      engine::SqlitePrefsStore store(path, c.durability);
      ASSERT_TRUE(store.IsOpen());
      store.SetCheckpointBytes(1);  // every commit asks for a checkpoint
      for (int i = 0; i < 3; ++i) {
        store.SetString("Player_KEPA", std::string(3000, static_cast<char>('a' + i)));
        ASSERT_TRUE(store.Flush());
        store.WaitForCheckpoints();
      }
      EXPECT_GE(store.BackgroundCheckpoints(), 1u);
    }
    if (c.syncs) EXPECT_GT(vfs.Syncs(), 0);
    else EXPECT_EQ(vfs.Syncs(), 0);
  }
  // Closed whole either way: the next run reads what the last one committed.
  engine::SqlitePrefsStore reopened(path);
  EXPECT_EQ(reopened.GetString("Player_KEPA"), std::string(3000, 'c'));
}

INSTANTIATE_TEST_SUITE_P(Durability, StoreSyncs,
                         ::testing::Values(SyncCase{"kept", engine::StoreDurability::Kept, true},
                                           SyncCase{"throwaway", engine::StoreDurability::Throwaway, false}),
                         [](const ::testing::TestParamInfo<SyncCase>& p) { return std::string(p.param.name); });

}  // namespace
