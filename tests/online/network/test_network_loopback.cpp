// The game-server client and its GET/form POST routines over real HTTP on 127.0.0.1: a small
// server here speaks the envelope and the cipher, and misbehaves on demand.
#include <atomic>
#include <mutex>

#include "engine/settings.h"
#include "online/network/loopback.h"
#include "online/network/network_fixture.h"

namespace {

// Test fixture with a real client and a loopback server instead of the fake.
class NetWorkLoopback : public GameFixture {
 protected:
  // The component is added after the server has started because its Url needs the port. Timeout
  // begins at 1, and tests that need a longer one set it themselves.
  void SetUp() override {
    GameFixture::SetUp();
    host.strings["getGameId"] = "game-7";
    NewPlayer();
    server = std::make_unique<loopback::Server>();
    auto& http = server->http();
    http.Post("/game/connect", [this](const httplib::Request& req, httplib::Response& res) {
      // The connect is read and answered under the fixed key, since the client learns the server's
      // key from this very answer.
      const std::string body = Opened(AES::Key(), req.body);
      // Another player, or a body that does not decipher, lacks this text and gets the refusal
      // with error 3.
      const bool ok = body.find("\"playerId\":\"player-1\"") != std::string::npos;
      res.set_content(Sealed(AES::Key(), EnvelopeText(ok ? "success" : "fail",
                                                       ok ? ConnectAnswerText("tok-9", kServerKey, 12, 4)
                                                          : NetErrorText(3, "who?", 0))),
                      "text/plain");
    });
    http.Post("/game/bindwechat", [this](const httplib::Request& req, httplib::Response& res) { Answer(req, res); });
    http.Get("/page", [](const httplib::Request&, httplib::Response& res) { res.set_content("page", "text/plain"); });
    http.Get("/fail", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    http.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    http.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
      // Server threads write these fields and the test reads them, so both sides take the lock.
      std::lock_guard<std::mutex> lock(mutex);
      formBody = req.body;
      formType = req.get_header_value("Content-Type");
      res.set_content("ok", "text/plain");
    });
    ASSERT_TRUE(server->Start());
    net = services->AddComponent<NetWork>();
    net->Url = server->Url("/game/");
    net->Timeout = 1;
  }
  void TearDown() override {
    GameFixture::TearDown();  // the client first: its kept-alive connections close
    server.reset();
  }

  // "bindwechat" as the fault of the moment asks.
  void Answer(const httplib::Request& req, httplib::Response& res) {
    // The token picks the key for reading the request and for sealing the answer. A client that
    // sends the token with a body under some other key ends in the refusal below.
    const std::string key = req.get_header_value("token") == "tok-9" ? kServerKey : "";
    const std::string body = Opened(key, req.body);
    // Compared to the letter. Error 9 is expected by none of the tests, so a garbled request shows
    // up as a wrong code and cannot pass for one of the planned faults.
    if (body != R"({"userId":"u","openId":"o"})") {
      res.set_content(Sealed(key, EnvelopeText("fail", NetErrorText(9, "garbled request", 0))), "text/plain");
      return;
    }
    switch (fault.load()) {
      case Fault::None: res.set_content(Sealed(key, EnvelopeText("success", R"({"success":true})")), "text/plain"); break;
      case Fault::Http500: res.status = 500; break;
      case Fault::Empty: res.status = 200; break;
      // Neither "@" nor a space is in the Base64 alphabet, so this fails before any key matters.
      case Fault::NotCiphered: res.set_content("@@ not Base64 @@", "text/plain"); break;
      // A well-formed success envelope, wrong just in its key: it tests the deciphering and not
      // the reading of the envelope.
      case Fault::WrongKey: res.set_content(Sealed("fedcba9876543210", EnvelopeText("success", "{}")), "text/plain"); break;
      case Fault::Refusal: res.set_content(Sealed(key, EnvelopeText("fail", NetErrorText(42, "no", 1))), "text/plain"); break;
      case Fault::Delay:
        // Sleeps on the server's thread, so the test goes on ticking the engine meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        res.set_content(Sealed(key, EnvelopeText("success", "{}")), "text/plain");
        break;
    }
  }

  enum class Fault { None, Http500, Empty, NotCiphered, WrongKey, Refusal, Delay };
  // Atomic because the test changes it while server threads may read it.
  std::atomic<Fault> fault{Fault::None};
  std::unique_ptr<loopback::Server> server;
  // Made by AddComponent and not freed here.
  NetWork* net = nullptr;
  std::mutex mutex;
  std::string formBody, formType;
};

TEST_F(NetWorkLoopback, ConnectThenEachWayTheServerAnswersGivesOneHandlerCall) {
  std::vector<bool> heard;
  // Connecting first gives the client its token and key, so the rows below run over ciphered
  // bodies.
  net->Connect("player-1", [&](bool ok) { heard.push_back(ok); });
  ASSERT_TRUE(loopback::TickUntil(*engine_, [&] { return !heard.empty(); }));
  ASSERT_EQ(heard, std::vector<bool>{true});
  // 12 and 4 are the numbers in the fixture's connect answer, so they show that it was read into
  // the player.
  EXPECT_EQ(Player().AdCoin, 12);
  EXPECT_EQ(Player().TotalADCount, 4);

  struct Case {
    const char* name;
    Fault fault;
    int success, error, code;
  };
  // Code 42 comes out of the server's own envelope. The other failures leave no server error to
  // read, so the client gives them its own code 1000.
  const Case cases[] = {
      {"success", Fault::None, 1, 0, 0},
      {"HTTP 500", Fault::Http500, 0, 1, 1000},
      {"empty 200 body", Fault::Empty, 0, 1, 1000},
      {"body that does not decipher", Fault::NotCiphered, 0, 1, 1000},
      {"body under the wrong key", Fault::WrongKey, 0, 1, 1000},
      {"refusal envelope", Fault::Refusal, 0, 1, 42},
      {"answer later than the time-out", Fault::Delay, 0, 1, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fault = c.fault;
    // Game time runs faster than the wall clock here: only the delayed answer gets a time-out it
    // can miss (1 s of game time is about 50 frames, far less than the server's delay).
    net->Timeout = c.fault == Fault::Delay ? 1 : 60;
    Calls calls;
    auto sent = net->Send("bindwechat", R"({"userId":"u","openId":"o"})", calls.OnSuccess(), calls.OnError());
    // Send() hands back the interface, while Remove() and Error() are reached through the concrete
    // class. The shared pointer keeps the object alive after the client has dropped it.
    auto* request = dynamic_cast<Request*>(sent.get());
    ASSERT_NE(request, nullptr);
    // Remove() turning true marks the end for success and failure alike, so one condition serves
    // every row.
    ASSERT_TRUE(loopback::TickUntil(*engine_, [&] { return request->Remove(); }));
    // A little more ticking gives a second handler call the chance to show up in the counts.
    loopback::TickFor(*engine_, 0.1);
    EXPECT_EQ(calls.success, c.success);
    EXPECT_EQ(calls.error, c.error);
    EXPECT_EQ(request->Error() ? request->Error()->errorCode : 0, c.code);
    // Of these endings just the time-out is put in the client's error queue. Consuming it here
    // also leaves the queue empty for the next row.
    EXPECT_EQ(net->ConsumeError().has_value(), c.fault == Fault::Delay);
    EXPECT_EQ(engine_->Http().ActiveCount(), 0) << "nothing left running";
  }
}

TEST_F(NetWorkLoopback, ACancelledRequestCallsNothing) {
  // The answer is held back 1500 ms, so the request is still open when it is cancelled.
  fault = Fault::Delay;
  Calls calls;
  auto sent = net->Send("bindwechat", R"({"userId":"u","openId":"o"})", calls.OnSuccess(), calls.OnError());
  engine_->Tick(0.01f);
  sent->Cancel();
  // Checked with no tick in between: Cancel() itself must let the transfer go.
  EXPECT_EQ(engine_->Http().ActiveCount(), 0);
  // Ticks on after the cancel to catch a handler call or a queued time-out that comes late.
  loopback::TickFor(*engine_, 0.2, 0.25f);
  EXPECT_EQ(calls.total(), 0);
  EXPECT_EQ(net->InFlight(), 0);
  EXPECT_FALSE(net->ConsumeError().has_value());
}

TEST_F(NetWorkLoopback, TheRoutinesHearOnceHowTheirRequestEnded) {
  // A short limit, so that the row with the silent server ends soon.
  engine::Settings::Set("http.requestTimeoutSeconds", "0.3");
  // Lives outside the loop so that the close of its connection can still be checked after the last
  // row.
  loopback::SilentServer silent;
  struct Case {
    const char* name;
    std::string url;
    int success, error;
    std::string body;
  };
  // An empty 200 counts as an error for the routines, although the HTTP client itself reports it
  // as a success.
  const Case cases[] = {
      {"success", server->Url("/page"), 1, 0, "page"},
      {"HTTP 500", server->Url("/fail"), 0, 1, ""},
      {"empty 200 body", server->Url("/empty"), 0, 1, ""},
      {"connection refused", "http://127.0.0.1:" + std::to_string(loopback::ClosedPort()) + "/x", 0, 1, ""},
      {"no answer within the time-out", silent.Url("/slow"), 0, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int success = 0, error = 0;
    std::string body;
    // The handlers refer to locals of this pass of the loop, so the routine must have ended before
    // the pass does.
    auto handle = net->StartRoutine(NetWork::Request(
        c.url,
        [&](const std::string& b) {
          ++success;
          body = b;
        },
        [&] { ++error; }));
    ASSERT_TRUE(loopback::TickUntil(*engine_, [&] { return !handle.IsRunning(); }));
    EXPECT_EQ(success, c.success);
    EXPECT_EQ(error, c.error);
    // Just the success handler sets the body, so it stays empty in the failing rows.
    EXPECT_EQ(body, c.body);
  }
  EXPECT_TRUE(loopback::TickUntil(*engine_, [&] { return silent.clientClosed(); }, 0.02f, 5.0));
  // Settings are shared by the whole process; without this the short limit would carry over into
  // later tests.
  engine::Settings::Reset();
}

TEST_F(NetWorkLoopback, AStoppedRoutineLetsItsTransferGo) {
  loopback::SilentServer silent;
  int calls = 0;
  // Both handlers raise the same counter, so a call to either one breaks the final check.
  auto handle = net->StartRoutine(NetWork::Request(silent.Url("/hold"), [&](const std::string&) { ++calls; },
                                                   [&] { ++calls; }));
  // Stopping has to meet a transfer in progress, so the request must have reached the server.
  ASSERT_TRUE(loopback::TickUntil(*engine_, [&] { return silent.requestSeen(); }));
  net->StopRoutine(handle);
  // No tick comes first: stopping the routine must itself release the transfer.
  EXPECT_EQ(engine_->Http().ActiveCount(), 0);
  EXPECT_TRUE(loopback::TickUntil(*engine_, [&] { return silent.clientClosed(); }, 0.02f, 5.0));
  EXPECT_EQ(calls, 0);
}

TEST_F(NetWorkLoopback, PostSendsItsFormPercentEncodedInKeyOrder) {
  bool ok = false;
  auto handle = net->StartRoutine(NetWork::Post(server->Url("/form"), [&](const std::string&) { ok = true; }, {},
                                                {{"b", "x&y=z"}, {"a", "饺子 1+1"}}));
  ASSERT_TRUE(loopback::TickUntil(*engine_, [&] { return !handle.IsRunning(); }));
  EXPECT_TRUE(ok);
  std::lock_guard<std::mutex> lock(mutex);
  // "a" comes first although "b" was given first. The two Chinese characters are three bytes each
  // and give six escapes; the space becomes %20, "+" %2B, "&" %26 and "=" %3D.
  EXPECT_EQ(formBody, "a=%E9%A5%BA%E5%AD%90%201%2B1&b=x%26y%3Dz");
  EXPECT_EQ(formType, "application/x-www-form-urlencoded; charset=UTF-8");
}

}  // namespace
