// The game's client and our own server, each the real one, over real HTTP on 127.0.0.1: the
// server runs in-process on a free port, the client on the game's HTTP client, driven in frames
// whose game time follows the wall clock (so the client's time-out and the server's delay compare
// as they would on a phone).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/json.h"
#include "online/network/net_messages.h"
#include "online/network/network.h"
#include "server/game_server.h"
#include "support/game_fixture.h"
#include "support/handler_calls.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;


class ClientServer : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    host.strings["getGameId"] = "game-7";
    NewPlayer();
    ServerOptions options = ServerOptions::FromSettings();
    options.host = "127.0.0.1";
    options.port = 0;
    options.dataDir = dir.string();
    options.logSink = [this](const std::string& line) {
      const auto j = nlohmann::json::parse(line, nullptr, false);
      if (j.is_discarded() || !j.contains("endpoint")) return;
      std::lock_guard lock(logMutex);
      ++served[j["endpoint"].get<std::string>()];
    };
    server = std::make_unique<GameServer>(options);
    std::string error;
    ASSERT_TRUE(server->Start(error)) << error;
    net = services->AddComponent<NetWork>();
    net->Url = BaseUrl();
    net->Timeout = 1;
  }

  void TearDown() override {
    GameFixture::TearDown();  // the client first: its kept-alive connections close
    server.reset();
  }

  std::string BaseUrl(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(server->Port()) + path;
  }

  // Frames until `done` holds, each as long in game time as it took in wall time; bounded.
  bool Frames(const std::function<bool()>& done, double wallSeconds = 10.0) {
    using clock = std::chrono::steady_clock;
    const auto until = clock::now() + std::chrono::duration<double>(wallSeconds);
    auto last = clock::now();
    while (!done()) {
      if (clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const auto now = clock::now();
      engine_->Tick(std::chrono::duration<float>(now - last).count());
      last = now;
    }
    return true;
  }
  void FramesFor(double wallSeconds) {
    Frames([] { return false; }, wallSeconds);
  }

  // Connects as `playerId` and says how the callback answered (it must answer exactly once).
  bool Connect(const std::string& playerId) {
    std::vector<bool> heard;
    net->Connect(playerId, [&](bool ok) { heard.push_back(ok); });
    EXPECT_TRUE(Frames([&] { return !heard.empty(); }));
    FramesFor(0.05);
    EXPECT_EQ(heard.size(), 1u);
    return !heard.empty() && heard.front();
  }

  // Sends one request and frames until it has ended; nothing may come after that.
  Calls SendAndWait(const std::string& id, const std::string& json) {
    Calls calls;
    auto sent = net->Send(id, json, calls.OnSuccess(), calls.OnError());
    auto* request = dynamic_cast<Request*>(sent.get());
    EXPECT_NE(request, nullptr);
    if (request == nullptr) return calls;
    EXPECT_TRUE(Frames([&] { return request->Remove(); })) << id << " never ended";
    FramesFor(0.05);
    return calls;
  }

  static std::string AdCountJson() {
    AddAdCountReq req;
    req.adType = static_cast<int>(SyncAdType::Normal);
    return engine::ToJsonText(req);
  }

  // The server's own counts for the connected player, read with the client.
  SyncAdCountResp ServerCounts() {
    const Calls calls = SendAndWait(net_id::kSyncAdCount, "");
    SyncAdCountResp counts;
    EXPECT_EQ(calls.success, 1);
    EXPECT_TRUE(engine::ParseRecord(calls.msg, counts)) << calls.msg;
    return counts;
  }

  int Served(const std::string& endpoint) {
    std::lock_guard lock(logMutex);
    const auto it = served.find(endpoint);
    return it == served.end() ? 0 : it->second;
  }

  void SetFaults(const std::string& json) {
    FaultPlan plan;
    std::string error;
    ASSERT_TRUE(ParseFaultPlan(json, plan, error)) << error;
    server->Faults().Replace(plan);
  }

  test_support::TempDir dir{"online"};
  std::unique_ptr<GameServer> server;
  NetWork* net = nullptr;
  std::mutex logMutex;
  std::map<std::string, int> served;  // log lines per endpoint: each request the server answered
};

TEST_F(ClientServer, ConnectHandsOverTheCipherAndPutsTheServersCountsIntoTheRecord) {
  // A first session gives the server counts of its own for the player.
  ASSERT_TRUE(Connect("player-1"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SendAndWait(net_id::kAddAdCount, AdCountJson()).success, 1);

  // A fresh install of the same player: the record starts from nothing and learns them at connect.
  Player().AdCoin = 0;
  Player().TotalADCount = 0;
  Player().BindWeChat = true;
  ASSERT_TRUE(Connect("player-1"));
  EXPECT_TRUE(net->Connected());
  EXPECT_EQ(Player().AdCoin, 3);
  EXPECT_EQ(Player().TotalADCount, 3);
  EXPECT_FALSE(Player().BindWeChat) << "the server calls a player without WeChat a guest";

  // After the hand-over the client writes under the new session's key with its token: the server
  // reads the body and answers under that key.
  EXPECT_NE(net->CurrentCryption()->ConductEncryption("x"), Cryption(AES::Key()).ConductEncryption("x"));
  const SyncAdCountResp counts = ServerCounts();
  EXPECT_EQ(counts.adCoin, 3);
  EXPECT_EQ(counts.adCount, 3);
  EXPECT_EQ(Served(net_id::kConnect), 2);
}

TEST_F(ClientServer, AdvertCountsSentAfterConnectAreTheServersCounts) {
  ASSERT_TRUE(Connect("player-2"));
  for (int i = 0; i < 4; ++i) {
    const Calls calls = SendAndWait(net_id::kAddAdCount, AdCountJson());
    ASSERT_EQ(calls.success, 1);
    SyncAdCountResp answer;
    ASSERT_TRUE(engine::ParseRecord(calls.msg, answer));
    EXPECT_EQ(answer.adCount, i + 1);
  }
  const SyncAdCountResp counts = ServerCounts();
  EXPECT_EQ(counts.adCount, 4);
  EXPECT_EQ(counts.adCoin, 4);
  EXPECT_EQ(Served(net_id::kAddAdCount), 4);
}

// The request without a body goes to the address itself with its id in the "url" header, whatever
// path the address has; the others go to the address with the id appended as it is, so an address
// without a closing slash runs into the id ("/gameconnect").
TEST_F(ClientServer, SyncAdCountIsRoutedByTheUrlHeader) {
  for (const std::string path : {"/", "/game/", "/api/v1/", "/game", "/api/v1/game_"}) {
    SCOPED_TRACE(path);
    net->Url = BaseUrl(path);
    ASSERT_TRUE(Connect("player-3"));
    const Calls calls = SendAndWait(net_id::kSyncAdCount, "");
    EXPECT_EQ(calls.success, 1);
    EXPECT_EQ(calls.error, 0);
    SyncAdCountResp counts;
    EXPECT_TRUE(engine::ParseRecord(calls.msg, counts)) << calls.msg;
  }
  EXPECT_EQ(Served(net_id::kSyncAdCount), 5);
}

// Before the first connect the body is plain and there is no token; while a connect is under way
// the body is under the text key and the token is the last session's (or none). Neither counts for
// the player: the text key is in every copy of the game, only the connection's own key acts.
TEST_F(ClientServer, RequestsBeforeAndDuringAConnectAreAnsweredUnderTheirOwnCipher) {
  Calls before = SendAndWait(net_id::kAddAdCount, AdCountJson());
  EXPECT_EQ(before.total(), 1);
  EXPECT_EQ(before.error, 1) << "the server knows no player without a connection";

  // The first connect: the request goes out with no token, under the text key.
  Calls during;
  std::vector<bool> heard;
  net->Connect("player-5", [&](bool ok) { heard.push_back(ok); });
  auto first = net->Send(net_id::kAddAdCount, AdCountJson(), during.OnSuccess(), during.OnError());
  ASSERT_TRUE(Frames([&] { return !heard.empty() && during.total() > 0; }));
  EXPECT_EQ(heard, std::vector<bool>{true});
  EXPECT_EQ(during.total(), 1);
  EXPECT_EQ(during.error, 1) << "still no connection to count it against";

  // A reconnect: the request carries the last session's token, under the text key; the server
  // refuses it (an HTTP error to the client), and the new session ends the old one anyway.
  Calls again;
  heard.clear();
  net->Connect("player-5", [&](bool ok) { heard.push_back(ok); });
  auto second = net->Send(net_id::kAddAdCount, AdCountJson(), again.OnSuccess(), again.OnError());
  ASSERT_TRUE(Frames([&] { return !heard.empty() && again.total() > 0; }));
  FramesFor(0.05);
  EXPECT_EQ(heard, std::vector<bool>{true});
  EXPECT_EQ(again.total(), 1);
  EXPECT_EQ(again.error, 1) << "the text key does not act for the player";
  EXPECT_EQ(ServerCounts().adCount, 0);
}

TEST_F(ClientServer, BindWeChatAndTheAuditReport) {
  ASSERT_TRUE(Connect("player-4"));
  Calls calls = SendAndWait(net_id::kBindWeChat, engine::ToJsonText(BindWeChatReq{"user-4", "open-4"}));
  ASSERT_EQ(calls.success, 1);
  BindWeChatResp bound;
  ASSERT_TRUE(engine::ParseRecord(calls.msg, bound));
  EXPECT_TRUE(bound.success);

  // The next connect no longer calls the player a guest.
  Player().BindWeChat = false;
  ASSERT_TRUE(Connect("player-4"));
  EXPECT_TRUE(Player().BindWeChat);

  // The audit report goes under the text key whatever the state of the connection, and the server
  // reads it (an unreadable one would be logged as a bad body, not as "checkaudit").
  auto report = net->SendAuidt();
  ASSERT_TRUE(Frames([&] { return Served(net_id::kCheckAudit) == 1; }));
  EXPECT_EQ(Served(net_id::kCheckAudit), 1);
}

// Each fault switch of the server, on each request: exactly one handler call, and the server has
// counted what it committed, no more and no less.
TEST_F(ClientServer, EachFaultSwitchGivesExactlyOneHandlerCall) {
  struct Fault {
    const char* name;
    std::string plan;  // the endpoint entry, without the endpoint's name
    bool commits;      // the server's change is made although the client hears a failure
    int errorCode;     // of the NetError the client records
  };
  const Fault faults[] = {
      {"delay past the time-out", R"({"delay_ms": 1600, "times": 1})", true, kTransportErrorCode},
      {"HTTP 500", R"({"fault": "http_500", "times": 1})", false, kTransportErrorCode},
      {"empty 200 body", R"({"fault": "empty_body", "times": 1})", true, kTransportErrorCode},
      {"garbled body", R"({"fault": "garbled", "times": 1})", true, kTransportErrorCode},
      {"wrong key", R"({"fault": "wrong_key", "times": 1})", true, kTransportErrorCode},
      {"refusal envelope", R"({"fault": "refuse", "times": 1})", false, 1003},
      {"reply dropped after commit", R"({"fault": "drop_after_commit", "times": 1})", true, kTransportErrorCode},
  };
  const char* endpoints[] = {net_id::kConnect, net_id::kAddAdCount, net_id::kSyncAdCount, net_id::kBindWeChat};

  int player = 0;
  for (const char* endpoint : endpoints) {
    for (const Fault& f : faults) {
      SCOPED_TRACE(std::string(endpoint) + ": " + f.name);
      const std::string playerId = "fault-player-" + std::to_string(++player);
      ASSERT_TRUE(Connect(playerId));
      ASSERT_EQ(SendAndWait(net_id::kAddAdCount, AdCountJson()).success, 1);  // the server's count is 1
      const int servedBefore = Served(endpoint);

      SetFaults(std::string(R"({"endpoints": {")") + endpoint + "\": " + f.plan + "}}");
      int handlerCalls = 0;
      std::optional<NetError> error;
      if (std::string(endpoint) == net_id::kConnect) {
        std::vector<bool> heard;
        net->Connect(playerId, [&](bool ok) { heard.push_back(ok); });
        ASSERT_TRUE(Frames([&] { return !heard.empty(); }));
        FramesFor(0.1);
        handlerCalls = static_cast<int>(heard.size());
        EXPECT_EQ(heard, std::vector<bool>{false});
        EXPECT_FALSE(net->Connected());
        EXPECT_FALSE(net->IsConnecting());
      } else {
        const std::string json = std::string(endpoint) == net_id::kAddAdCount ? AdCountJson()
                                 : std::string(endpoint) == net_id::kBindWeChat
                                     ? engine::ToJsonText(BindWeChatReq{"user", "open"})
                                     : std::string();
        Calls calls;
        auto sent = net->Send(endpoint, json, calls.OnSuccess(), calls.OnError());
        auto* request = dynamic_cast<Request*>(sent.get());
        ASSERT_NE(request, nullptr);
        ASSERT_TRUE(Frames([&] { return request->Remove(); }));
        FramesFor(0.1);
        handlerCalls = calls.total();
        EXPECT_EQ(calls.error, 1);
        error = request->Error();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->errorCode, f.errorCode);
      }
      EXPECT_EQ(handlerCalls, 1);
      EXPECT_EQ(engine_->Http().ActiveCount(), 0) << "nothing left running";
      while (net->ConsumeError()) {
      }

      // The delayed answer is still being worked on by the server: wait for it to be done.
      ASSERT_TRUE(Frames([&] { return Served(endpoint) == servedBefore + 1; }, 5.0));
      EXPECT_EQ(Served(endpoint), servedBefore + 1) << "the request reached the server once";

      // With the switch spent, a new session reads the server's counts.
      ASSERT_TRUE(Connect(playerId));
      const int expected = 1 + (std::string(endpoint) == net_id::kAddAdCount && f.commits ? 1 : 0);
      const SyncAdCountResp counts = ServerCounts();
      EXPECT_EQ(counts.adCount, expected);
      EXPECT_EQ(Player().TotalADCount, expected);
    }
  }
}

}  // namespace
