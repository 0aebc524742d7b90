// The game-server client's rules over the fake HTTP client: one handler call per request in every
// case, the wire format, the cipher hand-over, the connect, the error queue, the audit short-cuts.
#include <functional>
#include <optional>

#include "engine/settings.h"
#include "online/network/network_fixture.h"
#include "support/control_text.h"

namespace {

using Act = std::function<void()>;

// One row: an action done to a request already under way, and what must be seen after it.
struct OutcomeCase {
  const char* name;
  Act act;            // what happens to request 0 (or to the returned IRequest)
  int success;        // calls expected of each handler
  int error;
  int errorCode;      // of Error(); 0: none recorded
  bool queued;        // the error went to the client's queue
  bool aborted;       // the transfer was abandoned rather than answered
};

class NetWorkOutcomes : public NetWorkFixture {};

TEST_F(NetWorkOutcomes, EachWayARequestEndsCallsExactlyOneHandlerOrNone) {
  // Declared before the table because the "cancelled" row holds a reference to it; the loop puts
  // each row's request in it before the action runs.
  std::shared_ptr<IRequest> current;
  // Builds an action for later instead of answering now, as the table is made before any request
  // exists. Code and body are captured by value, so they outlive this call.
  auto answer = [&](long code, std::string body) { return [this, code, body] { http->Answer(0, code, body); }; };
  // A good envelope with a member of arrays nested so deep that the whole answer nests `depth` levels.
  auto nested = [](int depth) {
    // The envelope object is itself one level. nested(3) has two pairs of brackets, "deep":[[]],
    // inside it and so nests 3 deep; the braces in "msg" are within a string and do not count.
    const auto levels = static_cast<size_t>(depth - 1);
    return R"({"status":"success","msg":"{\"success\":true}","deep":)" + std::string(levels, '[') +
           std::string(levels, ']') + "}";
  };
  // A message sent as an object, which is read as its text: `depth` objects one inside the other.
  auto deepMessage = [](int depth) {
    std::string msg;
    // deepMessage(2) gives {"a":{"a":0}} as the message.
    for (int i = 0; i < depth; ++i) msg += R"({"a":)";
    msg += "0";
    for (int i = 0; i < depth; ++i) msg += "}";
    return R"({"status":"success","msg":)" + msg + "}";
  };
  // Asked of the engine, so the two rows around the limit move with it if it changes.
  const int cap = engine::JsonMaxDepth();
  // Just a refusal whose error parses keeps the server's code; the other failures become 1000, a
  // 204 included. The time-out row waits 2.5 s against a limit of 2 s and is the one that queues
  // its error. Cancelling calls no handler at all.
  const OutcomeCase cases[] = {
      {"success", answer(200, EnvelopeText("success", R"({"success":true})")), 1, 0, 0, false, false},
      {"refusal", answer(200, EnvelopeText("fail", NetErrorText(2001, "bad id", 2))), 0, 1, 2001, false, false},
      {"refusal whose error does not parse", answer(200, EnvelopeText("fail", "{not json")), 0, 1, 1000, false, false},
      {"HTTP 500", answer(500, "boom"), 0, 1, 1000, false, false},
      {"HTTP 204", answer(204, ""), 0, 1, 1000, false, false},
      {"network error", [this] { http->FailNetwork(0); }, 0, 1, 1000, false, false},
      {"empty 200 body", answer(200, ""), 0, 1, 1000, false, false},
      {"not an envelope", answer(200, "<html>busy</html>"), 0, 1, 1000, false, false},
      {"envelope without a status", answer(200, R"({"msg":"x"})"), 0, 1, 1000, false, false},
      {"an envelope as deep as JSON may nest", answer(200, nested(cap)), 1, 0, 0, false, false},
      {"an envelope one level deeper", answer(200, nested(cap + 1)), 0, 1, 1000, false, false},
      {"a message nested 100,000 deep", answer(200, deepMessage(100000)), 0, 1, 1000, false, false},
      {"no answer within the time-out", [this] { Tick(2.5f); }, 0, 1, 1000, true, true},
      {"cancelled", [&] { current->Cancel(); }, 0, 0, 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new start per row makes the row's request number 0, which the actions and checks below
    // count on.
    Fresh();
    Calls calls;
    current = net->Send("bindwechat", R"({"userId":"u","openId":"o"})", calls.OnSuccess(), calls.OnError());
    ASSERT_TRUE(current);
    auto* request = dynamic_cast<Request*>(current.get());
    ASSERT_NE(request, nullptr);
    // A tick with no answer yet must leave both handlers alone.
    engine_->Tick(0.1f);
    EXPECT_EQ(calls.total(), 0) << "nothing before the answer";
    c.act();
    // An answer put into the fake client reaches the handlers through this tick.
    engine_->Tick(0.1f);
    EXPECT_EQ(calls.success, c.success);
    EXPECT_EQ(calls.error, c.error);
    if (c.errorCode != 0) {
      ASSERT_TRUE(request->Error().has_value());
      EXPECT_EQ(request->Error()->errorCode, c.errorCode);
    } else {
      EXPECT_FALSE(request->Error().has_value());
    }
    // The server's text and action must come through unchanged when its error parses.
    if (c.errorCode == 2001) {
      EXPECT_EQ(request->Error()->errorMsg, "bad id");
      EXPECT_EQ(request->Error()->action, 2);
    }
    // For its own failures the client supplies the localized text and action 1.
    if (c.errorCode == 1000) {
      EXPECT_EQ(request->Error()->errorMsg, Localize("net_error"));
      EXPECT_EQ(request->Error()->action, 1);
    }
    // ConsumeError() takes the error out of the queue, so the second call shows that there was no
    // more than one.
    EXPECT_EQ(net->ConsumeError().has_value(), c.queued);
    EXPECT_FALSE(net->ConsumeError().has_value());
    EXPECT_EQ(http->Started()[0]->aborted(), c.aborted);
    EXPECT_EQ(net->InFlight(), 0);
    EXPECT_EQ(http->ActiveCount(), 0);
    // A late answer, or a second one, changes nothing.
    http->Answer(0, 200, EnvelopeText("success", "{}"));
    // 3 s is past the 2 s limit, so a time-out still pending for an ended request would fire now.
    Tick(3.0f);
    EXPECT_EQ(calls.success, c.success);
    EXPECT_EQ(calls.error, c.error);
    if (c.success == 1) {
      // The handler gets the text inside "msg", with the escapes of the envelope undone.
      EXPECT_EQ(calls.msg, R"({"success":true})");
    }
  }
}

TEST_F(NetWorkOutcomes, WithoutHandlersEveryEndIsQuiet) {
  net->Send("addadcount", R"({"adType":1})");
  // The failure would go to the error handler, but none was given. Calling an empty std::function
  // throws, so the client has to check first.
  http->Answer(0, 500, "");
  engine_->Tick(0.1f);
  EXPECT_EQ(net->InFlight(), 0);
  EXPECT_FALSE(net->ConsumeError().has_value()) << "only a request that waits for its answer queues its time-out";
}

class NetWorkWire : public NetWorkFixture {};

TEST_F(NetWorkWire, RequestsGoOutAsTheServerReadsThem) {
  struct Case {
    const char* id;
    const char* json;
    std::string url;
    std::string urlHeader;
    std::string body;
  };
  // "bindwechat" is added to the address, while "syncadcount" goes to the bare address and travels
  // in the "url" header. "<absent>" is what Header() gives for a header that was not sent.
  const Case cases[] = {
      {"bindwechat", R"({"userId":"u"})", "http://127.0.0.1:1/game/bindwechat", "<absent>", R"({"userId":"u"})"},
      {"syncadcount", "", "http://127.0.0.1:1/game/", "syncadcount", ""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.id);
    net->Send(c.id, c.json);
    // All rows use one client, so the row's index is also the number of its request.
    const engine::HttpRequest& r = Sent(i);
    EXPECT_EQ(r.method, engine::HttpMethod::Post);
    EXPECT_EQ(r.url, c.url);
    EXPECT_EQ(Header(r, "Content-Type"), "application/json;charset=utf-8");
    // An empty result here means that the header is there without a value; a missing one would
    // read "<absent>".
    EXPECT_EQ(Header(r, "token"), "") << "no token before the first connect";
    EXPECT_EQ(Header(r, "url"), c.urlHeader);
    EXPECT_EQ(r.body, c.body) << "plain JSON before the first connect";
    EXPECT_DOUBLE_EQ(r.timeoutSeconds, 2.0) << "the client's own time-out is the same";
    EXPECT_TRUE(log.Contains(std::string("id:") + c.id, engine::LogLevel::Info));
  }
}

TEST_F(NetWorkWire, AddressAndTimeOutComeFromTheSettings) {
  engine::Settings::Set("server.url", "http://127.0.0.1:9/s/");
  engine::Settings::Set("server.timeoutSeconds", "4");
  // Created after the settings are changed, because a component takes its address and time-out
  // from them when it is made.
  auto* other = engine_->CreateNode("Other")->AddComponent<NetWork>();
  EXPECT_EQ(other->Url, "http://127.0.0.1:9/s/");
  EXPECT_EQ(other->Timeout, 4);
  // The settings are shared by the process, so they go back before the next test.
  engine::Settings::Reset();
}

TEST_F(NetWorkWire, HandlersRunInSendOrderWhenAnswersComeTogether) {
  std::vector<std::string> order;
  net->Send("a", "{}", [&](const std::string&) { order.push_back("a"); }, [&] { order.push_back("a!"); });
  net->Send("b", "{}", [&](const std::string&) { order.push_back("b"); }, [&] { order.push_back("b!"); });
  net->Send("c", "{}", [&](const std::string&) { order.push_back("c"); }, [&] { order.push_back("c!"); });
  // Answered as 2, 1, 0 before a single tick. The handlers must still run as a, b, c; the "!"
  // marks the error handler, so the failed b adds "b!".
  http->Answer(2, 200, EnvelopeText("success", "{}"));
  http->FailNetwork(1);
  http->Answer(0, 200, EnvelopeText("success", "{}"));
  engine_->Tick(0.1f);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b!", "c"}));
}

TEST_F(NetWorkWire, AHandlerMaySendTheNextRequest) {
  Calls second;
  // The send happens while the client is working through its answers, so its list of requests
  // grows during that pass.
  net->Send("first", "{}", [&](const std::string&) { net->Send("second", "{}", second.OnSuccess(), second.OnError()); }, {});
  http->Answer(0, 200, EnvelopeText("success", "{}"));
  engine_->Tick(0.1f);
  ASSERT_EQ(http->Started().size(), 2u);
  // The finished request is gone and the new one is kept: it must be neither lost nor ended in the
  // tick that started it.
  EXPECT_EQ(net->InFlight(), 1);
  http->Answer(1, 200, EnvelopeText("success", "{}"));
  engine_->Tick(0.1f);
  EXPECT_EQ(second.success, 1);
}

TEST_F(NetWorkWire, TimedOutErrorsQueueOldestFirst) {
  Calls a, b;
  net->Send("a", "{}", a.OnSuccess(), a.OnError());
  // With a limit of 2 s, a is due at 2 s and b, sent at 1 s, at 3 s. The ticks below run to 4.5 s,
  // past both.
  Tick(1.0f);
  net->Send("b", "{}", b.OnSuccess(), b.OnError());
  Tick(3.5f);
  EXPECT_EQ(a.error, 1);
  EXPECT_EQ(b.error, 1);
  // Two errors and then none: each time-out has its own entry, and equal errors are not merged.
  EXPECT_TRUE(net->ConsumeError().has_value());
  EXPECT_TRUE(net->ConsumeError().has_value());
  EXPECT_FALSE(net->ConsumeError().has_value());
  EXPECT_TRUE(log.Contains("id:1000, msg:", engine::LogLevel::Error));
}

// The error a server hands back is its own text: in dumpling.log its control characters are
// escapes, so it can neither start a line of its own nor drive the terminal showing the log.
TEST_F(NetWorkWire, AServersErrorTextIsLoggedWithItsControlCharactersEscaped) {
  for (const ControlChar& c : ControlChars()) {
    // The text arrives by way of JSON, so characters that cannot come that way are skipped.
    if (!c.inJson) continue;
    SCOPED_TRACE(c.name);
    LogFileInFolder file;
    NetError error;
    ASSERT_TRUE(engine::ParseRecord(NetErrorText(2001, "A" + c.raw + "B", 1), error));
    net->AddErrorMessage(error);
    const std::string text = file.Text();
    // The line break at the end of the searched text shows that the message stayed on one line.
    EXPECT_NE(text.find("[error] id:2001, msg:A" + c.shown + "B\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("A" + c.raw + "B"), std::string::npos) << text;
    // Escaping belongs to the log alone.
    EXPECT_EQ(net->ConsumeError()->errorMsg, "A" + c.raw + "B") << "the queue keeps the text as it came";
  }
}

// --- the connect and the cipher hand-over ------------------------------------------------------

class NetWorkConnect : public NetWorkFixture {
 protected:
  // Connects and answers with `answerMsg` (success) under the text key; returns the callback's
  // values, one per call.
  std::vector<bool> ConnectWith(const std::function<void()>& answer) {
    // Collects every call, so that a second one would show in the result as well as a wrong value.
    std::vector<bool> heard;
    net->Connect("player-1", [&heard](bool ok) { heard.push_back(ok); });
    // Runs after Connect() because there is no request to answer before that.
    answer();
    engine_->Tick(0.1f);
    Tick(3.0f);  // past the time-out: nothing more may come
    return heard;
  }
  // Returns the action for ConnectWith() to run. It answers request 0, so the connect must be the
  // first request of the client.
  std::function<void()> Success(const std::string& msg) {
    return [this, msg] { http->Answer(0, 200, Sealed(TextKey(), EnvelopeText("success", msg))); };
  }
};

TEST_F(NetWorkConnect, TheConnectGoesUnderTheTextKeyAndHandsOverTheServersKey) {
  Calls before;
  // Requests are numbered in the order sent: 0 early, 1 connect, 2 between, 3 after. They leave in
  // different cipher states and are answered together at the end.
  net->Send("early", R"({"x":1})", before.OnSuccess(), before.OnError());
  net->Connect("player-1", [](bool) {});
  const engine::HttpRequest& connect = Sent(1);
  EXPECT_EQ(connect.url, "http://127.0.0.1:1/game/connect");
  // The id the user centre shows goes along, so the server's operator can find the player by it.
  EXPECT_EQ(Opened(TextKey(), connect.body),
            R"({"playerId":"player-1","gameId":"game-7","displayId":")" + Player().Id + R"("})");
  // The id in the body is compared with the player's own, so its length is checked apart.
  EXPECT_EQ(Player().Id.size(), 9u);
  EXPECT_TRUE(net->IsConnecting());
  // A request built now, between the connect and its answer, keeps the text key.
  Calls between;
  net->Send("between", R"({"y":2})", between.OnSuccess(), between.OnError());
  // Once a connect has begun, bodies are ciphered under the text key, while "early" went out
  // plain.
  EXPECT_EQ(Opened(TextKey(), Sent(2).body), R"({"y":2})");

  http->Answer(1, 200, Sealed(TextKey(), EnvelopeText("success", ConnectAnswerText("tok-1", kServerKey, 40, 9, true))));
  engine_->Tick(0.1f);
  EXPECT_TRUE(net->Connected());
  EXPECT_FALSE(net->IsConnecting());
  EXPECT_EQ(Player().AdCoin, 40);
  EXPECT_EQ(Player().TotalADCount, 9);
  EXPECT_FALSE(Player().BindWeChat) << "a guest has not bound WeChat";

  // After: the token goes with every request and bodies are under the server's key.
  Calls after;
  net->Send("after", R"({"z":3})", after.OnSuccess(), after.OnError());
  EXPECT_EQ(Header(Sent(3), "token"), "tok-1");
  EXPECT_EQ(Opened(kServerKey, Sent(3).body), R"({"z":3})");

  // Each answer is read with the cipher its request was built with.
  http->Answer(0, 200, EnvelopeText("success", "plain"));
  http->Answer(2, 200, Sealed(TextKey(), EnvelopeText("success", "under the text key")));
  http->Answer(3, 200, Sealed(kServerKey, EnvelopeText("success", "under the server key")));
  engine_->Tick(0.1f);
  EXPECT_EQ(before.msg, "plain");
  EXPECT_EQ(between.msg, "under the text key");
  EXPECT_EQ(after.msg, "under the server key");
  // Each handler set has been called at least once, as its message shows, so a sum of 3 means
  // exactly once each.
  EXPECT_EQ(before.total() + between.total() + after.total(), 3);
}

TEST_F(NetWorkConnect, AnswerUnderAnotherKeyFailsOnce) {
  struct Case {
    const char* name;
    std::string body;
  };
  // "AAAA" is valid Base64 but decodes to 3 bytes, less than one 16-byte AES block, so it fails in
  // the deciphering and not in the decoding.
  const Case cases[] = {
      {"under the text key", Sealed(TextKey(), EnvelopeText("success", "{}"))},
      {"plain JSON", EnvelopeText("success", "{}")},
      {"Base64 of nothing useful", "AAAA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    net->Connect("p", [](bool) {});
    http->Answer(0, 200, Sealed(TextKey(), EnvelopeText("success", ConnectAnswerText("t", kServerKey))));
    engine_->Tick(0.1f);
    // Without the server's key in use, the text-key row would not be a wrong key at all.
    ASSERT_TRUE(net->Connected());
    Calls calls;
    net->Send("bindwechat", "{}", calls.OnSuccess(), calls.OnError());
    http->Answer(1, 200, c.body);
    engine_->Tick(0.1f);
    // Runs past the time-out to show that the failed request does not report a second error.
    Tick(3.0f);
    EXPECT_EQ(calls.error, 1);
    EXPECT_EQ(calls.success, 0);
    EXPECT_TRUE(log.Contains("id:bindwechat answer", engine::LogLevel::Error));
  }
}

TEST_F(NetWorkConnect, EveryFailedConnectTellsTheCallerOnceWithFalse) {
  struct Case {
    const char* name;
    std::string answerMsg;  // the success payload; empty: the answer below fails instead
    bool networkFailure;
    long code;
  };
  // Keys of 15 and 17 characters lie on either side of the 16 that AES-128 takes. In the row of
  // wrong types the key has a good length, so the token sent as a number is what makes it fail.
  const Case cases[] = {
      {"key of 15 characters", ConnectAnswerText("t", "0123456789abcde"), false, 200},
      {"key of 17 characters", ConnectAnswerText("t", "0123456789abcdefg"), false, 200},
      {"no key", ConnectAnswerText("t", ""), false, 200},
      {"no token", ConnectAnswerText("", kServerKey), false, 200},
      {"answer record does not parse", "{oops", false, 200},
      {"answer record of the wrong types", R"({"token":5,"signKey":"0123456789abcdef"})", false, 200},
      {"network failure", "", true, 0},
      {"HTTP 500", "", false, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // Taken before the connect, to compare with the key in use after the refused answer.
    const auto keyBefore = TextKey();
    const std::vector<bool> heard = ConnectWith([&] {
      if (c.networkFailure) {
        http->FailNetwork(0);
      } else {
        // The HTTP 500 row also carries a sealed success envelope, so the status has to decide and
        // not the envelope.
        http->Answer(0, c.code, Sealed(TextKey(), EnvelopeText("success", c.answerMsg)));
      }
    });
    EXPECT_EQ(heard, std::vector<bool>{false});
    EXPECT_FALSE(net->Connected());
    EXPECT_FALSE(net->IsConnecting());
    // Nothing of the refused answer is kept: the next request still goes without a token.
    net->Send("next", R"({"n":1})");
    EXPECT_EQ(Header(http->Started().back()->request(), "token"), "");
    // A failed connect leaves the client on the text key; it does not go back to plain bodies.
    EXPECT_EQ(Opened(keyBefore, http->Started().back()->request().body), R"({"n":1})");
  }
}

TEST_F(NetWorkConnect, ASecondConnectWhileOneIsUnderWayIsIgnored) {
  int first = 0, second = 0;
  // Adds 1 for true and 100 for false, so a final 1 means one call, with true. One false would
  // give 100 and two calls at least 2.
  net->Connect("p", [&](bool ok) { first += ok ? 1 : 100; });
  net->Connect("p", [&](bool) { ++second; });
  // The second call must send nothing, and its callback is not heard even when the first connect
  // succeeds.
  EXPECT_EQ(http->Started().size(), 1u);
  http->Answer(0, 200, Sealed(TextKey(), EnvelopeText("success", ConnectAnswerText("t", kServerKey))));
  engine_->Tick(0.1f);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
}

TEST_F(NetWorkConnect, AReconnectStartsOverUnderTheTextKey) {
  ConnectWith(Success(ConnectAnswerText("t1", kServerKey)));
  ASSERT_TRUE(net->Connected());
  std::vector<bool> heard;
  net->Connect("p", [&](bool ok) { heard.push_back(ok); });
  // The old connection stops counting as soon as the new connect begins, before any answer.
  EXPECT_FALSE(net->Connected());
  // The old token still goes in the header, although the body is already back under the text key.
  EXPECT_EQ(Header(http->Started().back()->request(), "token"), "t1");
  EXPECT_NE(Opened(TextKey(), http->Started().back()->request().body), "<does not decipher>");
  // The newest request, which is the second connect.
  http->FailNetwork(http->Started().size() - 1);
  engine_->Tick(0.1f);
  EXPECT_EQ(heard, std::vector<bool>{false});
}

// --- the audit short-cuts ------------------------------------------------------------------------

class NetWorkAudit : public NetWorkFixture {};

TEST_F(NetWorkAudit, InAuditNothingButTheReportGoesOut) {
  // A static flag, so it is cleared at the end to keep later tests out of audit mode.
  SDKManager::SetInAudit(true);
  Calls calls;
  // Callers have to be ready for a null request, as nothing is sent and neither handler will be
  // called.
  EXPECT_EQ(net->Send("bindwechat", "{}", calls.OnSuccess(), calls.OnError()), nullptr);
  std::vector<bool> heard;
  // The caller hears true at once with no tick, yet Connected() stays false and no token or key is
  // taken.
  net->Connect("p", [&](bool ok) { heard.push_back(ok); });
  EXPECT_EQ(heard, std::vector<bool>{true}) << "before Connect returns";
  EXPECT_FALSE(net->Connected());
  EXPECT_TRUE(http->Started().empty());

  auto report = net->SendAuidt();
  ASSERT_TRUE(report);
  ASSERT_EQ(http->Started().size(), 1u);
  EXPECT_EQ(Sent(0).url, "http://127.0.0.1:1/game/checkaudit");
  // Ciphered under the text key although no connect came before, unlike an ordinary request, which
  // would be plain. The content is the game id with "-inAudit" added.
  EXPECT_EQ(Opened(TextKey(), Sent(0).body), R"({"content":"game-7-inAudit"})");
  EXPECT_EQ(net->InFlight(), 0) << "its answer is never read";
  // 5 s is well past the time-out, so the report must not end in a handler call either.
  Tick(5.0f);
  EXPECT_EQ(calls.total(), 0);
  SDKManager::SetInAudit(false);
}

TEST_F(NetWorkAudit, TheBridgesReportsGoThroughTheClient) {
  AAdInfo info;
  // The call is static and is not given the client; the bridge has to find it by itself.
  SDKManager::ExeWatchVideo(info, SyncAdType::Normal);
  ASSERT_EQ(http->Started().size(), 1u);
  EXPECT_EQ(Sent(0).url, "http://127.0.0.1:1/game/addadcount");
}

}  // namespace
