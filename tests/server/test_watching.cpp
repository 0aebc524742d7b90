// What an operator watches a running server by: the probes a balancer asks (/healthz, /readyz),
// the log line of each request and of the start and the stop, and a reload of the tables and
// settings while it runs.
#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "engine/version.h"
#include "server_fixture.h"

namespace {

using namespace server_test;

// Runs SQL of the test's own on the server's database, beside the server; false when it fails.
bool ExecBeside(const ServerFixture& f, const ServerOptions& o, const std::string& sql) {
  if (f.Schema()) return PostgresSchema::Exec(o.db, sql);
  sqlite3* db = nullptr;
  bool ok = sqlite3_open((f.DataDir() + "/server.db").c_str(), &db) == SQLITE_OK;
  if (ok) {
    sqlite3_busy_timeout(db, 5000);
    ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  sqlite3_close(db);
  return ok;
}

std::vector<engine::Json> Events(const std::vector<std::string>& lines, const std::string& event) {
  std::vector<engine::Json> out;
  for (const std::string& line : lines) {
    const auto j = engine::Json::parse(line, nullptr, false);
    if (j.is_object() && j.value("event", "") == event) out.push_back(j);
  }
  return out;
}

using Probes = BackendFixture;

// A balancer sends players only where /readyz says 200: a database that no longer answers the
// way this build expects takes the server out, while /healthz (the process) still answers.
TEST_P(Probes, ReadyOnlyWhileTheDatabaseAnswersAtThisBuildsSchema) {
  StartServer();
  const struct {
    const char* name;
    std::string sql;  // done to the database before asking
    int ready;
    const char* says;
  } cases[] = {
      {"as started", "", 200, "\"ready\":true"},
      {"moved on by a newer build", "UPDATE schema_version SET version = " + std::to_string(kSchemaVersion + 1), 503,
       "not the one this build serves"},
      {"moved back", "UPDATE schema_version SET version = " + std::to_string(kSchemaVersion), 200, "\"ready\":true"},
      {"its schema table gone", "DROP TABLE schema_version", 503, "the database does not answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.sql.empty()) {
      ASSERT_TRUE(ExecBeside(*this, options, c.sql));
    }
    const Reply ready = Get("/readyz");
    EXPECT_EQ(ready.status, c.ready) << ready.body;
    EXPECT_NE(ready.body.find(c.says), std::string::npos) << ready.body;
    const Reply health = Get("/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok\n");
  }
  // A probe that answers 200 writes no line (a balancer asks every few hundred milliseconds); one
  // that does not is logged.
  std::vector<std::string> probes;
  for (const std::string& line : LogLines())
    if (line.find("\"endpoint\":\"readyz\"") != std::string::npos || line.find("\"endpoint\":\"healthz\"") != std::string::npos)
      probes.push_back(line);
  ASSERT_EQ(probes.size(), 2u);
  EXPECT_NE(probes[0].find("\"outcome\":\"schema_mismatch\""), std::string::npos) << probes[0];
  EXPECT_NE(probes[1].find("\"outcome\":\"database_down\""), std::string::npos) << probes[1];
}

// The expected version is the store's as much as the probe's: a database at another version does
// not open, and says which.
TEST_P(Probes, AStoreAtAnotherSchemaVersionDoesNotOpen) {
  StartServer();
  server.reset();
  ASSERT_TRUE(ExecBeside(*this, options, "UPDATE schema_version SET version = " + std::to_string(kSchemaVersion + 1)));
  std::string error;
  EXPECT_EQ(OpenPlayerStore(options.db, DataDir(), options.schemaDir, StoreOptions{}, error), nullptr);
  EXPECT_NE(error.find("at version " + std::to_string(kSchemaVersion + 1)), std::string::npos) << error;
  EXPECT_NE(error.find("serves version " + std::to_string(kSchemaVersion)), std::string::npos) << error;
  server = std::make_unique<GameServer>(options);
  EXPECT_FALSE(server->Start(error));
}

INSTANTIATE_TEST_SUITE_P(Backends, Probes, kBackends, BackendName);

class RequestLines : public ServerFixture {
 protected:
  // The request's line (the last with an endpoint) and the id its answer carried.
  std::pair<engine::Json, std::string> Last(const httplib::Result& r) {
    Require(static_cast<bool>(r), "an answer");
    for (const std::string& line : LogLines()) {
      const auto j = engine::Json::parse(line, nullptr, false);
      if (j.is_object() && j.contains("endpoint") && j.value("request_id", "") == r->get_header_value("X-Request-Id"))
        return {j, line};
    }
    return {engine::Json(), ""};
  }
};

// Each request's line: the server's time with milliseconds and its zone, a level by the status,
// the status, who asked, and the request id its answer carries.
TEST_F(RequestLines, EachLineHasTimeLevelStatusRemoteAndTheAnswersRequestId) {
  clockTicks = engine::DateTime::FromParts(2026, 5, 4, 10, 0, 7)->Ticks() + 250 * engine::kTicksPerMillisecond;
  StartServer();
  const ConnectResp c = Connect("lines-1");
  const auto client = Client();
  const struct {
    const char* name;
    std::function<httplib::Result()> send;
    int status;
    const char* level;
    const char* endpoint;
    const char* outcome;
  } cases[] = {
      {"a count", [&] { return client->Post("/addadcount", {{net_header::kToken, c.token}}, Encipher(c.signKey, engine::ToJsonText(AddAdCountReq{})), net_header::kJsonContentType); },
       200, "info", "addadcount", "ok"},
      {"the version record", [&] { return client->Get("/version"); }, 200, "info", "version", "ok"},
      {"an unknown token", [&] { return client->Post("/syncadcount", {{net_header::kToken, "nobody"}, {net_header::kUrl, "syncadcount"}}, "", net_header::kJsonContentType); },
       401, "warn", "syncadcount", "unknown_token"},
      {"a body that does not decipher", [&] { return client->Post("/connect", "%%%", net_header::kJsonContentType); },
       400, "warn", "connect", "bad_body"},
      {"an address nobody serves", [&] { return client->Post("/nowhere", "{}", net_header::kJsonContentType); },
       404, "warn", "nowhere", "unknown_request"},
      {"a server error", [&] { SetFaults(R"({"endpoints": {"version": {"fault": "http_500", "times": 1}}})"); return client->Get("/version"); },
       500, "error", "version", "fault:http_500"},
  };
  std::set<std::string> ids;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const httplib::Result r = k.send();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, k.status);
    const std::string id = r->get_header_value("X-Request-Id");
    EXPECT_FALSE(id.empty());
    EXPECT_TRUE(ids.insert(id).second) << "ids are not reused: " << id;
    const auto [j, line] = Last(r);
    ASSERT_TRUE(j.is_object()) << "no line carries " << id;
    EXPECT_EQ(line.rfind("{\"time\":", 0), 0u) << "the time first: " << line;
    EXPECT_TRUE(std::regex_match(j.value("time", ""), std::regex(R"(2026-05-04T10:00:07\.250(Z|[+-]\d\d:\d\d))"))) << line;
    EXPECT_EQ(j.value("level", ""), k.level);
    EXPECT_EQ(j.value("status", 0), k.status);
    EXPECT_EQ(j.value("endpoint", ""), k.endpoint);
    EXPECT_EQ(j.value("outcome", ""), k.outcome);
    EXPECT_EQ(j.value("remote", ""), "127.0.0.1");
    EXPECT_TRUE(j["ms"].is_number());
  }
}

// The offset is the machine zone's: a server in China writes +08:00, one in UTC "Z".
TEST_F(RequestLines, TheTimeCarriesTheZonesOffset) {
  const char* saved = std::getenv("TZ");
  const std::string before = saved ? saved : "";
  const struct {
    const char* zone;  // POSIX form: no zone database needed
    const char* suffix;
  } cases[] = {{"UTC0", "Z"}, {"CST-8", "+08:00"}, {"NST3:30", "-03:30"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    setenv("TZ", c.zone, 1);
    tzset();
    StartServer();
    const auto r = Client()->Get("/version");
    const auto [j, line] = Last(r);
    EXPECT_EQ(j.value("time", ""), std::string("2026-05-04T10:00:00.000") + c.suffix) << line;
    server.reset();
  }
  if (saved) setenv("TZ", before.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

// Behind a balancer that names its requests, the server may take its id, so one id follows a
// request through both logs; only when told to, and only an id in form.
TEST_F(RequestLines, ABalancersRequestIdIsTakenOnlyWhenToldAndInForm) {
  const struct {
    bool take;
    std::string given;
    bool taken;
  } cases[] = {
      {false, "lb-0001", false},
      {true, "lb-0001", true},
      {true, "7f000001:8a3c_0A1B.2:1", true},
      {true, std::string(64, 'a'), true},
      {true, std::string(65, 'a'), false},
      {true, "two words", false},
      {true, "say\"what", false},
      {true, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.take ? "taking " : "not taking ") + c.given);
    options.takeRequestId = c.take;
    StartServer();
    const auto r = Client()->Get("/version", {{"X-Request-Id", c.given}});
    ASSERT_TRUE(r);
    const std::string id = r->get_header_value("X-Request-Id");
    if (c.taken) {
      EXPECT_EQ(id, c.given);
    } else {
      EXPECT_NE(id, c.given);
    }
    EXPECT_EQ(Last(r).first.value("request_id", ""), id);
    server.reset();
  }
}

// One line at the start says what serves and where; one at the stop says it is done. Neither
// holds a key, a secret or the database's address.
TEST_P(Probes, OneLineAtTheStartAndOneAtTheStop) {
  StartServer();
  Connect("start-stop");
  Get("/version");
  server.reset();
  const auto lines = LogLines();
  const auto started = Events(lines, "listening");
  ASSERT_EQ(started.size(), 1u);
  const engine::Json& s = started[0];
  EXPECT_EQ(s.value("version", ""), engine::Version());
  EXPECT_EQ(s.value("address", ""), "127.0.0.1");
  EXPECT_GT(s.value("port", 0), 0);
  EXPECT_EQ(s.value("backend", ""), StoreBackend() == Backend::Sqlite ? "sqlite" : "postgresql");
  EXPECT_EQ(s.value("schema_version", 0), kSchemaVersion);
  EXPECT_EQ(s.value("level", ""), "info");
  EXPECT_TRUE(s.contains("time"));
  const auto stopped = Events(lines, "stopped");
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(engine::Json::parse(lines.back()).value("event", ""), "stopped") << "the last line";
  EXPECT_EQ(stopped[0].value("requests", 0), 2);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find(textKey), std::string::npos) << line;
    EXPECT_EQ(line.find(options.appSecret), std::string::npos) << line;
    if (!options.db.empty()) {
      EXPECT_EQ(line.find(options.db), std::string::npos) << line;
    }
  }
}

// A reload takes the table folder and the settings that may change while running, and leaves
// everything as it was when either does not read.
class Reload : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    tables = fs::path(DataDir()) / "tables";
    fs::copy(std::string(DUMPLING_ASSETS_DIR) + "/Config", tables);
    options.tablesDir = tables.string();
  }
  void Settings(const std::string& json) { std::ofstream(fs::path(DataDir()) / "settings.json") << json; }
  int VersionServed() {
    VersionJson v;
    const Reply r = Get("/version");
    Require(r.status == 200 && engine::ParseRecord(r.body, v), "the version record");
    return v.Version;
  }
  std::optional<WithdrawResp> Withdraw(const ConnectResp& c, const std::string& id) {
    return Success<WithdrawResp>(Post(net_id::kWithdraw, Encipher(c.signKey, engine::ToJsonText(WithdrawReq{id})), c.token),
                                 c.signKey);
  }
  engine::Json LastReload() {
    const auto lines = LogLines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      const auto j = engine::Json::parse(*it, nullptr, false);
      if (j.is_object() && (j.value("event", "") == "reloaded" || j.value("event", "") == "reload_failed")) return j;
    }
    return engine::Json();
  }
  fs::path tables;
};

TEST_F(Reload, TheLiveSettingsAndTheTablesChangeAndTheRestWaitsForARestart) {
  StartServer();
  ASSERT_EQ(VersionServed(), 1);
  const ConnectResp c = Connect("reload-1");
  ASSERT_TRUE(Success<BindWeChatResp>(
      Post(net_id::kBindWeChat, Encipher(c.signKey, engine::ToJsonText(BindWeChatReq{"u-r", "o-r"})), c.token), c.signKey));
  const Reply bundleBefore = Get("/tables");

  Settings(R"({"server.table_version": 4, "server.adcoin_daily_cap": 2, "server.threads": 8})");
  fs::remove(tables / "WithDrawVideo.json");  // the daily benefits pay nothing from now on
  ASSERT_TRUE(server->Reload());
  engine::Json line = LastReload();
  EXPECT_EQ(line.value("event", ""), "reloaded") << line.dump();
  EXPECT_EQ(line["changed"], engine::Json::parse(R"(["server.table_version", "server.adcoin_daily_cap"])"));
  EXPECT_EQ(line["restart_needed"], engine::Json::parse(R"(["server.threads"])"));
  EXPECT_EQ(line["no_cash_table"], engine::Json::parse(R"(["WithDrawVideo"])"));
  EXPECT_TRUE(line.value("tables_changed", false));
  EXPECT_EQ(line.value("level", ""), "warn") << "a change that waits for a restart is worth a look";

  EXPECT_EQ(VersionServed(), 4);
  EXPECT_NE(Get("/tables").body, bundleBefore.body);
  for (int i = 0; i < 4; ++i) AddAdCount(c);
  EXPECT_EQ(Counts(c).adCoin, 2) << "the day's cap as reloaded";
  const auto daily = Withdraw(c, "1201");
  ASSERT_TRUE(daily.has_value());
  EXPECT_FALSE(daily->success) << "its table is gone";
  const auto tier = Withdraw(c, "2000101");  // the first new-player tier: asks only for the binding
  ASSERT_TRUE(tier.has_value());
  EXPECT_TRUE(tier->success) << "the other tables still pay";

  // Nothing changed: said so.
  ASSERT_TRUE(server->Reload());
  line = LastReload();
  EXPECT_TRUE(line["changed"].empty()) << line.dump();
  EXPECT_TRUE(line["restart_needed"].empty()) << line.dump();
  EXPECT_FALSE(line.value("tables_changed", true));
  EXPECT_EQ(line.value("level", ""), "info");
}

TEST_F(Reload, SettingsOrTablesThatDoNotReadLeaveTheServerAsItWas) {
  StartServer();
  const struct {
    const char* name;
    std::string settings;
    std::string table;  // the new text of WithDraw.json; empty: left as it is
    const char* says;
  } cases[] = {
      {"an unknown setting", R"({"server.table_version": 9, "server.adcoin_cap": 3})", "", "\"server.adcoin_cap\" is not a setting"},
      {"a settings file that does not parse", R"({"server.table_version": 9,)", "", "does not parse"},
      {"a value of another kind", R"({"server.table_version": "9"})", "", "wants a whole number"},
      {"a cash table that does not parse", R"({"server.table_version": 9})", "[{", "WithDraw.json does not parse"},
  };
  const std::string withdraw = [&] {
    std::ifstream in(tables / "WithDraw.json");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings(c.settings);
    std::ofstream(tables / "WithDraw.json") << (c.table.empty() ? withdraw : c.table);
    EXPECT_FALSE(server->Reload());
    const engine::Json line = LastReload();
    EXPECT_EQ(line.value("event", ""), "reload_failed");
    EXPECT_EQ(line.value("level", ""), "error");
    std::string said = line.value("reason", "");
    for (const auto& p : line.value("problems", engine::Json::array())) said += " " + p.get<std::string>();
    EXPECT_NE(said.find(c.says), std::string::npos) << line.dump();
    EXPECT_EQ(VersionServed(), 1) << "nothing of it taken";
  }
  std::ofstream(tables / "WithDraw.json") << withdraw;
  Settings(R"({"server.table_version": 9})");
  EXPECT_TRUE(server->Reload());
  EXPECT_EQ(LastReload()["changed"], engine::Json::parse(R"(["server.table_version"])")) << "against what was in force";
  EXPECT_EQ(VersionServed(), 9);
}

}  // namespace
