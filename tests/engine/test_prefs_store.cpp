#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/log.h"
#include "engine/prefs_store.h"

namespace {

namespace fs = std::filesystem;

class SqliteStore : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("dumpling-prefs-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / "prefs.db").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
  std::string path;
};

TEST_F(SqliteStore, ValuesSurviveReopenOnlyOnceFlushed) {
  {
    engine::SqlitePrefsStore store(path);
    ASSERT_TRUE(store.IsOpen());
    store.SetInt("sound", 1);
    store.SetString("Player_KEPA", "committed");
    store.Flush();
    store.SetString("Player_KEPA", "pending");
    EXPECT_EQ(store.GetString("Player_KEPA"), "pending");  // reads see the open transaction
  }
  // The destructor flushes, as a normal exit does.
  engine::SqlitePrefsStore store(path);
  EXPECT_EQ(store.GetInt("sound"), 1);
  EXPECT_EQ(store.GetString("Player_KEPA"), "pending");
}

TEST_F(SqliteStore, KindsDoNotMixAndMissingKeysGiveDefaults) {
  engine::SqlitePrefsStore store(path);
  store.SetInt("n", 5);
  store.SetString("t", "饺子");
  EXPECT_EQ(store.GetString("n", "def"), "def");
  EXPECT_EQ(store.GetInt("t", -1), -1);
  EXPECT_EQ(store.GetString("t"), "饺子");
  EXPECT_TRUE(store.HasKey("n"));
  EXPECT_FALSE(store.HasKey("absent"));
  EXPECT_EQ(store.GetInt("absent", 9), 9);
  store.DeleteKey("n");
  EXPECT_FALSE(store.HasKey("n"));
  store.SetString("empty", "");
  EXPECT_TRUE(store.HasKey("empty"));
  EXPECT_EQ(store.GetString("empty", "x"), "");
}

TEST_F(SqliteStore, AFileThatIsNotADatabaseIsSetAsideNotOverwritten) {
  { std::ofstream(path) << "this is not sqlite, but it is someone's file"; }
  engine::LogCapture log;
  engine::SqlitePrefsStore store(path);
  EXPECT_TRUE(store.IsOpen());
  EXPECT_TRUE(log.Contains("moved aside", engine::LogLevel::Error));
  int aside = 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find("prefs.db.unreadable-") == 0) ++aside;
  EXPECT_EQ(aside, 1);
  store.SetInt("k", 1);
  store.Flush();
  EXPECT_EQ(store.GetInt("k"), 1);
}

TEST_F(SqliteStore, CheckpointsOnlyFromIdle) {
  engine::SqlitePrefsStore store(path);
  store.SetCheckpointEvery(3);
  for (int i = 0; i < 5; ++i) {
    store.SetInt("k", i);
    store.Flush();
  }
  const auto walBefore = fs::file_size(path + "-wal");
  EXPECT_GT(walBefore, 0u);
  store.Idle();
  // A passive checkpoint copies the pages back; the log is reused from its start afterwards.
  store.SetInt("k", 99);
  store.Flush();
  EXPECT_LE(fs::file_size(path + "-wal"), walBefore);
  EXPECT_EQ(store.GetInt("k"), 99);
}

TEST(MemoryStore, BehavesLikeTheFileStore) {
  engine::MemoryPrefsStore store;
  store.SetInt("a", 1);
  store.SetString("b", "x");
  EXPECT_EQ(store.GetInt("b", 7), 7);
  EXPECT_EQ(store.GetString("a", "d"), "d");
  store.Flush();
  EXPECT_EQ(store.Flushes(), 1);
}

}  // namespace
