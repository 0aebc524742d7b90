// The SQLite file of a data directory that goes when its run ends syncs nothing, not even for a
// change that must outlive a power cut elsewhere; a file kept, or named apart from that folder,
// syncs as ever.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "server/player_store.h"
#include "support/sync_counting_vfs.h"

namespace {

namespace fs = std::filesystem;

struct ServerSyncCase {
  const char* name;
  bool throwawayFolder;
  bool namedApart;  // "sqlite:PATH" outside the data directory
  bool syncs;
};

class ServerStoreSyncs : public ::testing::TestWithParam<ServerSyncCase> {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("dumpling-server-syncs-" + std::to_string(::getpid()) + "-" + GetParam().name);
    fs::remove_all(root);
    fs::create_directories(root / "data");
    fs::create_directories(root / "apart");
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

// Made, a player and more counts than fill one log (so the background checkpoint runs), tables
// published (a commit synced on its own in a kept file), closed.
TEST_P(ServerStoreSyncs, FromMakingTheFileToClosingIt) {
  const ServerSyncCase& c = GetParam();
  const std::string db = c.namedApart ? "sqlite:" + (root / "apart" / "server.db").string() : std::string();
  const std::string schema = std::string(DUMPLING_ASSETS_DIR) + "/server";
  StoreOptions options;
  options.dataDirThrowaway = c.throwawayFolder;
  {
    SyncCountingVfs vfs;
    {
      std::string error;
      auto store = OpenPlayerStore(db, (root / "data").string(), schema, options, error);
      ASSERT_TRUE(store) << error;
      ASSERT_TRUE(store->Connect("p1", "g", "", {"token", "p1", "key"}, "2026-05-04 10:00:00").Ok());
      for (int i = 0; i < 1100; ++i)
        ASSERT_TRUE(store->AddAdCount("p1", {false, "2026-05-04", "2026-05-04 10:00", 1000000, 0}).Ok());
      ASSERT_TRUE(store->PublishTables("{\"TableList\": []}", 0, "2026-05-04 10:00:00").Ok());
    }
    if (c.syncs) EXPECT_GT(vfs.Syncs(), 0);
    else EXPECT_EQ(vfs.Syncs(), 0);
  }
  std::string error;
  auto reopened = OpenPlayerStore(db, (root / "data").string(), schema, StoreOptions{}, error);
  ASSERT_TRUE(reopened) << error;
  EXPECT_EQ(reopened->FindPlayer("p1").value.adCount, 1100);
}

INSTANTIATE_TEST_SUITE_P(Durability, ServerStoreSyncs,
                         ::testing::Values(ServerSyncCase{"kept", false, false, true},
                                           ServerSyncCase{"throwaway", true, false, false},
                                           ServerSyncCase{"throwaway_but_named_apart", true, true, true}),
                         [](const ::testing::TestParamInfo<ServerSyncCase>& p) { return std::string(p.param.name); });

}  // namespace
