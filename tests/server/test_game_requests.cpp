// The game-server requests over real HTTP: the cipher hand-over at connect, the counts, the daily
// advert-coin cap, the binding, and what survives a restart.
#include <atomic>
#include <thread>

#include "server/player_store.h"
#include "server_fixture.h"

namespace {

using namespace server_test;

using GameRequests = BackendFixture;

TEST_P(GameRequests, ConnectIsUnderTheTextKeyAndHandsOverAKeyOfItsOwn) {
  StartServer();
  const Reply r = Post(net_id::kConnect, Encipher(textKey, engine::ToJsonText(ConnectReq{"p1", "g"})));
  ASSERT_EQ(r.status, 200);
  EXPECT_FALSE(engine::Json::parse(r.body, nullptr, false).is_object()) << "the answer is enciphered";
  const auto c = Success<ConnectResp>(r, textKey);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->signKey.size(), kSignKeyLength);
  EXPECT_NE(c->signKey, textKey);
  EXPECT_FALSE(c->token.empty());
  EXPECT_TRUE(c->guest);
  EXPECT_EQ(c->adCoin, 0);
  EXPECT_EQ(c->adCount, 0);

  // From now on the connection's own key, both ways. Neither the shipped text key nor plain JSON
  // is taken with the token.
  const std::string body = engine::ToJsonText(AddAdCountReq{});
  EXPECT_TRUE(Success<SyncAdCountResp>(Post(net_id::kAddAdCount, Encipher(c->signKey, body), c->token), c->signKey));
  EXPECT_EQ(Post(net_id::kAddAdCount, Encipher(textKey, body), c->token).status, 400);
  EXPECT_EQ(Post(net_id::kAddAdCount, Encipher("fedcba9876543210", body), c->token).status, 400);
  EXPECT_EQ(Post(net_id::kAddAdCount, body, c->token).status, 400) << "plain JSON after the connect";
  EXPECT_EQ(Counts(*c).adCount, 1);
}

// The cipher has no check of its own: a body under a wrong key now and then deciphers (its padding
// reads right by chance), as garbage, and that garbage must not count as a request.
TEST_P(GameRequests, ABodyThatDeciphersUnderTheWrongKeyIntoGarbageIsRefused) {
  StartServer();
  const ConnectResp c = Connect("p1");
  std::string forged;
  for (int i = 0; forged.empty() && i < 100000; ++i) {
    const std::string candidate = Encipher("fedcba9876543210", "{\"n\":" + std::to_string(i) + "}");
    const auto plain = Decipher(c.signKey, candidate);
    if (plain && !engine::Json::parse(*plain, nullptr, false).is_object()) forged = candidate;
  }
  ASSERT_FALSE(forged.empty()) << "no body under the wrong key deciphered at all";
  EXPECT_EQ(Post(net_id::kAddAdCount, forged, c.token).status, 400);
  EXPECT_EQ(Counts(c).adCount, 0) << "garbage was counted as a watched video";
}

TEST_P(GameRequests, AConnectSentInPlainOrUnderAnotherKeyIsRefused) {
  StartServer();
  const std::string req = engine::ToJsonText(ConnectReq{"p1", "g"});
  EXPECT_EQ(Post(net_id::kConnect, req).status, 400);
  EXPECT_EQ(Post(net_id::kConnect, Encipher("0123456789abcdef", req)).status, 400);
  // This body deciphers, so the refusal comes as an enciphered envelope with a status of its own,
  // where an unreadable connect gets a bare HTTP 400.
  const auto noPlayer = Envelope(Post(net_id::kConnect, Encipher(textKey, engine::ToJsonText(ConnectReq{"", "g"}))), textKey);
  ASSERT_TRUE(noPlayer.has_value());
  EXPECT_NE(noPlayer->status, kResponseSuccess);
}

TEST_P(GameRequests, EachConnectOpensANewConnectionAndEndsTheOlderOne) {
  StartServer();
  const ConnectResp first = Connect("p1");
  const ConnectResp second = Connect("p1");
  EXPECT_NE(first.token, second.token);
  EXPECT_NE(first.signKey, second.signKey);
  EXPECT_EQ(AddAdCount(first).status, 401) << "the older connection's token is no longer known";
  ASSERT_TRUE(Success<SyncAdCountResp>(AddAdCount(second), second.signKey).has_value());
  EXPECT_EQ(Counts(second).adCount, 1);
}

TEST_P(GameRequests, BeforeTheFirstConnectBodiesArePlainAndAnswerAPlainRefusal) {
  StartServer();
  const struct {
    const char* id;
    std::string body;
  } cases[] = {{net_id::kAddAdCount, engine::ToJsonText(AddAdCountReq{})},
               {net_id::kSyncAdCount, ""},
               {net_id::kBindWeChat, engine::ToJsonText(BindWeChatReq{"u", "o"})}};
  // None of these posts passes a token, so the server has no connection to take a player or a key
  // from.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const auto plain = Envelope(Post(c.id, c.body), "");
    ASSERT_TRUE(plain.has_value());
    EXPECT_NE(plain->status, kResponseSuccess);
    NetError error;
    // A refusal has two layers: the envelope's status says it failed, and its msg is itself a
    // record holding the error code.
    ASSERT_TRUE(engine::ParseRecord(plain->msg, error));
    EXPECT_NE(error.errorCode, 0);
    // The sync request has no body, so there is nothing to encipher and the second half does not
    // apply to it.
    if (c.body.empty()) continue;
    // Sent while a connect is under way: under the text key, no token yet; answered the same way.
    const auto underKey = Envelope(Post(c.id, Encipher(textKey, c.body)), textKey);
    ASSERT_TRUE(underKey.has_value());
    EXPECT_NE(underKey->status, kResponseSuccess);
  }
}

TEST_P(GameRequests, AnUnknownTokenIsAnHttpError) {
  StartServer();
  const Reply r = Post(net_id::kSyncAdCount, "", "no-such-token");
  // Checked apart from the status, so that a dropped connection cannot pass for the refusal the
  // client must be able to see.
  EXPECT_TRUE(r.arrived);
  EXPECT_EQ(r.status, 401);
}

TEST_P(GameRequests, SyncAdCountIsRoutedByTheUrlHeaderOnAnyBaseAddress) {
  StartServer();
  const ConnectResp c = Connect("p1");
  AddAdCount(c);
  // The sync only reads, so the count is still 1 on the second path.
  for (const char* path : {"/", "/api/"}) {
    SCOPED_TRACE(path);
    // Neither path holds a request id, so this header is all the server has to choose the request
    // by.
    httplib::Headers headers{{net_header::kToken, c.token}, {net_header::kUrl, net_id::kSyncAdCount}};
    const Reply r = From(Client()->Post(path, headers, "", net_header::kJsonContentType));
    const auto counts = Success<SyncAdCountResp>(r, c.signKey);
    ASSERT_TRUE(counts.has_value()) << r.status;
    EXPECT_EQ(counts->adCount, 1);
  }
  // A request id appended to a longer base address.
  const Reply r = From(Client()->Post("/api/connect", {{net_header::kToken, ""}},
                                      Encipher(textKey, engine::ToJsonText(ConnectReq{"p2", "g"})),
                                      net_header::kJsonContentType));
  // This connect had no url header, so its id came from the end of the path, and the empty token
  // header did not stand in its way.
  EXPECT_TRUE(Success<ConnectResp>(r, textKey).has_value());
}

// A body is parsed on one of the server's threads: one nested deeper than JSON may nest is refused
// as any body that is no JSON object (400), and the server answers the next one as before. A body
// far deeper is mostly too long to be read at all (413).
TEST_P(GameRequests, ABodyNestedTooDeepIsRefusedAndTheServerGoesOn) {
  StartServer();
  const ConnectResp c = Connect("p1");
  const int cap = engine::JsonMaxDepth();
  enum class Outcome { Counted, Refused, TooLong };
  const struct {
    const char* name;
    int depth;
    Outcome outcome;
  } cases[] = {{"as deep as JSON may nest", cap, Outcome::Counted},
               {"one level deeper", cap + 1, Outcome::Refused},
               {"20,000 deep, within the longest body", 20000, Outcome::Refused},
               {"100,000 deep", 100000, Outcome::TooLong}};
  std::string plain = engine::ToJsonText(AddAdCountReq{});
  plain.pop_back();  // the closing brace: one member more goes in
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const auto levels = static_cast<size_t>(k.depth - 1);
    const std::string body = plain + R"(,"deep":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
    const Reply r = Post(net_id::kAddAdCount, Encipher(c.signKey, body), c.token);
    if (k.outcome != Outcome::Counted) {
      EXPECT_EQ(r.status, k.outcome == Outcome::TooLong ? 413 : 400);
      continue;
    }
    const auto envelope = Envelope(r, c.signKey);
    ASSERT_TRUE(envelope.has_value()) << r.status;
    EXPECT_EQ(envelope->status, kResponseSuccess) << envelope->msg;
  }
  EXPECT_EQ(Counts(c).adCount, 1);
}

// The phone's own rules: an ordinary video (adType 1) is an advert coin while the day has coins
// left and always one more video; a daily-benefit video (adType 2) is neither, the daily benefits
// keep their own count of them (here, a count per day).
TEST_P(GameRequests, AdvertCoinsStopAtTheDailyCapAndTheCountDoesNot) {
  options.adCoinDailyCap = 3;
  StartServer();
  const ConnectResp c = Connect("p1");
  const struct {
    int adType;
    int coin;
    int count;
  } steps[] = {{1, 1, 1}, {2, 1, 1}, {1, 2, 2}, {1, 3, 3}, {1, 3, 4}, {2, 3, 4}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.count);
    const auto answer = Success<SyncAdCountResp>(AddAdCount(c, s.adType), c.signKey);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->adCoin, s.coin);
    EXPECT_EQ(answer->adCount, s.count);
  }
  // The next day the cap starts again; just before midnight it had not.
  clockTicks = engine::DateTime::FromParts(2026, 5, 4, 23, 59, 59)->Ticks();
  EXPECT_EQ(Success<SyncAdCountResp>(AddAdCount(c), c.signKey)->adCoin, 3);
  clockTicks = engine::DateTime::FromParts(2026, 5, 5, 0, 0, 0)->Ticks();
  EXPECT_EQ(Success<SyncAdCountResp>(AddAdCount(c), c.signKey)->adCoin, 4);
  EXPECT_TRUE(Success<SyncAdCountResp>(AddAdCount(c, 2), c.signKey).has_value());
  const ConnectResp again = Connect("p1");
  EXPECT_EQ(again.adCoin, 4);
  EXPECT_EQ(again.adCount, 6);

  std::string error;
  auto store = OpenPlayerStore(options.db, DataDir(), options.schemaDir, StoreOptions{}, error);
  ASSERT_NE(store, nullptr) << error;
  const auto days = store->BenefitVideos("p1");
  ASSERT_TRUE(days.Ok());
  ASSERT_EQ(days.value.size(), 2u);
  EXPECT_EQ(days.value[0].day, "2026-05-04");
  EXPECT_EQ(days.value[0].videos, 2);
  EXPECT_EQ(days.value[1].day, "2026-05-05");
  EXPECT_EQ(days.value[1].videos, 1);
}

// A player's videos of both kinds, a minute at a time: past the cap a video is refused and nothing
// of it is counted; the next minute counts again.
TEST_P(GameRequests, VideosPastTheMinutesCapAreRefusedAndNotCounted) {
  options.advertsPerMinute = 3;
  StartServer();
  const ConnectResp c = Connect("p1");
  const struct {
    const char* at;
    int adType;
    bool counted;
    int count;  // adCount after it
  } steps[] = {
      {"2026-05-04 10:00:00", 1, true, 1},  {"2026-05-04 10:00:10", 2, true, 1},
      {"2026-05-04 10:00:20", 1, true, 2},  {"2026-05-04 10:00:30", 1, false, 2},
      {"2026-05-04 10:00:59", 2, false, 2}, {"2026-05-04 10:01:00", 1, true, 3},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.at);
    clockTicks = engine::ParseDateTime(s.at)->Ticks();
    const auto envelope = Envelope(AddAdCount(c, s.adType), c.signKey);
    ASSERT_TRUE(envelope.has_value());
    EXPECT_EQ(envelope->status == kResponseSuccess, s.counted);
    EXPECT_EQ(Counts(c).adCount, s.count);
  }
  int refused = 0;
  for (const std::string& line : LogLines())
    refused += line.find("\"outcome\":\"refused:adverts_per_minute\"") != std::string::npos;
  EXPECT_EQ(refused, 2);
  std::string error;
  auto store = OpenPlayerStore(options.db, DataDir(), options.schemaDir, StoreOptions{}, error);
  ASSERT_NE(store, nullptr) << error;
  ASSERT_EQ(store->BenefitVideos("p1").value.size(), 1u);
  EXPECT_EQ(store->BenefitVideos("p1").value[0].videos, 1) << "the refused benefit video is not counted";
}

// A burst of counts at once (one script can send a hundred in a blink): the minute's cap holds
// however many arrive together, on any server.
TEST_P(GameRequests, ABurstOfVideosAtOnceCountsOnlyTheMinutesCap) {
  options.advertsPerMinute = 5;
  StartServer();
  const ConnectResp c = Connect("p1");
  constexpr int kBurst = 24;
  std::atomic<int> ready{0}, counted{0}, refused{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kBurst; ++i)
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < kBurst) std::this_thread::yield();
      const auto envelope = Envelope(AddAdCount(c, i % 2 == 0 ? 1 : 2), c.signKey);
      if (envelope && envelope->status == kResponseSuccess) ++counted;
      else if (envelope) ++refused;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counted.load(), 5);
  EXPECT_EQ(refused.load(), kBurst - 5);
  std::string error;
  auto store = OpenPlayerStore(options.db, DataDir(), options.schemaDir, StoreOptions{}, error);
  ASSERT_NE(store, nullptr) << error;
  int benefit = 0;
  for (const BenefitDay& d : store->BenefitVideos("p1").value) benefit += d.videos;
  EXPECT_EQ(Counts(c).adCount + benefit, 5);
}

TEST_P(GameRequests, AnUnknownAdTypeIsRefusedAndNotCounted) {
  StartServer();
  const ConnectResp c = Connect("p1");
  const auto refusal = Envelope(AddAdCount(c, 7), c.signKey);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_NE(refusal->status, kResponseSuccess);
  // A count of 0 shows that the type is checked before anything is written.
  EXPECT_EQ(Counts(c).adCount, 0);
}

TEST_P(GameRequests, BindingWeChatEndsTheGuestState) {
  StartServer();
  ConnectResp c = Connect("p1");
  const auto empty = Success<BindWeChatResp>(
      Post(net_id::kBindWeChat, Encipher(c.signKey, engine::ToJsonText(BindWeChatReq{"u1", ""})), c.token), c.signKey);
  ASSERT_TRUE(empty.has_value());
  EXPECT_FALSE(empty->success);
  c = Connect("p1");
  EXPECT_TRUE(c.guest);
  const auto bound = Success<BindWeChatResp>(
      Post(net_id::kBindWeChat, Encipher(c.signKey, engine::ToJsonText(BindWeChatReq{"u1", "o1"})), c.token), c.signKey);
  ASSERT_TRUE(bound.has_value());
  EXPECT_TRUE(bound->success);
  EXPECT_FALSE(Connect("p1").guest);
  EXPECT_TRUE(Connect("p2").guest) << "another player is still a guest";
}

TEST_P(GameRequests, TheAuditReportIsUnderTheTextKey) {
  StartServer();
  // No token is passed and no connect came before, so this request has to work without a
  // connection.
  const Reply r = Post(net_id::kCheckAudit, Encipher(textKey, engine::ToJsonText(CheckAuditReq{"g-inAudit"})));
  const auto envelope = Envelope(r, textKey);
  ASSERT_TRUE(envelope.has_value());
  EXPECT_EQ(envelope->status, kResponseSuccess);
}

TEST_P(GameRequests, CountsConnectionsAndBindingsSurviveARestart) {
  StartServer();
  const ConnectResp c = Connect("p1");
  AddAdCount(c);
  AddAdCount(c);
  Post(net_id::kBindWeChat, Encipher(c.signKey, engine::ToJsonText(BindWeChatReq{"u1", "o1"})), c.token);
  // The first server is destroyed before the second starts, so what the second one knows can only
  // come from the store.
  server.reset();

  StartServer();
  // Counts uses the token and key handed out before the restart, so the call works only if
  // connections are stored along with the players.
  const SyncAdCountResp counts = Counts(c);
  EXPECT_EQ(counts.adCoin, 2) << "the old connection is still known";
  EXPECT_EQ(counts.adCount, 2);
  const ConnectResp again = Connect("p1");
  EXPECT_EQ(again.adCount, 2);
  EXPECT_FALSE(again.guest);
  // The file must exist on the SQLite backend and must be absent on any other, which shows that
  // the chosen backend was really in use.
  EXPECT_EQ(std::filesystem::exists(DataDir() + "/server.db"), StoreBackend() == Backend::Sqlite);
}

TEST_P(GameRequests, OneLogLinePerRequestWithNoKeyTokenOrBody) {
  StartServer();
  const ConnectResp c = Connect("player-7");
  // Both values contain the word "secret", so one search per line below covers the two of them.
  Post(net_id::kBindWeChat, Encipher(c.signKey, engine::ToJsonText(BindWeChatReq{"user-secret", "open-secret"})), c.token);
  Get("/version");
  std::vector<std::string> requests;
  for (const std::string& line : LogLines()) {
    EXPECT_EQ(line.find(textKey), std::string::npos) << line;
    EXPECT_EQ(line.find(c.signKey), std::string::npos) << line;
    EXPECT_EQ(line.find(c.token), std::string::npos) << line;
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    // Searching for an empty string matches at position 0, so without this guard every line would
    // fail when no database address is set.
    if (!options.db.empty()) {
      EXPECT_EQ(line.find(options.db), std::string::npos) << "the database address: " << line;
    }
    const auto j = engine::Json::parse(line, nullptr, false);
    ASSERT_TRUE(j.is_object()) << line;
    // Lines without an endpoint field are not about requests; they pass the checks above but stay
    // out of the count.
    if (j.contains("endpoint")) requests.push_back(line);
  }
  // The connect, the bind and the GET make three lines in that order, which is why the bind is
  // read at index 1.
  ASSERT_EQ(requests.size(), 3u);
  const auto bind = engine::Json::parse(requests[1]);
  EXPECT_EQ(bind["endpoint"], "bindwechat");
  EXPECT_EQ(bind["player"], "player-7");
  EXPECT_EQ(bind["outcome"], "ok");
  EXPECT_TRUE(bind["ms"].is_number());
}

// TEST_P bodies run only through an instantiation; this one repeats each of them on every backend
// in kBackends.
INSTANTIATE_TEST_SUITE_P(Backends, GameRequests, kBackends, BackendName);

}  // namespace
