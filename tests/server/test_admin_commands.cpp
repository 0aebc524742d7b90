// The operator's commands of the built dumpling-server, run as a separate process beside a running
// server on the same database: audit mode and published tables count from the server's next
// request, players are found by what a player can tell support, payouts are totalled, and a backup
// taken under load restores every payout acknowledged before it.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "server/player_store.h"
#include "server_fixture.h"
#include "support/run.h"

namespace {

using namespace server_test;

using test_support::Args;
using test_support::Words;
using test_support::operator+;

struct Ran {
  int code = -1;
  std::string out;  // standard output and standard error together
};

// Bounded: a command that hangs is ended and fails the test instead of holding it.
Ran RunBinary(const Args& args) {
  test_support::RunOptions o;
  o.errorsIntoOutput = true;
  o.timeout = std::chrono::seconds(60);
  const test_support::RunResult r = test_support::Run(DUMPLING_SERVER_BIN, args, o);
  return {r.code, r.out};
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

class AdminFixture : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    // The players here watch their videos all in one moment of the fixture's clock.
    options.advertsPerMinute = 0;
  }

  // A command on the test's data directory and database.
  Ran Command(const Args& args) {
    Args all = args + Args{"--data-dir", DataDir()};
    if (!options.db.empty()) all = all + Args{"--db", options.db};
    return RunBinary(all);
  }

  VersionJson Version() {
    VersionJson v;
    const Reply r = Get("/version");
    Require(r.status == 200 && engine::ParseRecord(r.body, v), "the version record answers");
    return v;
  }

  TableJson Tables() {
    const Reply r = Get("/tables");
    const auto plain = Decipher(textKey, r.body);
    TableJson t;
    Require(r.status == 200 && plain && engine::ParseRecord(*plain, t), "the bundle answers");
    return t;
  }

  static std::string TableText(const TableJson& bundle, const std::string& name) {
    for (const TableItem& item : bundle.TableList)
      if (item.TableName == name) return item.TableValue;
    return "";
  }

  // A copy of the shipped tables with `changes` (file name, its new text; empty text: no such file).
  std::string TableFolder(const std::string& name, const std::vector<std::pair<std::string, std::string>>& changes) {
    const fs::path folder = fs::path(DataDir()) / name;
    fs::remove_all(folder);
    fs::copy(fs::path(DUMPLING_ASSETS_DIR) / "Config", folder);
    for (const auto& [file, text] : changes) {
      if (text.empty())
        fs::remove(folder / file);
      else
        std::ofstream(folder / file, std::ios::binary | std::ios::trunc) << text;
    }
    return folder.string();
  }

  ConnectResp ConnectAs(const std::string& playerId, const std::string& displayId) {
    const Reply r = Post(net_id::kConnect,
                         Encipher(textKey, engine::ToJsonText(ConnectReq{playerId, "game-test", displayId})));
    auto resp = Success<ConnectResp>(r, textKey);
    Require(resp.has_value(), "connect answers");
    return *resp;
  }

  void Bind(const ConnectResp& c, const std::string& openId) {
    const auto b = Success<BindWeChatResp>(
        Post(net_id::kBindWeChat, Encipher(c.signKey, engine::ToJsonText(BindWeChatReq{"u-" + openId, openId})),
             c.token),
        c.signKey);
    Require(b && b->success, "bindwechat");
  }

  void Videos(const ConnectResp& c, int n, SyncAdType type) {
    for (int i = 0; i < n; ++i) {
      const auto counted = Envelope(AddAdCount(c, static_cast<int>(type)), c.signKey);
      Require(counted && counted->status == kResponseSuccess, "addadcount");
    }
  }

  std::optional<WithdrawResp> Withdraw(const ConnectResp& c, const std::string& id) {
    return Success<WithdrawResp>(
        Post(net_id::kWithdraw, Encipher(c.signKey, engine::ToJsonText(WithdrawReq{id})), c.token), c.signKey);
  }

  std::unique_ptr<PlayerStore> Store() {
    std::string error;
    StoreOptions o;
    o.poolSize = 1;
    auto store = OpenPlayerStore(options.db, DataDir(), options.schemaDir, o, error);
    Require(store != nullptr, "the store opens beside the server: " + error);
    return store;
  }

  void SetDay(int day, int hour = 10) { clockTicks = engine::DateTime::FromParts(2026, 5, day, hour)->Ticks(); }
};

// On each backend.
class AdminCommands : public AdminFixture, public ::testing::WithParamInterface<Backend> {
 public:
  Backend StoreBackend() const override { return GetParam(); }
};

TEST_P(AdminCommands, AuditModeIsKeptInTheDatabaseAndCountsFromTheNextRequest) {
  StartServer();
  EXPECT_EQ(Version().Audit, 0);
  Ran r = Command(Words("audit"));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "audit mode is off\n");

  r = Command(Words("audit on"));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(Version().Audit, 1) << "the running server tells it at once";
  StartServer();
  EXPECT_EQ(Version().Audit, 1) << "a restart keeps it";
  EXPECT_EQ(Command(Words("audit")).out, "audit mode is on\n");

  r = Command(Words("audit off"));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(Version().Audit, 0);
  EXPECT_EQ(Command(Words("audit maybe")).code, 2);
  EXPECT_EQ(Version().Audit, 0);
}

TEST_P(AdminCommands, APublishedBundleIsServedAndPaidFromAtTheNextRequest) {
  // Tier 1 pays 0.40 instead of 0.30 in the new tables; the menu's first dish costs more.
  const std::string shippedWithdraw = Slurp(fs::path(DUMPLING_ASSETS_DIR) / "Config/WithDraw.json");
  std::string withdraw = shippedWithdraw;
  withdraw.replace(withdraw.find("\"amount\": 0.3"), 13, "\"amount\": 0.4");
  const std::string folder = TableFolder("tables-new", {{"WithDraw.json", withdraw}});

  StartServer();
  EXPECT_EQ(Version().Version, 1) << "the setting's version while nothing is published";
  EXPECT_EQ(TableText(Tables(), "WithDraw"), shippedWithdraw);
  const ConnectResp c = ConnectAs("p-paid", "100000001");
  Bind(c, "o-paid");
  for (int i = 0; i < 3; ++i) Require(AddAdCount(c).status == 200, "addadcount");

  const Ran r = Command({"publish-tables", folder});
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("as table version 2"), std::string::npos) << r.out;
  EXPECT_EQ(Version().Version, 2);
  EXPECT_EQ(TableText(Tables(), "WithDraw"), withdraw);
  const auto paid = Withdraw(c, "101");
  ASSERT_TRUE(paid && paid->success);
  const auto ledger = Store()->Ledger("p-paid");
  ASSERT_TRUE(ledger.Ok());
  ASSERT_EQ(ledger.value.size(), 1u);
  EXPECT_EQ(ledger.value[0].amount, 4000) << "paid from the tables the game was just served";

  StartServer();
  EXPECT_EQ(Version().Version, 2) << "a restart serves the published bundle, not the folder";
  EXPECT_EQ(TableText(Tables(), "WithDraw"), withdraw);
  EXPECT_NE(Command({"publish-tables", folder}).out.find("as table version 3"), std::string::npos);
  EXPECT_EQ(Version().Version, 3);
}

TEST_P(AdminCommands, PlayersAreFoundByTheirIdTheirGuidTheUserCentresIdOrTheirOpenId) {
  StartServer();
  const std::string guid = "0123456789abcdef0123456789abcdef";
  const ConnectResp first = ConnectAs(guid, "123456789");
  ConnectAs(guid, "");  // a game without a record keeps the id known
  const ConnectResp second = ConnectAs("p-second", "987654321");
  Bind(second, "o-wx-second");
  ConnectAs("p-second", "555555555");  // a new record on the same device: the id it shows now
  (void)first;

  const struct {
    const char* find;
    std::vector<std::string> players;
  } cases[] = {
      {"0123456789abcdef0123456789abcdef", {guid}},
      {"01234567-89AB-CDEF-0123-456789ABCDEF", {guid}},
      {"{01234567-89ab-cdef-0123-456789abcdef}", {guid}},
      {"123456789", {guid}},
      {"555555555", {"p-second"}},
      {"987654321", {}},
      {"o-wx-second", {"p-second"}},
      {"p-second", {"p-second"}},
      {"nobody", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.find);
    const Ran r = Command({"players", "--find", c.find});
    ASSERT_EQ(r.code, 0) << r.out;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "playerId\tdisplayId\topenId\tadCoin\tadCount\tpayouts\tpaid\tsince");
    std::vector<std::string> players;
    while (std::getline(lines, line) && line.find('\t') != std::string::npos) players.push_back(line.substr(0, line.find('\t')));
    EXPECT_EQ(players, c.players);
    EXPECT_EQ(line, std::to_string(c.players.size()) + " players");
  }
  const Ran shown = Command(Words("players --find o-wx-second"));
  EXPECT_NE(shown.out.find("p-second\t555555555\to-wx-second\t0\t0\t0\t0.00\t2026-05-04 10:00:00\n"), std::string::npos)
      << shown.out;
  EXPECT_EQ(Command(Words("players")).code, 2) << "nothing to look for";

  // The display id is an identifier like the others: out of form, the connect is refused.
  const Reply refused =
      Post(net_id::kConnect, Encipher(textKey, engine::ToJsonText(ConnectReq{"p-third", "g", "12 34"})));
  const auto envelope = Envelope(refused, textKey);
  ASSERT_TRUE(envelope.has_value());
  EXPECT_NE(envelope->status, kResponseSuccess);
  EXPECT_EQ(Store()->FindPlayer("p-third").status, StoreStatus::NotFound);
}

TEST_P(AdminCommands, PayoutsAreTotalledByDayAndByFeature) {
  StartServer();
  // Both first connect on 1 May, and earn what their payouts ask: the coins of tier 1, the
  // daily-benefit bars, the seven-day item's videos (paid on the event's day 7).
  SetDay(1);
  const ConnectResp a = ConnectAs("p-a", "100000001");
  Bind(a, "o-a");
  Videos(a, 3, SyncAdType::Normal);
  Videos(a, 10, SyncAdType::DailyBenifit);
  const ConnectResp b = ConnectAs("p-b", "100000002");
  Bind(b, "o-b");
  Videos(b, 8, SyncAdType::Normal);
  Videos(b, 10, SyncAdType::DailyBenifit);
  const struct {
    int day;
    const ConnectResp* player;
    const char* id;
  } payouts[] = {
      {3, &a, "1101"}, {4, &a, "101"},  {4, &a, "2000101"}, {4, &b, "1201"},
      {4, &b, "1202"}, {5, &a, "1201"}, {6, &b, "1101"},    {7, &b, "1000101"},
  };
  for (const auto& p : payouts) {
    SetDay(p.day);
    const auto w = Withdraw(*p.player, p.id);
    Require(w && w->success, std::string("payout ") + p.id);
  }
  SetDay(4);
  ASSERT_FALSE(Withdraw(b, "301")->success) << "a refusal is no payout";

  Ran r = Command(Words("payouts --since 2026-05-04 --until 2026-05-07"));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out,
            "day\tfeature\tpayouts\tyuan\n"
            "2026-05-04\tdaily_benefits\t2\t1.00\n"
            "2026-05-04\tnew_player_tiers\t1\t0.30\n"
            "2026-05-04\twithdraw_screen\t1\t0.30\n"
            "2026-05-05\tdaily_benefits\t1\t0.50\n"
            "2026-05-06\tdaily_benefits\t1\t0.30\n"
            "2026-05-07\tseven_day_goals\t1\t1.00\n"
            "all\tdaily_benefits\t4\t1.80\n"
            "all\tnew_player_tiers\t1\t0.30\n"
            "all\tseven_day_goals\t1\t1.00\n"
            "all\twithdraw_screen\t1\t0.30\n"
            "7 payouts, 3.40 yuan from 2026-05-04 to 2026-05-07\n");
  r = Command(Words("payouts --since 2026-05-03 --until 2026-05-03 --csv"));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "day,feature,payouts,yuan\n2026-05-03,daily_benefits,1,0.30\n");
  EXPECT_EQ(Command(Words("payouts --since 2026-06-01 --until 2026-06-30")).out,
            "day\tfeature\tpayouts\tyuan\n0 payouts, 0.00 yuan from 2026-06-01 to 2026-06-30\n");

  for (const char* bad : {"payouts", "payouts --since 2026-5-4", "payouts --since 2026-02-30",
                          "payouts --since 2026-05-05 --until 2026-05-04", "payouts --since 2026-05-04 --until soon"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Command(Words(bad)).code, 2);
  }
}

// The checks before anything is published (they come before the database, so once is enough): the
// game replaces only the tables it takes, so a bundle it would take in part leaves the players on a
// mix that nobody published.
TEST_F(AdminFixture, ABundleTheGameWouldNotTakeWholeIsNotPublished) {
  StartServer();
  const std::string withdraw = Slurp(fs::path(DUMPLING_ASSETS_DIR) / "Config/WithDraw.json");
  std::string negative = withdraw;
  negative.replace(negative.find("\"amount\": 0.3"), 13, "\"amount\": -1");
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> changes;
    const char* says;
  } cases[] = {
      {"a table the game does not know", {{"Bogus.json", "[]"}}, "Bogus.json: the game has no table Bogus"},
      {"a table that does not parse", {{"Menu.json", R"([{"id": "one"}])"}}, "Menu.json: does not parse as the game reads it"},
      {"a table that is no JSON", {{"Task.json", "[{"}}, "Task.json: does not parse as the game reads it"},
      {"a row the reader leaves out", {{"WithDraw.json", negative}}, "WithDraw.json: "},
      {"texts with no text", {{"zhhans.txt", "// nothing\n"}}, "zhhans.txt: no text in it"},
      {"a cash table missing", {{"WithDrawVideo.json", ""}}, "WithDrawVideo.json is not in it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Ran r = Command({"publish-tables", TableFolder("tables-bad", c.changes)});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("nothing is published"), std::string::npos) << r.out;
    EXPECT_EQ(Version().Version, 1);
  }
  const Ran missing = Command({"publish-tables", DataDir() + "/no-such-folder"});
  EXPECT_EQ(missing.code, 1) << missing.out;
  EXPECT_NE(missing.out.find("cannot be read"), std::string::npos) << missing.out;
  EXPECT_EQ(Command(Words("publish-tables")).code, 2);
  EXPECT_EQ(Version().Version, 1);
}

// A bundle in the database that does not read (written there by hand, or by a later version) is
// not served: the last release that read goes on, the version record keeps saying its version, and
// the log says so once.
TEST_F(AdminFixture, ABundleInTheDatabaseThatDoesNotReadLeavesTheLastOneServed) {
  StartServer();
  const std::string folder = TableFolder("tables-new", {});
  ASSERT_EQ(Command({"publish-tables", folder}).code, 0);
  EXPECT_EQ(Version().Version, 2);
  ASSERT_EQ(Store()->PublishTables("{\"TableList\": 7}", 0, "2026-05-04 10:00:00").value, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Version().Version, 2);
    EXPECT_EQ(Tables().TableList.size(), 20u);
  }
  int told = 0;
  for (const std::string& line : LogLines()) told += line.find("\"tables_unread\"") != std::string::npos;
  EXPECT_EQ(told, 1);
  EXPECT_EQ(Command({"publish-tables", folder}).code, 0);
  EXPECT_EQ(Version().Version, 4) << "a good bundle published after it is served";
}

// The server's first line names its port, whatever it has to say about its tables after it.
TEST_F(AdminFixture, AServerStartedOnAPublishedBundleNamesItsPortFirstAndThenTheVersionItServes) {
  StartServer();
  server.reset();
  ASSERT_EQ(Command({"publish-tables", TableFolder("tables-new", {})}).code, 0);
  const std::string log = DataDir() + "/stdout.log";
  test_support::Child::Options o;
  o.output = log;
  test_support::Child started(DUMPLING_SERVER_BIN, {"--listen", "127.0.0.1:0", "--data-dir", DataDir()}, o);
  ASSERT_TRUE(started.Started());
  std::vector<std::string> lines;
  for (int i = 0; i < 500 && lines.size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::istringstream in(Slurp(log));
    lines.clear();
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  started.Signal(SIGTERM);
  started.Wait(std::chrono::seconds(30));
  ASSERT_GE(lines.size(), 2u) << Slurp(log);
  EXPECT_TRUE(engine::Json::parse(lines[0], nullptr, false).contains("port")) << lines[0];
  const auto second = engine::Json::parse(lines[1], nullptr, false);
  EXPECT_EQ(second.value("event", ""), "tables_published") << lines[1];
  EXPECT_EQ(second.value("table_version", 0), 2) << lines[1];
}

// A ledger written before rows kept their feature: each row takes it from its id's range, once.
TEST_P(AdminCommands, AnOlderLedgerTakesItsFeaturesFromTheIdRanges) {
  const bool postgres = GetParam() == Backend::Postgres;
  const std::string schema = Slurp(fs::path(options.schemaDir) / (postgres ? "postgresql.sql" : "sqlite.sql"));
  const size_t v7 = schema.find("-- Version 7");
  ASSERT_NE(v7, std::string::npos);
  const std::string older =
      schema.substr(0, v7) +
      "INSERT INTO players (player_id, wechat_user, wechat_open) VALUES ('old', 'u', 'o');"
      "INSERT INTO ledger (player_id, withdraw_id, amount, ad_coin_cost, at, outcome) VALUES "
      "('old', '101', 3000, 3, '2026-05-04 09:00:00', 'paid'), ('old', '1201', 5000, 0, '2026-05-04 09:00:01', 'paid'), "
      "('old', '1000101', 10000, 0, '2026-05-04 09:00:02', 'paid'), "
      "('old', '2000201', 5000, 5, '2026-05-04 09:00:03', 'paid');";
  if (postgres) {
    ASSERT_TRUE(PostgresSchema::Exec(options.db, older));
  } else {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((DataDir() + "/server.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, older.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  for (int start = 0; start < 2; ++start) {  // the migration runs at every start
    SCOPED_TRACE(start);
    StartServer();
    server.reset();
    const Ran r = Command(Words("payouts --since 2026-05-04 --until 2026-05-04 --csv"));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out,
              "day,feature,payouts,yuan\n"
              "2026-05-04,daily_benefits,1,0.50\n"
              "2026-05-04,new_player_tiers,1,0.50\n"
              "2026-05-04,seven_day_goals,1,1.00\n"
              "2026-05-04,withdraw_screen,1,0.30\n");
  }
}

// Backed up while players are being paid; then the server is stopped, the copy put in the
// database's place and the server started again: every payout acknowledged before the backup
// began is there, nothing that was never acknowledged is, and a repeat of one pays nothing new.
TEST_P(AdminCommands, ABackupTakenUnderLoadRestoresEveryPayoutAcknowledgedBeforeIt) {
  if (GetParam() == Backend::Postgres) {
    StartServer();
    const Ran r = Command({"backup", DataDir() + "/copy.db"});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("pg_dump"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(DataDir() + "/copy.db"));
    return;
  }
  options.openIdDailyPayouts = 0;  // more payouts in a day than an account may have
  options.openIdDailyYuan = 0;
  StartServer();
  // The payouts 30 daily-benefit videos earn, in an order the rules allow, and the free one.
  const std::vector<std::string> ids = {"2000101", "1101", "1201", "1202", "1301", "1302", "1303", "1401"};
  constexpr int kPlayers = 6;
  std::vector<ConnectResp> players;
  for (int p = 0; p < kPlayers; ++p) {
    players.push_back(ConnectAs("p-load-" + std::to_string(p), ""));
    Bind(players.back(), "o-load-" + std::to_string(p));
    Videos(players.back(), 30, SyncAdType::DailyBenifit);
  }
  std::mutex mutex;
  std::set<std::pair<std::string, std::string>> acknowledged;
  std::vector<std::thread> load;
  for (int p = 0; p < kPlayers; ++p) {
    load.emplace_back([&, p] {
      const std::string player = "p-load-" + std::to_string(p);
      for (size_t i = 0; i < ids.size(); ++i) {
        const auto w = Withdraw(players[static_cast<size_t>(p)], ids[i]);
        if (w && w->success) {
          std::lock_guard lock(mutex);
          acknowledged.insert({player, ids[i]});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  std::set<std::pair<std::string, std::string>> before;
  {
    std::lock_guard lock(mutex);
    before = acknowledged;
  }
  const std::string copy = DataDir() + "/backups/copy.db";
  fs::create_directories(DataDir() + "/backups");
  const Ran r = Command({"backup", copy});
  for (auto& t : load) t.join();
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("backed up"), std::string::npos) << r.out;
  ASSERT_FALSE(before.empty()) << "the load had begun";
  EXPECT_GT(acknowledged.size(), before.size()) << "and went on past the backup's start";
  const Ran again = Command({"backup", copy});
  EXPECT_EQ(again.code, 1) << "a backup never replaces a file";
  EXPECT_NE(again.out.find("is there already"), std::string::npos) << again.out;

  // The restore, as the README gives it.
  server.reset();
  for (const char* extra : {"-wal", "-shm"}) fs::remove(DataDir() + "/server.db" + extra);
  fs::copy_file(copy, DataDir() + "/server.db", fs::copy_options::overwrite_existing);
  StartServer();
  const auto store = Store();
  std::set<std::pair<std::string, std::string>> restored;
  for (int p = 0; p < kPlayers; ++p) {
    const std::string player = "p-load-" + std::to_string(p);
    const auto ledger = store->Ledger(player);
    ASSERT_TRUE(ledger.Ok());
    for (const LedgerEntry& e : ledger.value) restored.insert({player, e.withdrawId});
  }
  for (const auto& paid : before) EXPECT_TRUE(restored.count(paid)) << paid.first << " " << paid.second;
  for (const auto& row : restored) EXPECT_TRUE(acknowledged.count(row)) << row.first << " " << row.second;

  const auto& [player, id] = *before.begin();
  const ConnectResp c = ConnectAs(player, "");
  const auto replay = Withdraw(c, id);
  ASSERT_TRUE(replay && replay->success);
  EXPECT_EQ(store->Ledger(player).value.size(),
            static_cast<size_t>(std::count_if(restored.begin(), restored.end(),
                                              [&](const auto& row) { return row.first == player; })));
}

INSTANTIATE_TEST_SUITE_P(Backends, AdminCommands, kBackends, BackendName);

}  // namespace
