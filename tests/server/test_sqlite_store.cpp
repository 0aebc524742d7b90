// The SQLite backend's write-ahead log under a server that never pauses: checkpoints run off the
// requests' path, and the log still starts afresh instead of growing with every count; and what
// a power cut leaves of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "online/realname/id_messages.h"
#include "server/player_store.h"
#include "support/power_cut_vfs.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// An ordinary video on the day of the cut, with no cap that could refuse it.
AdvertCount Ordinary() {
  AdvertCount advert;
  advert.day = "2026-05-04";
  advert.minute = "2026-05-04 10:00";
  advert.dailyCap = 1000000;
  return advert;
}

TEST(SqliteStore, TheLogStaysNearItsCheckpointSizeUnderCountsWithoutAPause) {
  const test_support::TempDir dir("sqlite-store");
  {
    std::string error;
    auto store = OpenPlayerStore("", dir.string(), std::string(DUMPLING_ASSETS_DIR) + "/server", StoreOptions{}, error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store->Connect("p1", "g", "", {"token", "p1", "key"}, "2026-05-04 10:00:00").Ok());
    // Four requests' threads counting as fast as they can: never a quiet moment for the log.
    constexpr int kThreads = 4, kEach = 3000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&] {
        for (int i = 0; i < kEach; ++i) store->AddAdCount("p1", {false, "2026-05-04", "2026-05-04 10:00", 50, 0});
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(store->FindPlayer("p1").value.adCount, kThreads * kEach);
    // One count is two pages of the log, the player's row and the day's count: without checkpoints
    // it would hold all 24,000. How far the log runs ahead of its checkpoints depends on how busy
    // the machine is (a loaded one let it reach 4,500 pages at one page a count), so the bound is
    // two thirds of the whole, which only a log that is never started afresh passes.
    constexpr int kPagesPerCount = 2;
    const auto wal = fs::file_size(dir / "server.db-wal");
    const auto page = 4096 + 24;
    EXPECT_LT(wal, static_cast<uintmax_t>(kThreads * kEach * kPagesPerCount * 2 / 3) * page)
        << "the log was not copied back while the counts went on";
  }
}

// A power cut after any answered payout: the files as the disk holds them then (every write since
// the last sync undone) still hold that payout and every one before it, so none is lost and none
// can be paid twice; with it, everything committed before it, however lightly. The counts in
// between are many (the log fills and is copied back by the checkpoint thread meanwhile), and
// commit without a sync of their own. A verified real-name result is kept in the same way.
TEST(SqliteStore, APowerCutAfterAnAnsweredPayoutLosesNoPayout) {
  const test_support::TempDir dir("power-cut");
  const std::string schemaDir = std::string(DUMPLING_ASSETS_DIR) + "/server";
  {
    PowerCutVfs vfs((dir / "server.db").string());  // outlives the store's connections
    std::string error;
    auto store = OpenPlayerStore("", dir.string(), schemaDir, StoreOptions{}, error);
    ASSERT_TRUE(store) << error;
    const std::vector<std::string> players = {"p1", "p2", "p3"};
    for (const std::string& p : players) {
      ASSERT_TRUE(store->Connect(p, "g", "", {"token-" + p, p, "key"}, "2026-05-04 10:00:00").Ok());
      ASSERT_TRUE(store->BindWeChat(p, "user-" + p, "open-" + p).Ok());
    }
    std::vector<std::pair<std::string, std::string>> paid;  // (player, withdraw id), as answered
    std::map<std::string, int> countedBeforePayout;
    std::map<std::string, int> counted;
    constexpr int kRounds = 8, kCounts = 160;
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(round);
      const std::string& player = players[static_cast<size_t>(round) % players.size()];
      for (int i = 0; i < kCounts; ++i) {
        const std::string& p = players[static_cast<size_t>(i) % players.size()];
        ASSERT_TRUE(store->AddAdCount(p, Ordinary()).Ok());
        ++counted[p];
      }
      countedBeforePayout = counted;
      PayoutRequest payout;
      payout.withdrawId = "w" + std::to_string(round);
      payout.amount = 3000;
      const StoreResult<PayoutResult> result = store->Withdraw(player, payout, "2026-05-04 10:00:00");
      ASSERT_TRUE(result.Ok());
      ASSERT_EQ(result.value.decision, PayoutDecision::Paid);
      paid.emplace_back(player, payout.withdrawId);
      if (round == 2) {
        StoredRealName verified;
        verified.playerId = player;
        verified.realName = "张三";
        verified.idMasked = "**************1234";
        verified.idDigest = std::string(32, 'b');
        verified.status = kIdStatusVerified;
        verified.pi = "pi-1";
        ASSERT_TRUE(store->PutRealName(verified).Ok());
      }
      // What comes after the answer may be lost with the cut; it must not take the payout along.
      for (int i = 0; i < 5; ++i) ASSERT_TRUE(store->AddAdCount(player, Ordinary()).Ok());
      ASSERT_GT(vfs.Unsynced(), 0u) << "the cut comes with changes the disk does not hold yet";

      const fs::path cut = dir / ("cut-" + std::to_string(round));
      ASSERT_TRUE(vfs.CutTo(cut));
      auto after = OpenPlayerStore("sqlite:" + (cut / "server.db").string(), dir.string(), schemaDir, StoreOptions{},
                                   error);
      ASSERT_TRUE(after) << error;
      for (const auto& [p, id] : paid) {
        const StoreResult<std::vector<LedgerEntry>> ledger = after->Ledger(p);
        ASSERT_TRUE(ledger.Ok());
        EXPECT_TRUE(std::any_of(ledger.value.begin(), ledger.value.end(),
                                [&](const LedgerEntry& e) { return e.withdrawId == id; }))
            << p << " " << id << " is not in the ledger after the cut";
        // A second ask is told its first answer again: nothing is paid twice.
        PayoutRequest again;
        again.withdrawId = id;
        again.amount = 3000;
        const StoreResult<PayoutResult> replay = after->Withdraw(p, again, "2026-05-04 10:01:00");
        ASSERT_TRUE(replay.Ok());
        EXPECT_EQ(replay.value.decision, PayoutDecision::Replayed) << p << " " << id;
      }
      for (const std::string& p : players) {
        const StoreResult<StoredPlayer> stored = after->FindPlayer(p);
        ASSERT_TRUE(stored.Ok()) << p;
        EXPECT_GE(stored.value.adCount, countedBeforePayout[p]) << p << ": a count committed before the payout";
      }
      if (round >= 2) {
        EXPECT_EQ(after->FindRealName(players[2]).value.pi, "pi-1") << "the verified result";
      }
    }
  }
}

}  // namespace
