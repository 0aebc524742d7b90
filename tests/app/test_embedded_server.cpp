// The game server inside the game: started with the session when server.url is empty, reached
// over loopback at the address the session points server.url at, gone (and the setting back) when
// the session ends, with every change it committed still in its database.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "app/embedded_server.h"
#include "app/game_session.h"
#include "core/storage/cryption.h"
#include "engine/host.h"
#include "engine/settings.h"
#include "frontend_support.h"
#include "online/network/net_messages.h"

namespace {

using namespace frontend_test;

// Counts the player's rows over a read-only connection of its own, which cannot create a missing
// file. A failed open or prepare gives -1, so it can't be mistaken for a database that holds no
// such player (0).
int PlayersIn(const std::string& dbPath, const std::string& playerId) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when the open fails, and it still has to be closed.
    sqlite3_close(db);
    return -1;
  }
  sqlite3_stmt* s = nullptr;
  int n = -1;
  if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM players WHERE player_id = ?1", -1, &s, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(s, 1, playerId.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(s) == SQLITE_ROW) n = sqlite3_column_int(s, 0);
  }
  // The statement goes first: sqlite3_close refuses with SQLITE_BUSY while one is still open.
  // Finalizing the null left by a failed prepare does nothing.
  sqlite3_finalize(s);
  sqlite3_close(db);
  return n;
}

class EmbeddedServerTest : public ::testing::Test {
 protected:
  // Settings are shared by the whole process, so a server.url left by one test would decide which
  // server the next one uses.
  void SetUp() override { engine::Settings::Reset(); }
  void TearDown() override { engine::Settings::Reset(); }
};

TEST_F(EmbeddedServerTest, ServesTheGameOnLoopbackAndKeepsWhatItCommitted) {
  TempDir dir("embedded");
  engine::NullHost host;
  // Declared outside the block because the checks after the session's end still need the port.
  int port = 0;
  const std::string player = "embedded-player-1";
  {
    GameSession session(dir.Path(), &host);
    ASSERT_TRUE(session.Start(false));
    EmbeddedServer* server = Must(session.Server());
    port = server->Port();
    ASSERT_GT(port, 0);
    EXPECT_EQ(engine::Settings::Get("server.url"), "http://127.0.0.1:" + std::to_string(port) + "/");

    httplib::Client client("127.0.0.1", port);
    auto version = client.Get("/version");
    // A request that got no response converts to false; stopping here keeps the next line from
    // dereferencing it.
    ASSERT_TRUE(version);
    EXPECT_EQ(version->status, 200);
    VersionJson record;
    EXPECT_TRUE(engine::ParseRecord(version->body, record)) << version->body;
    auto region = client.Get("/json/");
    ASSERT_TRUE(region);
    EXPECT_EQ(region->status, 200);

    // The request body is encrypted with the key the settings hold at this point, after the
    // session has started.
    const std::string key = engine::Settings::Get("text_key");
    auto connect = client.Post("/connect", {{net_header::kToken, ""}},
                               Cryption(key).ConductEncryption(engine::ToJsonText(ConnectReq{player, "test"})),
                               net_header::kJsonContentType);
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->status, 200);
  }
  EXPECT_EQ(engine::Settings::Get("server.url"), "") << "the setting is put back when the server stops";
  httplib::Client late("127.0.0.1", port);
  late.set_connection_timeout(std::chrono::seconds(1));
  EXPECT_FALSE(late.Get("/version")) << "nothing listens any more";
  // Read after the session is destroyed, so the row has to come from the file and not from a live
  // server.
  EXPECT_EQ(PlayersIn(dir.File("server/server.db"), player), 1);
  EXPECT_TRUE(std::filesystem::exists(dir.File("server/server.log")));
}

TEST_F(EmbeddedServerTest, AnOutsideServerIsUsedAsItIs) {
  TempDir dir("outside");
  // Set before the session is built. Start is never called, so nothing has to listen on port 9.
  engine::Settings::Set("server.url", "http://127.0.0.1:9/");
  engine::NullHost host;
  GameSession session(dir.Path(), &host);
  EXPECT_EQ(session.Server(), nullptr);
  EXPECT_EQ(engine::Settings::Get("server.url"), "http://127.0.0.1:9/");
  // The embedded server's database and log live in this folder, so its absence shows that none was
  // set up.
  EXPECT_FALSE(std::filesystem::exists(dir.File("server")));
}

}  // namespace
