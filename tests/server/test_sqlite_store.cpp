// The SQLite backend's write-ahead log under a server that never pauses: checkpoints run off the
// requests' path, and the log still starts afresh instead of growing with every count.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "server/player_store.h"

namespace {

namespace fs = std::filesystem;

TEST(SqliteStore, TheLogStaysNearItsCheckpointSizeUnderCountsWithoutAPause) {
  const fs::path dir = fs::temp_directory_path() / ("dumpling-sqlite-store-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    std::string error;
    auto store = OpenPlayerStore("", dir.string(), std::string(DUMPLING_ASSETS_DIR) + "/server", StoreOptions{}, error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store->Connect("p1", "g", {"token", "p1", "key"}, "2026-05-04 10:00:00").Ok());
    // Four requests' threads counting as fast as they can: never a quiet moment for the log.
    constexpr int kThreads = 4, kEach = 3000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&] {
        for (int i = 0; i < kEach; ++i) store->AddAdCount("p1", {false, "2026-05-04", "2026-05-04 10:00", 50, 0});
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(store->FindPlayer("p1").value.adCount, kThreads * kEach);
    // One count is one page of the log: without checkpoints it would hold all 12,000. How far the
    // log runs ahead of its checkpoints depends on how busy the machine is (a loaded one let it
    // reach 4,500 pages), so the bound is two thirds of the whole, which only a log that is never
    // started afresh passes.
    const auto wal = fs::file_size(dir / "server.db-wal");
    const auto page = 4096 + 24;
    EXPECT_LT(wal, static_cast<uintmax_t>(kThreads * kEach * 2 / 3) * page)
        << "the log was not copied back while the counts went on";
  }
  fs::remove_all(dir);
}

}  // namespace
