// What only the PostgreSQL backend has to get right: several server processes on one database
// (the migration applied once, one player's counts neither lost nor doubled, one payout however
// often it is asked) and connections the database closes under a running server.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "server/player_store.h"
#include "server_fixture.h"
#include "support/run.h"

namespace {

using namespace server_test;

// A built dumpling-server started the way someone starts it, its log in a file of its data folder.
class ServerProcess {
 public:
  ServerProcess(const fs::path& dataDir, const std::string& db)
      : _child(DUMPLING_SERVER_BIN, {"--listen", "127.0.0.1:0", "--data-dir", dataDir.string(), "--db", db},
               Output(dataDir)) {
    // The first line names the port.
    const std::string started = _child.WaitFor("\n", std::chrono::seconds(10));
    const auto j = nlohmann::json::parse(started.substr(0, started.find('\n')), nullptr, false);
    if (j.is_object() && j.contains("port")) _port = j["port"].get<int>();
  }
  ~ServerProcess() {
    if (_child.Signal(SIGTERM)) _child.Wait(std::chrono::seconds(30));
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  int Port() const { return _port; }

 private:
  static test_support::Child::Options Output(const fs::path& dataDir) {
    fs::create_directories(dataDir);
    test_support::Child::Options o;
    o.output = dataDir / "stdout.log";
    return o;
  }

  test_support::Child _child;
  int _port = 0;
};

Reply PostTo(int port, const std::string& id, const std::string& body, const std::string& token) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(std::chrono::seconds(10));
  httplib::Headers headers{{net_header::kToken, token}};
  if (body.empty()) headers.emplace(net_header::kUrl, id);
  const auto r = client.Post(body.empty() ? "/" : ("/" + id).c_str(), headers, body, net_header::kJsonContentType);
  if (!r) return {};
  return {true, r->status, r->body};
}

class PostgresOnly : public ServerFixture {
 public:
  Backend StoreBackend() const override { return Backend::Postgres; }
};

using TwoServers = PostgresOnly;

TEST_F(TwoServers, ServeOnePlayerWithoutALostOrDoubledCount) {
  constexpr int kCap = 37;
  constexpr int kThreadsPerServer = 4;
  constexpr int kEach = 25;
  const fs::path root = DataDir();
  for (const char* name : {"a", "b"}) {
    fs::create_directories(root / name);
    // Every count of the run lands within a minute or two: no cap on the minute's videos here.
    std::ofstream(root / name / "settings.json") << R"({"server.adverts_per_minute": 0, "server.adcoin_daily_cap": )"
                                                  << kCap << "}";
  }
  ServerProcess a(root / "a", options.db);
  ServerProcess b(root / "b", options.db);
  ASSERT_NE(a.Port(), 0);
  ASSERT_NE(b.Port(), 0);

  // The player connects on one server; the other knows the connection from the database.
  const auto connect = [&](int port) {
    const auto c = Success<ConnectResp>(
        PostTo(port, net_id::kConnect, Encipher(textKey, engine::ToJsonText(ConnectReq{"p-shared", "g"})), ""), textKey);
    Require(c.has_value(), "connect answers");
    return *c;
  };
  const ConnectResp c = connect(a.Port());

  std::mutex mutex;
  std::vector<int> counts, coins;
  int failures = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 2 * kThreadsPerServer; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Each thread goes back and forth between the servers.
        const int port = (t + i) % 2 == 0 ? a.Port() : b.Port();
        const auto answer = Success<SyncAdCountResp>(
            PostTo(port, net_id::kAddAdCount, Encipher(c.signKey, engine::ToJsonText(AddAdCountReq{})), c.token),
            c.signKey);
        std::lock_guard lock(mutex);
        if (!answer) {
          ++failures;
          continue;
        }
        counts.push_back(answer->adCount);
        coins.push_back(answer->adCoin);
      }
    });
  }
  for (auto& t : threads) t.join();

  constexpr int kTotal = 2 * kThreadsPerServer * kEach;
  EXPECT_EQ(failures, 0);
  // Every answer saw a count of its own: none counted twice, none lost.
  std::sort(counts.begin(), counts.end());
  std::vector<int> expected(kTotal);
  for (int i = 0; i < kTotal; ++i) expected[static_cast<size_t>(i)] = i + 1;
  EXPECT_EQ(counts, expected);
  EXPECT_EQ(*std::max_element(coins.begin(), coins.end()), kCap) << "the day's cap holds across servers";

  // A new connection on one server ends the old one on both.
  const ConnectResp again = connect(b.Port());
  for (int port : {a.Port(), b.Port()}) {
    EXPECT_EQ(PostTo(port, net_id::kAddAdCount, Encipher(c.signKey, engine::ToJsonText(AddAdCountReq{})), c.token).status,
              401);
  }
  EXPECT_TRUE(Success<SyncAdCountResp>(PostTo(a.Port(), net_id::kSyncAdCount, "", again.token), again.signKey));

  // What the database holds, read past both servers.
  std::string error;
  StoreOptions storeOptions;
  const auto store = OpenPlayerStore(options.db, DataDir(), options.schemaDir, storeOptions, error);
  ASSERT_TRUE(store) << error;
  const auto stored = store->FindPlayer("p-shared");
  ASSERT_TRUE(stored.Ok());
  EXPECT_EQ(stored.value.adCount, kTotal);
  EXPECT_EQ(stored.value.adCoin, kCap);
  EXPECT_EQ(stored.value.dailyCoin, kCap);
}

TEST_F(TwoServers, PayOneWithdrawalOnceHoweverOftenAndWhereverItIsAsked) {
  const fs::path root = DataDir();
  ServerProcess a(root / "a", options.db);
  ServerProcess b(root / "b", options.db);
  ASSERT_NE(a.Port(), 0);
  ASSERT_NE(b.Port(), 0);
  // A bound player with 5 advert coins; the first tier's payout (101) costs 3.
  const auto c = Success<ConnectResp>(
      PostTo(a.Port(), net_id::kConnect, Encipher(textKey, engine::ToJsonText(ConnectReq{"p-payee", "g"})), ""), textKey);
  ASSERT_TRUE(c.has_value());
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(Success<SyncAdCountResp>(
        PostTo(b.Port(), net_id::kAddAdCount, Encipher(c->signKey, engine::ToJsonText(AddAdCountReq{})), c->token),
        c->signKey));
  ASSERT_TRUE(Success<BindWeChatResp>(
      PostTo(a.Port(), net_id::kBindWeChat, Encipher(c->signKey, engine::ToJsonText(BindWeChatReq{"u", "o"})), c->token),
      c->signKey));

  // The same request 50 times at once, half to each server (a client retrying through a load
  // balancer): every one of them is told the same, and one payout is made.
  constexpr int kRequests = 50;
  const std::string body = Encipher(c->signKey, engine::ToJsonText(WithdrawReq{"101"}));
  std::vector<std::string> answers(kRequests);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kRequests; ++i)
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < kRequests) std::this_thread::yield();
      const Reply r = PostTo(i % 2 == 0 ? a.Port() : b.Port(), net_id::kWithdraw, body, c->token);
      const auto envelope = Envelope(r, c->signKey);
      answers[static_cast<size_t>(i)] = envelope ? envelope->status + " " + envelope->msg
                                                 : "status " + std::to_string(r.status) + (r.arrived ? "" : " (no reply)");
    });
  for (auto& t : threads) t.join();
  for (const std::string& answer : answers) EXPECT_EQ(answer, answers.front());
  WithdrawResp paid;
  ASSERT_TRUE(engine::ParseRecord(answers.front().substr(answers.front().find(' ') + 1), paid)) << answers.front();
  EXPECT_TRUE(paid.success);
  EXPECT_EQ(paid.adCoin, 2);

  std::string error;
  const auto store = OpenPlayerStore(options.db, DataDir(), options.schemaDir, StoreOptions{}, error);
  ASSERT_TRUE(store) << error;
  const auto ledger = store->Ledger("p-payee");
  ASSERT_TRUE(ledger.Ok());
  ASSERT_EQ(ledger.value.size(), 1u);
  EXPECT_EQ(ledger.value[0].withdrawId, "101");
  EXPECT_EQ(ledger.value[0].adCoinCost, 3);
  EXPECT_EQ(store->FindPlayer("p-payee").value.adCoin, 2) << "the coins were taken once";
}

// The operator's commands change what every server on the database serves, each from its next
// request: two server processes, the command a third.
TEST_F(TwoServers, ServeWhatThePublishAndTheAuditCommandsStoredFromTheirNextRequest) {
  const fs::path root = DataDir();
  ServerProcess a(root / "a", options.db);
  ServerProcess b(root / "b", options.db);
  ASSERT_NE(a.Port(), 0);
  ASSERT_NE(b.Port(), 0);
  const auto version = [](int port) {
    httplib::Client client("127.0.0.1", port);
    const auto r = client.Get("/version");
    VersionJson v;
    Require(r && r->status == 200 && engine::ParseRecord(r->body, v), "the version record answers");
    return v;
  };
  const auto menu = [&](int port) {
    httplib::Client client("127.0.0.1", port);
    const auto r = client.Get("/tables");
    Require(r && r->status == 200, "the bundle answers");
    TableJson bundle;
    Require(engine::ParseRecord(Decipher(textKey, r->body).value_or(""), bundle), "the bundle reads");
    for (const TableItem& item : bundle.TableList)
      if (item.TableName == "Menu") return item.TableValue;
    return std::string();
  };
  for (int port : {a.Port(), b.Port()}) {
    EXPECT_EQ(version(port).Version, 1);
    EXPECT_EQ(version(port).Audit, 0);
  }
  const fs::path tables = root / "tables";
  fs::copy(fs::path(DUMPLING_ASSETS_DIR) / "Config", tables);
  std::ifstream in(tables / "Menu.json");
  std::ostringstream text;
  text << in.rdbuf();
  std::string dishes = text.str();
  dishes.insert(dishes.find('{') + 1, " ");  // the same menu, written a little differently
  std::ofstream(tables / "Menu.json", std::ios::trunc) << dishes;

  const auto command = [&](test_support::Args args) {
    args.insert(args.end(), {"--data-dir", (root / "a").string(), "--db", options.db});
    return test_support::Run(DUMPLING_SERVER_BIN, args).code;
  };
  ASSERT_EQ(command({"publish-tables", tables.string()}), 0);
  ASSERT_EQ(command({"audit", "on"}), 0);
  for (int port : {a.Port(), b.Port()}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(version(port).Version, 2);
    EXPECT_EQ(version(port).Audit, 1);
    EXPECT_EQ(menu(port), dishes);
  }
}

using PostgresStore = PostgresOnly;

TEST_F(PostgresStore, ServersStartingTogetherApplyTheSchemaOnce) {
  constexpr int kServers = 6;
  std::vector<std::unique_ptr<PlayerStore>> stores(kServers);
  std::vector<std::string> errors(kServers);
  std::vector<std::thread> threads;
  for (int i = 0; i < kServers; ++i)
    threads.emplace_back([&, i] {
      StoreOptions o;
      o.poolSize = 1;
      stores[static_cast<size_t>(i)] = OpenPlayerStore(options.db, DataDir(), options.schemaDir, o, errors[static_cast<size_t>(i)]);
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < kServers; ++i) EXPECT_TRUE(stores[static_cast<size_t>(i)]) << errors[static_cast<size_t>(i)];
  EXPECT_TRUE(PostgresSchema::Exec(options.db, "DO $$ BEGIN IF (SELECT count(*) FROM schema_version) <> 1 THEN "
                                               "RAISE 'schema_version rows'; END IF; END $$"));
}

TEST_F(PostgresStore, ConnectionsTheDatabaseClosedAreOpenedAgainBeforeTheNextChange) {
  StartServer();
  const ConnectResp c = Connect("p1");
  ASSERT_TRUE(Success<SyncAdCountResp>(AddAdCount(c), c.signKey).has_value());
  // The database ends every connection of this test's server (a restart or fail-over would), and
  // the server's pool learns it only when it next uses them.
  const std::string own = "application_name = '" + Schema()->Name() + "' AND pid <> pg_backend_pid()";
  ASSERT_TRUE(PostgresSchema::Exec(PostgresAddress(), "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE " + own));
  for (int i = 0; i < 500; ++i) {
    if (PostgresSchema::Exec(PostgresAddress(), "DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_stat_activity WHERE " + own +
                                                    ") THEN RAISE 'still there'; END IF; END $$"))
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Reply r = AddAdCount(c);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(Success<SyncAdCountResp>(r, c.signKey).has_value());
  }
  EXPECT_EQ(Counts(c).adCount, 5);
}

TEST_F(PostgresStore, ItsErrorsAreLoggedWithoutTheAddressOrValues) {
  StartServer();
  const ConnectResp c = Connect("p-logged");
  // A table the server needs goes away under it: the request fails as a storage error, and the log
  // says which statement and why, never with the database address or the player's values.
  ASSERT_TRUE(PostgresSchema::Exec(options.db, "DROP TABLE sessions"));
  const Reply r = AddAdCount(c);
  EXPECT_EQ(r.status, 503);
  bool reported = false;
  for (const std::string& line : LogLines()) {
    EXPECT_EQ(line.find(options.db), std::string::npos) << line;
    EXPECT_EQ(line.find(c.token), std::string::npos) << line;
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_object() && j.value("event", "") == "database_error") {
      reported = true;
      EXPECT_EQ(j.value("statement", ""), "find_session");
      EXPECT_EQ(j.value("sqlstate", ""), "42P01") << "undefined table";
    }
  }
  EXPECT_TRUE(reported);
}

// What the backend reads of its address without a database: the password, and the log text of
// libpq's messages with that password starred out wherever and however it shows.
TEST(PostgresAddress, ThePasswordIsStarredOutOfEveryLogText) {
  struct Case {
    const char* name;
    std::string message;
    std::string password;
    std::string logged;
  };
  const Case cases[] = {
      {"quoted in a message", "failed for \"pw1\"\n", "pw1", "failed for \"***\""},
      {"twice", "pw1 and pw1", "pw1", "*** and ***"},
      {"with a line break in it", "at a\nb\n", "a\nb", "at ***"},
      {"with a blank at its end, at the end", "password: secret ", "secret ", "password: ***"},
      {"of stars", "a * b", "*", "a *** b"},
      {"the stars themselves", "x *** y", "***", "x *** y"},
      {"none", "line one\nline two\n", "", "line one line two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PostgresLogText(c.message.c_str(), c.password), c.logged);
  }
}

TEST(PostgresAddress, ThePasswordIsReadAsLibpqReadsIt) {
  std::string password = "left alone";
  EXPECT_TRUE(ReadPostgresPassword("postgresql://u@127.0.0.1/db", password));
  EXPECT_EQ(password, "left alone") << "no password in the address";
  EXPECT_TRUE(ReadPostgresPassword("postgresql://u:p%40ss%0Aw@127.0.0.1/db", password));
  EXPECT_EQ(password, "p@ss\nw");
  EXPECT_FALSE(ReadPostgresPassword("postgresql://u:p%zz@127.0.0.1/db", password)) << "a bad percent escape";
}

}  // namespace
