// The operators' console over real HTTP on its own listener, on each backend: every API route
// wants the operator token, wrong tokens are shut out, the figures are those the test's own game
// requests made, the ledger pages and filters, the CSV, and the two switches with their audit log.
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "online/bridge/ad_types.h"
#include "server/console.h"
#include "server/player_store.h"
#include "server_fixture.h"

namespace {

using namespace server_test;
using Json = nlohmann::json;

// At 41 characters this clears the 32-character minimum that the start-up cases near the end of
// the suite test against.
constexpr const char* kToken = "op-token-0123456789abcdef0123456789abcdef";

// Options are filled in by SetUp and read when the server starts, so a test changes them first and
// starts the server afterwards. The inherited Get and Post speak to the game's listener, ApiGet
// and ApiPost to the console's, which lets a test cause something on one side and look at it from
// the other.
class ConsoleFixture : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    // A skip raised in the base SetUp returns only from that function, so it has to be asked for
    // here before the options are touched.
    if (IsSkipped()) return;
    options.advertsPerMinute = 0;  // the players here watch their videos in one moment
    // Port 0 lets the system pick a free port; the real one is known only after the start, from
    // ConsolePort().
    options.console.listen = "127.0.0.1:0";
    options.console.token = kToken;
    // Three wrong tokens are answered 401 and the fourth 429. Tests that send many wrong tokens,
    // or wait the window out, override these two values before starting.
    options.console.wrongTokens = 3;
    options.console.wrongTokenWindowSeconds = 60;
  }

  // Call it after the last change to the options. A ConsolePort() of 0 means that no console is
  // listening, so this stops a test from going on to query nothing.
  void StartWithConsole() {
    StartServer();
    Require(server->ConsolePort() > 0, "the console listens");
  }

  // A new client for each request, with the port read at that moment, so no connection is carried
  // over from one request to the next or from a server that has been replaced.
  std::unique_ptr<httplib::Client> ConsoleClient() const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", server->ConsolePort());
    // A console that hangs then gives an empty Result, which the tests check for, instead of
    // blocking the run.
    c->set_read_timeout(std::chrono::seconds(5));
    return c;
  }

  // An empty string leaves the Authorization header out altogether, which is a different case from
  // sending one with an empty bearer.
  static httplib::Headers Auth(const std::string& header) {
    return header.empty() ? httplib::Headers{} : httplib::Headers{{"Authorization", header}};
  }

  // The header argument is the whole Authorization value, scheme included, so a test can send
  // Basic or a bare token. Left out, it is the right token.
  httplib::Result ApiGet(const std::string& path, const std::string& header = std::string("Bearer ") + kToken) {
    return ConsoleClient()->Get(path.c_str(), Auth(header));
  }

  // The body is always serialised as JSON, whatever the type says. A test that needs a malformed
  // body has to post through ConsoleClient() itself.
  httplib::Result ApiPost(const std::string& path, const Json& body,
                          const std::string& header = std::string("Bearer ") + kToken,
                          const char* type = "application/json") {
    return ConsoleClient()->Post(path.c_str(), Auth(header), body.dump(), type);
  }

  // The body of a 200 answer, as JSON.
  Json Ok(const httplib::Result& r) {
    // Without an answer there is no response behind r, so this must come before the status is
    // read.
    Require(static_cast<bool>(r), "the console answers");
    EXPECT_EQ(r->status, 200) << r->body << "\n" << AllLog();
    // With exceptions turned off, a body that is not JSON gives a discarded value, and the failure
    // shows up in the caller's expectations.
    return Json::parse(r->body, nullptr, false);
  }

  // Connect is the one player call enciphered with the shared textKey, because the player has no
  // key yet. The answer brings the signKey and token that Bind, Videos and Withdraw need, so it
  // comes first for every player.
  ConnectResp ConnectAs(const std::string& playerId, const std::string& displayId) {
    const Reply r = Post(net_id::kConnect,
                         Encipher(textKey, engine::ToJsonText(ConnectReq{playerId, "game-test", displayId})));
    auto resp = Success<ConnectResp>(r, textKey);
    Require(resp.has_value(), "connect answers");
    return *resp;
  }

  // The open id is the second field of the request; it is what the console later shows as open_id
  // and finds players by.
  void Bind(const ConnectResp& c, const std::string& openId) {
    const auto b = Success<BindWeChatResp>(
        Post(net_id::kBindWeChat, Encipher(c.signKey, engine::ToJsonText(BindWeChatReq{"u-" + openId, openId})),
             c.token),
        c.signKey);
    Require(b && b->success, "bindwechat");
  }

  // Each request has to succeed before the next is sent, so n is exactly the number counted.
  // Normal videos raise ad_count and the adverts figures; DailyBenifit ones are counted apart, as
  // benefit videos.
  void Videos(const ConnectResp& c, int n, SyncAdType type = SyncAdType::Normal) {
    for (int i = 0; i < n; ++i) {
      const auto counted = Envelope(AddAdCount(c, static_cast<int>(type)), c.signKey);
      Require(counted && counted->status == kResponseSuccess, "addadcount");
    }
  }

  // A refused withdrawal still comes back as a value, with success false. Callers therefore check
  // both that there is an answer and what it says.
  std::optional<WithdrawResp> Withdraw(const ConnectResp& c, const std::string& id) {
    return Success<WithdrawResp>(
        Post(net_id::kWithdraw, Encipher(c.signKey, engine::ToJsonText(WithdrawReq{id})), c.token), c.signKey);
  }

  // A player who connects, watches `videos`, binds and takes the first tier (0.30 yuan, 3 coins).
  ConnectResp PaidPlayer(const std::string& id, const std::string& displayId, int videos) {
    const ConnectResp c = ConnectAs(id, displayId);
    // At one coin a video and 3 coins for the tier, videos must be at least 3 or the withdrawal
    // below fails.
    Videos(c, videos);
    // Binding has to come before the withdrawal: an unbound player is refused with the reason
    // not_bound.
    Bind(c, "o-" + id);
    const auto paid = Withdraw(c, "101");
    Require(paid && paid->success, "the first tier is paid");
    return c;
  }

  // Read from the game's listener, so it shows what players are told and not what the console
  // claims to have set.
  VersionJson Version() {
    VersionJson v;
    const Reply r = Get("/version");
    Require(r.status == 200 && engine::ParseRecord(r.body, v), "the version record answers");
    return v;
  }

  // Sets the server's clock to the given hour of a day in May 2026. The expected times, such as
  // 2026-05-04 10:00:00, and the split into days both rest on it.
  void SetDay(int day, int hour = 10) { clockTicks = engine::DateTime::FromParts(2026, 5, day, hour)->Ticks(); }

  // Copies the shipped tables and overwrites one file, so the folder differs from them in that
  // table alone. An older copy is removed first, since fs::copy fails on files that already exist.
  // The stream is a temporary, so the text is flushed before the path is returned.
  std::string TableFolder(const std::string& name, const std::string& file, const std::string& text) {
    const fs::path folder = fs::path(DataDir()) / name;
    fs::remove_all(folder);
    fs::copy(fs::path(DUMPLING_ASSETS_DIR) / "Config", folder);
    std::ofstream(folder / file, std::ios::binary | std::ios::trunc) << text;
    return folder.string();
  }

  // One string of all lines, so that a single find can show that something was logged or, for the
  // token, that it was nowhere.
  std::string AllLog() {
    std::string all;
    for (const std::string& line : LogLines()) all += line + "\n";
    return all;
  }
};

using Console = ConsoleFixture;
// Runs every TEST_P below once for each backend. The plain TESTs at the end need no server and run
// once.
INSTANTIATE_TEST_SUITE_P(Backends, Console, kBackends, BackendName);

struct Route {
  const char* method;
  const char* path;
};
// A new API route belongs in this list, or the token and header checks below will not cover it.
// The queries are filler: x need not match any player.
const Route kRoutes[] = {
    {"GET", "/api/session"},          {"GET", "/api/overview"},
    {"GET", "/api/players?q=x"},      {"GET", "/api/player?id=x"},
    {"GET", "/api/payouts"},          {"GET", "/api/payouts.csv"},
    {"GET", "/api/audit-log"},        {"GET", "/api/switches"},
    {"POST", "/api/switches/audit"},  {"POST", "/api/switches/tables/check"},
    {"POST", "/api/switches/tables/publish"},
};

// Called on refusals and missing pages as well as on good answers, since the headers must be on
// all of them. The ASSERT returns from this helper only; the calling test carries on.
void ExpectStrictHeaders(const httplib::Result& r, const std::string& what) {
  ASSERT_TRUE(r) << what;
  const std::string csp = r->get_header_value("Content-Security-Policy");
  EXPECT_NE(csp.find("default-src 'none'"), std::string::npos) << what << ": " << csp;
  EXPECT_NE(csp.find("script-src 'self'"), std::string::npos) << what;
  // The phrase may not appear under any directive, so the pages have to keep their scripts and
  // styles in files of their own.
  EXPECT_EQ(csp.find("unsafe-inline"), std::string::npos) << what;
  EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos) << what;
  EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store") << what;
  EXPECT_EQ(r->get_header_value("X-Frame-Options"), "DENY") << what;
  EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff") << what;
}

TEST_P(Console, EveryRouteWantsTheTokenAndEveryAnswerIsStrict) {
  // Eleven routes times seven wrong headers makes 77 wrong tries from one address; with the limit
  // of 3, all but the first few would be answered 429.
  options.console.wrongTokens = 0;  // no shutting out here: every wrong token is answered 401
  StartWithConsole();
  const std::string right = std::string("Bearer ") + kToken;
  const struct {
    const char* name;
    std::string header;
  } wrong[] = {
      {"no header", ""},
      {"another token", "Bearer op-token-ffffffffffffffffffffffffffffffff"},
      {"the token with one more character", right + "0"},
      {"the token less its last character", right.substr(0, right.size() - 1)},
      {"the token as Basic", std::string("Basic ") + kToken},
      {"the token alone", kToken},
      {"an empty bearer", "Bearer "},
  };
  for (const Route& route : kRoutes) {
    for (const auto& w : wrong) {
      SCOPED_TRACE(std::string(route.method) + " " + route.path + ", " + w.name);
      const httplib::Result r = std::string(route.method) == "GET" ? ApiGet(route.path, w.header)
                                                                    : ApiPost(route.path, Json::object(), w.header);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 401) << r->body;
      EXPECT_NE(r->get_header_value("WWW-Authenticate").find("Bearer"), std::string::npos);
      ExpectStrictHeaders(r, route.path);
    }
    const httplib::Result r = std::string(route.method) == "GET" ? ApiGet(route.path, right)
                                                                  : ApiPost(route.path, Json::object(), right);
    ASSERT_TRUE(r);
    // Only the token check is at issue here. A right token may still get a 400 for the empty body
    // or a 404 for the unknown player x.
    EXPECT_NE(r->status, 401) << route.path << ": " << r->body;
    ExpectStrictHeaders(r, route.path);
  }
  // The pages hold no data: they load before the sign-in, as strictly.
  for (const char* page : {"/", "/index.html", "/console.js", "/console.css", "/vendor/uPlot.iife.min.js"}) {
    // Sent without an Authorization header, unlike the missing paths below.
    const httplib::Result r = ConsoleClient()->Get(page);
    ASSERT_TRUE(r) << page;
    EXPECT_EQ(r->status, 200) << page;
    ExpectStrictHeaders(r, page);
  }
  for (const char* missing : {"/vendor/README.md", "/../settings.json", "/api/nothing", "/index.html.bak"}) {
    // The right token is sent, so a 404 here is about the path and cannot be a refused sign-in.
    const httplib::Result r = ConsoleClient()->Get(missing, Auth(right));
    ASSERT_TRUE(r) << missing;
    EXPECT_EQ(r->status, 404) << missing;
    ExpectStrictHeaders(r, missing);
  }
  EXPECT_EQ(ConsoleClient()->Get("/")->get_header_value("Content-Type"), "text/html; charset=utf-8");
  // The game's listener has none of it.
  EXPECT_EQ(Get("/api/overview").status, 404);
  EXPECT_EQ(AllLog().find(kToken), std::string::npos) << "the token is never logged";
}

TEST_P(Console, WrongTokensFromAnAddressAreShutOutForTheWindow) {
  // Short enough to wait out with a real sleep, as SetDay is not used for it. The four wrong tries
  // have to fall within this one second, or the fourth would open a new window and be answered
  // 401.
  options.console.wrongTokenWindowSeconds = 1;
  StartWithConsole();
  // The three tries the limit allows; the next one is shut out.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ApiGet("/api/session", "Bearer wrong")->status, 401) << i;
  const httplib::Result shut = ApiGet("/api/session", "Bearer wrong");
  ASSERT_TRUE(shut);
  EXPECT_EQ(shut->status, 429);
  EXPECT_FALSE(shut->get_header_value("Retry-After").empty());
  EXPECT_EQ(ApiGet("/api/session")->status, 429) << "the right token too, until the window is over";
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(ApiGet("/api/session")->status, 200) << "a new window";
  const std::string log = AllLog();
  EXPECT_NE(log.find("\"event\":\"console_wrong_token\""), std::string::npos) << log;
  EXPECT_NE(log.find("\"shut_out\":true"), std::string::npos) << log;
  EXPECT_EQ(log.find(kToken), std::string::npos);
}

TEST_P(Console, TheFiguresAreWhatTheGameRequestsMade) {
  StartWithConsole();
  // Yesterday: one payout. Today: another, a refused one and a player who only watches.
  SetDay(3);
  // Four videos earn 4 coins, of which the payout takes 3. This day supplies all of the yesterday
  // figures below.
  PaidPlayer("p-yesterday", "100000001", 4);
  SetDay(4);
  const ConnectResp paid = PaidPlayer("p-today", "100000002", 5);
  // Counted as today's one benefit video and left out of the adverts: 5 from this player and 2
  // from the guest make the 7 expected below.
  Videos(paid, 1, SyncAdType::DailyBenifit);
  const ConnectResp guest = ConnectAs("p-guest", "100000003");
  Videos(guest, 2);
  // Both withdrawals are refused and both are counted, which gives the 2 refusals below. The guest
  // also has only 2 of the 3 coins needed, yet the recorded reason is not_bound.
  ASSERT_TRUE(Withdraw(guest, "101").has_value());
  ASSERT_FALSE(Withdraw(guest, "101")->success) << "a guest is not paid";

  const Json o = Ok(ApiGet("/api/overview"));
  EXPECT_EQ(o["today"], "2026-05-04");
  // The days run from oldest to newest and end with today, so index 29 is 4 May, 28 is 3 May and 0
  // is 29 days back, 5 April.
  ASSERT_EQ(o["days"].size(), 30u);
  const Json& today = o["days"][29];
  const Json& yesterday = o["days"][28];
  EXPECT_EQ(today["day"], "2026-05-04");
  EXPECT_EQ(today["payouts"], 1);
  // The same payout in two units: 3000 here is 0.30 yuan, so 10000 make one yuan.
  EXPECT_EQ(today["amount"], 3000);
  EXPECT_EQ(today["yuan"], "0.30");
  EXPECT_EQ(today["adverts"], 7);
  EXPECT_EQ(today["benefit_videos"], 1);
  EXPECT_EQ(yesterday["day"], "2026-05-03");
  EXPECT_EQ(yesterday["payouts"], 1);
  EXPECT_EQ(yesterday["adverts"], 4);
  EXPECT_EQ(o["days"][0]["day"], "2026-04-05");
  EXPECT_EQ(o["totals"]["yuan"], "0.60");
  EXPECT_EQ(o["totals"]["payouts"], 2);
  EXPECT_EQ(o["active_today"], 2) << "the players whose last connect is today";
  // The two players of today and p-yesterday, who connected the day before.
  EXPECT_EQ(o["active_week"], 3);
  EXPECT_EQ(o["refusals"], Json::parse(R"([{"reason":"not_bound","refusals":2}])"));
  EXPECT_EQ(o["refusals_today"], o["refusals"]);
  EXPECT_EQ(o["tables_version"], 1);
  EXPECT_EQ(o["audit"], false);
  EXPECT_NE(o["zone"].get<std::string>().find("UTC"), std::string::npos);

  // Found by what a player can tell support.
  const struct {
    // Searches by player id, display id and open id. The fourth has spaces around the id, which
    // the server must trim; the last finds nobody and is still a 200 with an empty list.
    std::string q;
    std::set<std::string> ids;
  } finds[] = {
      {"p-today", {"p-today"}},
      {"100000003", {"p-guest"}},
      {"o-p-yesterday", {"p-yesterday"}},
      {"  p-today ", {"p-today"}},
      {"nobody", {}},
  };
  for (const auto& f : finds) {
    // Encoding carries the spaces to the server as part of the query value.
    const Json found = Ok(ApiGet("/api/players?q=" + httplib::detail::encode_query_param(f.q)));
    std::set<std::string> ids;
    // A set, because the order of the players found is not part of the check.
    for (const Json& p : found["players"]) ids.insert(p["player_id"].get<std::string>());
    EXPECT_EQ(ids, f.ids) << f.q;
  }
  EXPECT_EQ(ApiGet("/api/players?q=")->status, 400);
  // Every call read is in the log by the token's id, without the query that held a player's ids.
  int searches = 0;
  for (const std::string& line : LogLines()) {
    if (line.find("\"event\":\"console_request\"") == std::string::npos) continue;
    EXPECT_EQ(line.find("o-p-yesterday"), std::string::npos) << line;
    // The closing quote in the pattern matters: it matches only when the path was logged without
    // its query string.
    if (line.find("\"path\":\"/api/players\"") == std::string::npos) continue;
    ++searches;
    EXPECT_NE(line.find("\"token_id\":\"" + ConsoleTokenId(kToken) + "\""), std::string::npos) << line;
  }
  // Five searches from the table and the empty one answered 400, so refused calls are logged too.
  EXPECT_EQ(searches, 6);

  const Json p = Ok(ApiGet("/api/player?id=p-today"));
  // The benefit video is not in this count, nor in adverts_that_day below; it appears only under
  // benefit_days.
  EXPECT_EQ(p["player"]["ad_count"], 5);
  EXPECT_EQ(p["player"]["ad_coin"], 2) << "5 coins earned, 3 taken by the payout";
  EXPECT_EQ(p["player"]["bound"], true);
  EXPECT_EQ(p["player"]["open_id"], "o-p-today");
  EXPECT_EQ(p["player"]["display_id"], "100000002");
  EXPECT_EQ(p["player"]["last_connect"], "2026-05-04 10:00:00");
  EXPECT_EQ(p["advert_days"], Json::parse(R"([{"day":"2026-05-04","videos":5}])"));
  EXPECT_EQ(p["benefit_days"], Json::parse(R"([{"day":"2026-05-04","videos":1}])"));
  EXPECT_TRUE(p["real_name"].is_null());
  ASSERT_EQ(p["ledger"].size(), 1u);
  EXPECT_EQ(p["ledger"][0]["withdraw_id"], "101");
  EXPECT_EQ(p["ledger"][0]["yuan"], "0.30");
  EXPECT_EQ(p["ledger"][0]["feature"], kFeatureWithdrawScreen);
  EXPECT_EQ(p["ledger"][0]["adverts_that_day"], 5);
  EXPECT_EQ(p["paid"]["yuan"], "0.30");
  EXPECT_EQ(ApiGet("/api/player?id=nobody")->status, 404);

  // "How much did we pay yesterday, to whom, against how many adverts."
  const Json y = Ok(ApiGet("/api/payouts?from=2026-05-03&until=2026-05-03"));
  // Both ends of the range are included, so the same day given twice selects that whole day.
  EXPECT_EQ(y["totals"]["yuan"], "0.30");
  EXPECT_EQ(y["totals"]["players"], 1);
  EXPECT_EQ(y["totals"]["adverts"], 4);
  ASSERT_EQ(y["rows"].size(), 1u);
  EXPECT_EQ(y["rows"][0]["player_id"], "p-yesterday");
  EXPECT_EQ(y["rows"][0]["display_id"], "100000001");
  EXPECT_EQ(y["rows"][0]["at"], "2026-05-03 10:00:00");
}

TEST_P(Console, ARealNameIsShownMaskedAsStored) {
  StartWithConsole();
  // The player has to exist before the console can show one; the real name is then written
  // straight into the database.
  ConnectAs("p-named", "");
  std::string error;
  StoreOptions so;
  so.poolSize = 1;
  // A second store opened on the server's own database. The row reaches the console through
  // storage alone, which shows that it is read from there.
  auto store = OpenPlayerStore(options.db, DataDir(), options.schemaDir, so, error);
  ASSERT_NE(store, nullptr) << error;
  StoredRealName r;
  r.playerId = "p-named";
  r.realName = "李四五";
  r.idMasked = "**************1234";
  // A run of 32 equal letters would not turn up in the answer by chance, so the search for it
  // below is a fair one.
  r.idDigest = std::string(32, 'a');
  r.status = 1;
  r.pi = "pi-1";
  r.verifiedAt = "2026-05-04 09:00:00";
  ASSERT_TRUE(store->PutRealName(r).Ok());
  const Json p = Ok(ApiGet("/api/player?id=p-named"));
  EXPECT_EQ(p["real_name"]["status"], "verified");
  // The mask goes by characters and not by bytes: each of these three takes three bytes in UTF-8,
  // and the result keeps the first whole and stars the other two.
  EXPECT_EQ(p["real_name"]["name"], "李**");
  EXPECT_EQ(p["real_name"]["id_masked"], "**************1234");
  EXPECT_EQ(p.dump().find("pi-1"), std::string::npos) << "the service's id of the person is not shown";
  EXPECT_EQ(p.dump().find(std::string(32, 'a')), std::string::npos) << "nor the digest";
}

TEST_P(Console, TheLedgerPagesFiltersAndDownloads) {
  StartWithConsole();
  // Five payouts on days 1 to 5, one a day, after 3 to 7 videos; and a player whose id (of the
  // form the server takes) a spreadsheet would work out as -5.
  for (int day = 1; day <= 5; ++day) {
    // The hour moves with the day, from 10:00 on day 1 to 14:00 on day 5, which gives every payout
    // a time of its own to sort by.
    SetDay(day, 9 + day);
    PaidPlayer("p-" + std::to_string(day), "", day + 2);
  }
  // The same day as p-5 but six hours later, so this row is the newest of all and day 5 has two
  // payouts.
  SetDay(5, 20);
  PaidPlayer("-2-3", "", 3);

  const Json all = Ok(ApiGet("/api/payouts?from=2026-05-01&until=2026-05-05&limit=2"));
  EXPECT_EQ(all["totals"]["rows"], 6);
  EXPECT_EQ(all["totals"]["payouts"], 6);
  EXPECT_EQ(all["totals"]["yuan"], "1.80");
  EXPECT_EQ(all["totals"]["players"], 6);
  // 3 + 4 + 5 + 6 + 7 videos for the five players and 3 for the last one.
  EXPECT_EQ(all["totals"]["adverts"], 28);
  std::vector<std::string> pages;
  // Six rows in pages of two: offsets 0, 2 and 4 fill three pages, and offset 6 lies past the end,
  // where the rows are empty but the totals still say 6.
  for (int offset = 0; offset < 8; offset += 2) {
    const Json page =
        Ok(ApiGet("/api/payouts?from=2026-05-01&until=2026-05-05&limit=2&offset=" + std::to_string(offset)));
    EXPECT_EQ(page["totals"]["rows"], 6) << "the totals are of every page";
    for (const Json& row : page["rows"]) pages.push_back(row["player_id"].get<std::string>());
  }
  EXPECT_EQ(pages, (std::vector<std::string>{"-2-3", "p-5", "p-4", "p-3", "p-2", "p-1"}))
      << "newest first, each row once";

  // The totals must follow the filter, and a filter that matches nothing gives 0.00 and not an
  // error.
  const struct {
    std::string query;
    int rows;
    std::string yuan;
  } filters[] = {
      {"from=2026-05-02&until=2026-05-03", 2, "0.60"},
      {"from=2026-05-05&until=2026-05-05", 2, "0.60"},
      {"from=2026-05-01&until=2026-05-05&player=p-3", 1, "0.30"},
      {"from=2026-05-01&until=2026-05-05&feature=withdraw_screen", 6, "1.80"},
      {"from=2026-05-01&until=2026-05-05&feature=daily_benefits", 0, "0.00"},
      {"from=2026-04-01&until=2026-04-30", 0, "0.00"},
  };
  for (const auto& f : filters) {
    const Json page = Ok(ApiGet("/api/payouts?" + f.query));
    EXPECT_EQ(page["totals"]["rows"], f.rows) << f.query;
    EXPECT_EQ(page["totals"]["yuan"], f.yuan) << f.query;
    // No limit is given, so this also needs the default page to hold at least six rows.
    EXPECT_EQ(page["rows"].size(), static_cast<size_t>(f.rows)) << f.query;
  }
  const Json p3 = Ok(ApiGet("/api/payouts?from=2026-05-01&until=2026-05-05&player=p-3"));
  EXPECT_EQ(p3["totals"]["adverts"], 5) << "the filtered player's videos only";
  EXPECT_EQ(p3["rows"][0]["adverts_that_day"], 5);

  // A date must be zero-padded and a real day: 2026-5-5 fails on form, 2026-02-30 on the calendar.
  // The range may not run backwards, and limits of 0 and 501 are both out of bounds. The CSV route
  // refuses the same queries.
  for (const char* bad : {"from=2026-13-01&until=2026-05-05", "from=2026-05-01&until=2026-5-5",
                          "from=2026-05-05&until=2026-05-01", "feature=everything", "limit=0", "limit=501",
                          "offset=-1", "limit=ten", "from=2026-02-30&until=2026-03-01"}) {
    const httplib::Result r = ApiGet(std::string("/api/payouts?") + bad);
    ASSERT_TRUE(r) << bad;
    EXPECT_EQ(r->status, 400) << bad << ": " << r->body;
    EXPECT_EQ(ApiGet(std::string("/api/payouts.csv?") + bad)->status, 400) << bad;
  }

  const httplib::Result csv = ApiGet("/api/payouts.csv?from=2026-05-04&until=2026-05-05");
  ASSERT_TRUE(csv);
  EXPECT_EQ(csv->status, 200);
  EXPECT_EQ(csv->get_header_value("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_EQ(csv->get_header_value("Content-Disposition"), "attachment; filename=\"payouts-2026-05-04-2026-05-05.csv\"");
  // The whole file is compared, so column order, CRLF line ends and newest-first order are all
  // fixed here. The apostrophe before -2-3 keeps a spreadsheet from working it out, and an empty
  // display id leaves an empty field.
  EXPECT_EQ(csv->body,
            "time,player_id,display_id,withdraw_id,feature,yuan,ad_coin_cost,adverts_that_day,outcome\r\n"
            "2026-05-05 20:00:00,'-2-3,,101,withdraw_screen,0.30,3,3,paid\r\n"
            "2026-05-05 14:00:00,p-5,,101,withdraw_screen,0.30,3,7,paid\r\n"
            "2026-05-04 13:00:00,p-4,,101,withdraw_screen,0.30,3,6,paid\r\n");
}

TEST_P(Console, TheSwitchesDoWhatTheCommandsDoAndAreAudited) {
  StartWithConsole();
  const std::string tokenId = ConsoleTokenId(kToken);
  EXPECT_EQ(Version().Audit, 0);
  // Starting from an empty audit log is what lets the total of 3 at the end be exact.
  EXPECT_EQ(Ok(ApiGet("/api/audit-log"))["total"], 0);

  // Out of form: nothing changes, nothing is logged.
  const struct {
    const char* name;
    std::string body;
    const char* type;
    int status;
  } bad[] = {
      {"not JSON", "on", "application/json", 400},
      {"not an object", "[true]", "application/json", 400},
      {"no on", "{}", "application/json", 400},
      {"on as text", R"({"on":"yes"})", "application/json", 400},
      {"a form", "on=true", "application/x-www-form-urlencoded", 415},
  };
  for (const auto& b : bad) {
    // Posted directly because ApiPost would serialise the text again: on would arrive as a quoted
    // JSON string and no longer be malformed.
    const httplib::Result r =
        ConsoleClient()->Post("/api/switches/audit", Auth(std::string("Bearer ") + kToken), b.body, b.type);
    ASSERT_TRUE(r) << b.name;
    EXPECT_EQ(r->status, b.status) << b.name << ": " << r->body;
  }
  EXPECT_EQ(Version().Audit, 0);

  // Each change is made at its own hour where its time is checked: 11:00 for this one, 12:00 for
  // the publishing.
  SetDay(4, 11);
  const Json on = Ok(ApiPost("/api/switches/audit", {{"on", true}}));
  EXPECT_EQ(on["audit"], true);
  EXPECT_EQ(on["audit_logged"], true);
  EXPECT_EQ(Version().Audit, 1) << "the game's next start is told";
  EXPECT_EQ(Ok(ApiGet("/api/switches"))["audit"], true);
  EXPECT_EQ(Ok(ApiGet("/api/overview"))["audit"], true);

  // A folder the game would not take whole is refused and names why; nothing is published.
  const std::string broken = TableFolder("tables-broken", "Staff.json", "[{\"id\": 101, \"price\": ");
  for (const char* route : {"/api/switches/tables/check", "/api/switches/tables/publish"}) {
    const httplib::Result r = ApiPost(route, {{"folder", broken}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 422) << route;
    EXPECT_NE(r->body.find("Staff"), std::string::npos) << r->body;
  }
  // 422 is for a well-formed request whose folder cannot be used, 400 for one whose folder is not
  // even text.
  EXPECT_EQ(ApiPost("/api/switches/tables/check", {{"folder", DataDir() + "/no-such-folder"}})->status, 422);
  EXPECT_EQ(ApiPost("/api/switches/tables/check", {{"folder", 7}})->status, 400);
  EXPECT_EQ(Version().Version, 1);

  // The first dish pays 777 coins in the new tables: the check names the one table changed.
  Json menu = Json::parse(std::ifstream(std::string(DUMPLING_ASSETS_DIR) + "/Config/Menu.json"));
  // One value in one table, so the check has exactly one name to report.
  menu[0]["gold"] = 777;
  const std::string folder = TableFolder("tables-new", "Menu.json", menu.dump());
  const Json check = Ok(ApiPost("/api/switches/tables/check", {{"folder", folder}}));
  EXPECT_EQ(check["changed"], Json::parse(R"(["Menu"])"));
  EXPECT_EQ(Version().Version, 1) << "a check publishes nothing";
  SetDay(4, 12);
  const Json published = Ok(ApiPost("/api/switches/tables/publish", {{"folder", folder}}));
  EXPECT_EQ(published["tables_version"], 2);
  EXPECT_EQ(Version().Version, 2) << "the game's next start downloads it";
  // The tables are served enciphered with the shared textKey, so they have to be deciphered before
  // they can be searched.
  const auto tables = Decipher(textKey, Get("/tables").body);
  ASSERT_TRUE(tables.has_value());
  // The tables travel as text inside JSON, so the quotes around gold are themselves escaped and
  // the pattern needs the backslashes.
  EXPECT_NE(tables->find("\\\"gold\\\":777"), std::string::npos) << "the new price is what is served";
  EXPECT_EQ(Ok(ApiPost("/api/switches/tables/check", {{"folder", folder}}))["changed"], Json::array())
      << "compared with what is served now";
  // The clock has not been moved since the publishing, so the log below has to put this entry
  // first without a later hour to go by.
  const Json off = Ok(ApiPost("/api/switches/audit", {{"on", false}}));
  EXPECT_EQ(off["audit"], false);
  EXPECT_EQ(Version().Audit, 0);

  const Json log = Ok(ApiGet("/api/audit-log"));
  // Switching on, publishing and switching off. The malformed requests, the refused folders and
  // the checks leave no entry.
  EXPECT_EQ(log["total"], 3);
  ASSERT_EQ(log["rows"].size(), 3u);
  EXPECT_EQ(log["rows"][0]["action"], "audit_off");
  EXPECT_EQ(log["rows"][1]["action"], "publish_tables");
  EXPECT_EQ(log["rows"][1]["at"], "2026-05-04 12:00:00");
  EXPECT_EQ(log["rows"][1]["detail"]["folder"], folder);
  EXPECT_EQ(log["rows"][1]["detail"]["version"], 2);
  EXPECT_EQ(log["rows"][1]["detail"]["changed"], Json::parse(R"(["Menu"])"));
  EXPECT_EQ(log["rows"][2]["action"], "audit_on");
  EXPECT_EQ(log["rows"][2]["at"], "2026-05-04 11:00:00");
  for (const Json& row : log["rows"]) {
    EXPECT_EQ(row["token_id"], tokenId);
    EXPECT_EQ(row["remote"], "127.0.0.1");
  }
  // Newest first, so skipping one entry and taking one gives the middle of the three.
  const Json page = Ok(ApiGet("/api/audit-log?limit=1&offset=1"));
  ASSERT_EQ(page["rows"].size(), 1u);
  EXPECT_EQ(page["rows"][0]["action"], "publish_tables");
  EXPECT_EQ(ApiGet("/api/audit-log?limit=0")->status, 400);
  EXPECT_EQ(log.dump().find(kToken), std::string::npos);
  EXPECT_EQ(AllLog().find(kToken), std::string::npos);
}

// Two servers on one database: the console of one shows what the other paid, and its switch
// reaches the other's players.
TEST_P(Console, ItReadsTheSharedDatabase) {
  StartWithConsole();
  ServerOptions second = options;
  // The default settings leave the console off, so whatever is asked of the console below is
  // answered by the first server.
  second.console = {};
  second.port = 0;
  GameServer other(second);
  std::string error;
  ASSERT_TRUE(other.Start(error)) << error;
  // The fixture's Post goes to the first server, so the second needs a sender of its own. Connect
  // passes an empty token, as none has been issued yet.
  const auto post = [&](const std::string& id, const std::string& body, const std::string& token) {
    httplib::Client c("127.0.0.1", other.Port());
    return From(c.Post(("/" + id).c_str(), httplib::Headers{{net_header::kToken, token}}, body,
                       net_header::kJsonContentType));
  };
  const auto connect = Success<ConnectResp>(
      post(net_id::kConnect, Encipher(textKey, engine::ToJsonText(ConnectReq{"p-other", "game-test", ""})), ""),
      textKey);
  ASSERT_TRUE(connect.has_value());
  // Three videos earn exactly the 3 coins the first tier costs.
  for (int i = 0; i < 3; ++i) {
    AddAdCountReq req;
    req.adType = 1;
    ASSERT_EQ(post(net_id::kAddAdCount, Encipher(connect->signKey, engine::ToJsonText(req)), connect->token).status,
              200);
  }
  ASSERT_TRUE(Success<BindWeChatResp>(post(net_id::kBindWeChat,
                                           Encipher(connect->signKey, engine::ToJsonText(BindWeChatReq{"u", "o"})),
                                           connect->token),
                                      connect->signKey));
  const auto paid = Success<WithdrawResp>(
      post(net_id::kWithdraw, Encipher(connect->signKey, engine::ToJsonText(WithdrawReq{"101"})), connect->token),
      connect->signKey);
  ASSERT_TRUE(paid && paid->success);
  const Json o = Ok(ApiGet("/api/overview"));
  EXPECT_EQ(o["days"][29]["yuan"], "0.30");
  EXPECT_EQ(o["days"][29]["adverts"], 3);
  // Switched through the first server's console, then read from the second server's version
  // record.
  Ok(ApiPost("/api/switches/audit", {{"on", true}}));
  VersionJson v;
  httplib::Client c("127.0.0.1", other.Port());
  const httplib::Result r = c.Get("/version");
  ASSERT_TRUE(r && engine::ParseRecord(r->body, v));
  EXPECT_EQ(v.Audit, 1);
  other.Stop();
}

// A console that may not start is said so in the log; the game is served all the same.
TEST_P(Console, WithoutAUsableTokenOrAddressTheGameStartsAlone) {
  // The short token has 31 characters, one below the minimum. An address needs both a host and a
  // port, and 70000 is above the highest port, 65535.
  const struct {
    const char* name;
    std::string listen, token, reason;
  } cases[] = {
      {"no token", "127.0.0.1:0", "", "server.admin_token is empty"},
      {"a short token", "127.0.0.1:0", std::string(31, 'k'), "shorter than 32 characters"},
      {"an address out of form", "127.0.0.1", kToken, "server.admin_listen wants HOST:PORT"},
      {"a port out of range", "127.0.0.1:70000", kToken, "server.admin_listen wants HOST:PORT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    options.console.listen = c.listen;
    options.console.token = c.token;
    StartServer();
    EXPECT_EQ(server->ConsolePort(), 0);
    EXPECT_EQ(Get("/version").status, 200) << "the game is served";
    const std::string log = AllLog();
    EXPECT_NE(log.find("\"event\":\"console_not_started\""), std::string::npos) << log;
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    // Searching for an empty string always succeeds at position 0, so the case without a token has
    // to be left out.
    if (!c.token.empty()) {
      EXPECT_EQ(log.find(c.token), std::string::npos) << "the token is never logged";
    }
  }
  options.console.listen = "";
  options.console.token = kToken;
  // The log still holds the lines of the four starts above, which do mention the console; only
  // lines from here on are looked at.
  const size_t before = LogLines().size();
  StartServer();
  EXPECT_EQ(server->ConsolePort(), 0);
  for (size_t i = before; i < LogLines().size(); ++i)
    EXPECT_EQ(LogLines()[i].find("console"), std::string::npos) << "off is the default and says nothing";
}

// The console's settings are taken at the start only: a reload names a changed one as waiting for a
// restart (never its value), and the console goes on with the token it started with.
TEST_P(Console, AReloadLeavesTheConsoleAsItStartedAndSaysSo) {
  StartWithConsole();
  // Long enough to be accepted as a token, so its refusal below comes from the reload leaving the
  // old one in force.
  const std::string next = "op-token-next-0123456789abcdef0123456789";
  // The temporary stream closes at the end of this statement, so the file is complete when Reload
  // reads it.
  std::ofstream(fs::path(DataDir()) / "settings.json") << Json{{"server.admin_token", next}}.dump();
  ASSERT_TRUE(server->Reload());
  Json reloaded;
  for (const std::string& line : LogLines())
    if (line.find("\"event\":\"reloaded\"") != std::string::npos) reloaded = Json::parse(line);
  // The value stays null when no reloaded line was found, and this stops the test before it is
  // indexed.
  ASSERT_TRUE(reloaded.is_object()) << AllLog();
  EXPECT_EQ(reloaded["restart_needed"], Json::parse(R"(["server.admin_token"])"));
  EXPECT_EQ(AllLog().find(next), std::string::npos);
  EXPECT_EQ(ApiGet("/api/session")->status, 200);
  // A single wrong try, well under the limit of three, so it is answered 401 and not 429.
  EXPECT_EQ(ApiGet("/api/session", "Bearer " + next)->status, 401);
}

// The near misses are one character more, one fewer at the front, and the same length with the
// sixth character changed.
TEST(ConsoleTokens, MatchOnlyTheWholeTokenAndGoByAnIdThatIsNotIt) {
  const struct {
    std::string given, expected;
    bool match;
  } cases[] = {
      {kToken, kToken, true},
      {std::string(kToken) + "x", kToken, false},
      {std::string(kToken).substr(1), kToken, false},
      {"", kToken, false},
      {"", "", false},  // no token set is no way in
      {std::string(kToken).replace(5, 1, "X"), kToken, false},
  };
  for (const auto& c : cases) EXPECT_EQ(ConsoleTokensMatch(c.given, c.expected), c.match) << c.given;
  // The id stands for the token in the request and audit logs. It must be the same each time for
  // one token, differ for another, and not be a piece of the token itself.
  const std::string id = ConsoleTokenId(kToken);
  EXPECT_EQ(id.size(), 12u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(std::string(kToken).find(id), std::string::npos);
  EXPECT_NE(ConsoleTokenId(std::string(kToken) + "x"), id);
}

// A field that begins with =, +, - or @ gets an apostrophe in front; one holding a comma, a quote
// or a line break is wrapped in quotes, with inner quotes doubled. The apostrophe goes on first,
// so =a,b ends up with it inside the quotes.
TEST(ConsoleCsv, FieldsStayFieldsAndNeverFormulas) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"=1+1", "'=1+1"},
      {"+1", "'+1"},
      {"-1", "'-1"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"=a,b", "\"'=a,b\""},
      {"0.30", "0.30"},
  };
  for (const auto& c : cases) EXPECT_EQ(CsvField(c.in), c.out) << c.in;
}

// Braces and hyphens are dropped and letters lowered only when 32 hex digits remain. Anything else
// comes back untouched: a nine-digit display id, a guid of 31 digits, or one with a Z, which even
// keeps its capital.
TEST(ConsoleGuid, AGuidWrittenAnyWayIsTheOneTheGameSends) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"4A4711374ABA929FA221E7DE89DFB0E8", "4a4711374aba929fa221e7de89dfb0e8"},
      {"{4a471137-4aba-929f-a221-e7de89dfb0e8}", "4a4711374aba929fa221e7de89dfb0e8"},
      {"100000001", "100000001"},
      {"4a4711374aba929fa221e7de89dfb0e", "4a4711374aba929fa221e7de89dfb0e"},
      {"Zz4711374aba929fa221e7de89dfb0e8", "Zz4711374aba929fa221e7de89dfb0e8"},
  };
  for (const auto& c : cases) EXPECT_EQ(GuidForm(c.in), c.out) << c.in;
}

}  // namespace
