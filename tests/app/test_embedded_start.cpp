// The embedded server starts beside the game's own start: whether it came up or not, the services
// that read server.url read it once the server's start is over, and a server that did not come up
// leaves the setting and the session as a server that was never there would.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/embedded_server.h"
#include "app/game_session.h"
#include "engine/host.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "frontend_support.h"
#include "online/network/network.h"

namespace {

using namespace frontend_test;

class EmbeddedStart : public ::testing::Test {
 protected:
  void SetUp() override { engine::Settings::Reset(); }
  void TearDown() override { engine::Settings::Reset(); }
};

TEST_F(EmbeddedStart, TheGameReadsTheServersAddressOnlyOnceItsStartIsOver) {
  struct Case {
    const char* name;
    bool emptyTables;  // server.tables names a folder with no table: the server does not start
  };
  for (const Case& c : {Case{"a server that starts", false}, Case{"a server that does not", true}}) {
    SCOPED_TRACE(c.name);
    engine::Settings::Reset();
    TempDir dir("embedded-start");
    const std::string empty = dir.File("no-tables");
    std::filesystem::create_directories(empty);
    if (c.emptyTables) engine::Settings::Set("server.tables", empty);
    engine::NullHost host;
    engine::LogCapture log;
    {
      GameSession session(dir.File("data"), &host);
      for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first start" : "restart");
        ASSERT_TRUE(session.Start(false));
        const NetWork* net = NetWork::Instance();
        ASSERT_NE(net, nullptr);
        if (c.emptyTables) {
          EXPECT_EQ(session.Server(), nullptr);
          EXPECT_EQ(engine::Settings::Get("server.url"), "");
          EXPECT_EQ(net->Url, "");
        } else {
          const EmbeddedServer* server = Must(session.Server());
          EXPECT_EQ(net->Url, server->BaseUrl()) << "the client was made before the server said where it is";
          EXPECT_EQ(engine::Settings::Get("server.url"), server->BaseUrl());
        }
      }
    }
    EXPECT_EQ(log.Contains("the embedded one does not start", engine::LogLevel::Error), c.emptyTables);
    EXPECT_EQ(engine::Settings::Get("server.url"), "") << "as it was before the session";
  }
}

}  // namespace
