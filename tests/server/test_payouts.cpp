// "withdraw" over real HTTP: the server places the id in its own tables, checks the binding and the
// order, takes the advert coins itself and writes the ledger, and pays each (player, id) at most
// once whatever the client repeats or a fault spoils. Also where each id lands (PlacePayout).
#include <sqlite3.h>

#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/tables/table_manager.h"
#include "server/payouts.h"
#include "server/player_store.h"
#include "server_fixture.h"

namespace {

using namespace server_test;

PayoutTables ShippedTables() {
  PayoutTables tables;
  std::vector<std::string> missing;
  std::string error;
  Require(tables.Load(std::string(DUMPLING_ASSETS_DIR) + "/Config", missing, error) && missing.empty(),
          "the cash tables load: " + error);
  return tables;
}

TEST(PlacePayout, EachIdLandsInExactlyOneTableOrIsRefused) {
  const PayoutTables tables = ShippedTables();
  struct Case {
    const char* id;
    const char* why;  // empty: placed
    int64_t amount;
    int adCoin;
    std::vector<std::string> required;
  };
  const Case cases[] = {
      // Tier 1 (0.3 yuan, 3 coins, once); tier 2 opens after it, its second after its first.
      {"101", "", 3000, 3, {}},
      {"102", "unknown_id", 0, 0, {}},
      {"201", "", 5000, 10, {"101"}},
      {"202", "", 5000, 20, {"101", "201"}},
      {"203", "unknown_id", 0, 0, {}},
      {"301", "", 10000, 30, {"101", "201", "202"}},
      {"100", "unknown_id", 0, 0, {}},
      {"801", "unknown_id", 0, 0, {}},
      // Daily benefits: item 12 (0.5 yuan, twice), the second after the first.
      {"1201", "", 5000, 0, {}},
      {"1202", "", 5000, 0, {"1201"}},
      {"1203", "unknown_id", 0, 0, {}},
      {"1100", "unknown_id", 0, 0, {}},
      // Seven-day item 1 (1 yuan, once) and the new-player tiers (their coins, once).
      {"1000101", "", 10000, 0, {}},
      {"1000102", "unknown_id", 0, 0, {}},
      {"2000201", "", 5000, 5, {}},
      {"2000301", "", 10000, 10, {}},
      {"2000401", "unknown_id", 0, 0, {}},
      // One written form per id.
      {"0101", "malformed_id", 0, 0, {}},
      {"+101", "malformed_id", 0, 0, {}},
      {"101 ", "malformed_id", 0, 0, {}},
      {"-101", "malformed_id", 0, 0, {}},
      {"", "malformed_id", 0, 0, {}},
      {"99999999999999999999", "malformed_id", 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("id \"") + c.id + "\"");
    std::string why;
    const auto order = PlacePayout(tables, c.id, why);
    if (std::string(c.why).empty()) {
      ASSERT_TRUE(order.has_value()) << why;
      EXPECT_EQ(order->withdrawId, c.id);
      EXPECT_EQ(order->amount, c.amount);
      EXPECT_EQ(order->adCoinCost, c.adCoin);
      EXPECT_EQ(order->requiresPaid, c.required);
    } else {
      EXPECT_FALSE(order.has_value());
      EXPECT_EQ(why, c.why);
    }
  }
}

// The ledger keeps which feature paid: the table that placed the id, not the range it lies in.
TEST(PlacePayout, EachPlacedIdNamesTheFeatureOfItsTable) {
  PayoutTables tables = ShippedTables();
  tables.daily.list.push_back({8, 0.3f, 0.1f, 0.2f, 1});  // an item out of its range: 801 is its first
  const struct {
    const char* id;
    const char* feature;
  } cases[] = {{"101", kFeatureWithdrawScreen}, {"202", kFeatureWithdrawScreen}, {"1201", kFeatureDailyBenefits},
               {"801", kFeatureDailyBenefits},  {"1000101", kFeatureSevenDayGoals}, {"2000301", kFeatureNewPlayerTiers}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::string why;
    const auto order = PlacePayout(tables, c.id, why);
    ASSERT_TRUE(order.has_value()) << why;
    EXPECT_EQ(order->feature, c.feature);
  }
}

TEST(PlacePayout, DataThatStraysIntoAnotherRangeIsRefusedAsAmbiguous) {
  PayoutTables tables = ShippedTables();
  // A daily item numbered 3 makes 301 both tier 3's first withdrawal and that item's first.
  tables.daily.list.push_back({3, 0.3f, 0.1f, 0.2f, 1});
  std::string why;
  EXPECT_FALSE(PlacePayout(tables, "301", why).has_value());
  EXPECT_EQ(why, "ambiguous_id");
  EXPECT_TRUE(PlacePayout(tables, "201", why).has_value()) << "the ids no other table produces still pay";

  // A disabled lower tier does not block the tiers above it, as on the phone.
  tables = ShippedTables();
  tables.withdraw.list[0].maxCount = 0;
  const auto order = PlacePayout(tables, "201", why);
  ASSERT_TRUE(order.has_value());
  EXPECT_TRUE(order->requiresPaid.empty());
  EXPECT_FALSE(PlacePayout(tables, "101", why).has_value()) << "a disabled tier pays nothing";
}

// The request threads place ids at the same time from the moment the server starts: the first
// placements of a fresh server must not see a row's price list half made.
TEST(PlacePayout, ThreadsPlacingAtOnceOnFreshTablesAllPlaceTheId) {
  constexpr int kThreads = 16, kRounds = 200;
  int refused = 0;
  for (int round = 0; round < kRounds && refused == 0; ++round) {
    PayoutTables tables;
    std::vector<std::string> missing;
    std::string error;
    ASSERT_TRUE(tables.Load(std::string(DUMPLING_ASSETS_DIR) + "/Config", missing, error)) << error;
    std::atomic<int> ready{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&] {
        ++ready;
        while (ready.load() < kThreads) std::this_thread::yield();
        std::string why;
        if (!PlacePayout(tables, "201", why)) ++failures;
      });
    for (auto& t : threads) t.join();
    refused += failures.load();
  }
  EXPECT_EQ(refused, 0);
}

class PayoutFixture : public ServerFixture {
 protected:
  // A connected player with `coins` advert coins, bound to WeChat unless told otherwise.
  ConnectResp Player(const std::string& id, int coins, bool bound = true) {
    const ConnectResp c = Connect(id);
    for (int i = 0; i < coins; ++i) Require(AddAdCount(c).status == 200, "addadcount");
    if (bound) {
      const auto b = Success<BindWeChatResp>(
          Post(net_id::kBindWeChat, Encipher(c.signKey, engine::ToJsonText(BindWeChatReq{"u-" + id, "o-" + id})), c.token),
          c.signKey);
      Require(b && b->success, "bindwechat");
    }
    return c;
  }
  Reply Withdraw(const ConnectResp& c, const std::string& id, double readSeconds = 5.0) {
    return Post(net_id::kWithdraw, Encipher(c.signKey, engine::ToJsonText(WithdrawReq{id})), c.token, readSeconds);
  }
  std::optional<WithdrawResp> Answer(const ConnectResp& c, const std::string& id) {
    return Success<WithdrawResp>(Withdraw(c, id), c.signKey);
  }
  std::vector<LedgerEntry> Ledger(const std::string& player) {
    std::string error;
    auto store = OpenPlayerStore(options.db, DataDir(), options.schemaDir, StoreOptions{}, error);
    Require(store != nullptr, error);
    auto ledger = store->Ledger(player);
    Require(ledger.Ok(), "the ledger reads");
    return ledger.value;
  }
  static std::vector<std::string> Ids(const std::vector<LedgerEntry>& ledger) {
    std::vector<std::string> ids;
    for (const LedgerEntry& e : ledger) ids.push_back(e.withdrawId);
    return ids;
  }
  int WithdrawLines() {
    int n = 0;
    for (const std::string& line : LogLines())
      if (line.find("\"endpoint\":\"withdraw\"") != std::string::npos) ++n;
    return n;
  }
  std::string LastOutcome() {
    const auto lines = LogLines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      const auto j = engine::Json::parse(*it, nullptr, false);
      if (j.is_object() && j.value("endpoint", "") == net_id::kWithdraw) return j.value("outcome", "");
    }
    return "<none>";
  }
};

// On each backend.
class Payouts : public PayoutFixture, public ::testing::WithParamInterface<Backend> {
 public:
  Backend StoreBackend() const override { return GetParam(); }
};

TEST_P(Payouts, TheServerDecidesTakesTheCoinsAndWritesTheLedgerOnce) {
  StartServer();
  const ConnectResp c = Player("payee", 14);

  // Each refusal names its reason in the log, changes nothing and still tells the figures.
  struct Step {
    const char* id;
    bool success;
    int adCoin;
    const char* outcome;
  };
  const Step steps[] = {
      {"201", false, 14, "refused:out_of_order"},  // tier 1 first
      {"101", true, 11, "paid"},
      {"101", true, 11, "replayed"},  // the same answer again, nothing taken twice
      {"102", false, 11, "refused:unknown_id"},
      {"202", false, 11, "refused:out_of_order"},
      {"201", true, 1, "paid"},
      {"202", false, 1, "refused:ad_coin"},  // 20 coins
      {"0201", false, 1, "refused:malformed_id"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.id);
    const auto a = Answer(c, s.id);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->success, s.success);
    EXPECT_EQ(a->adCoin, s.adCoin);
    EXPECT_EQ(a->adCount, 14) << "the videos watched, untouched by payouts";
    EXPECT_EQ(LastOutcome(), s.outcome);
  }
  EXPECT_EQ(Counts(c).adCoin, 1);
  const auto ledger = Ledger("payee");
  EXPECT_EQ(Ids(ledger), (std::vector<std::string>{"101", "201"}));
  ASSERT_EQ(ledger.size(), 2u);
  EXPECT_EQ(ledger[0].amount, 3000);
  EXPECT_EQ(ledger[0].adCoinCost, 3);
  EXPECT_EQ(ledger[0].at, "2026-05-04 10:00:00");
  EXPECT_EQ(ledger[0].outcome, kLedgerPaid);
}

TEST_P(Payouts, AnUnboundOrUnconnectedPlayerIsNotPaid) {
  StartServer();
  const ConnectResp guest = Player("guest", 5, false);
  const auto a = Answer(guest, "101");
  ASSERT_TRUE(a.has_value());
  EXPECT_FALSE(a->success);
  EXPECT_EQ(a->adCoin, 5);
  EXPECT_EQ(LastOutcome(), "refused:not_bound");
  EXPECT_TRUE(Ledger("guest").empty());

  const auto plain = Envelope(Post(net_id::kWithdraw, engine::ToJsonText(WithdrawReq{"101"})), "");
  ASSERT_TRUE(plain.has_value());
  EXPECT_NE(plain->status, kResponseSuccess) << "no connection, no player to pay";
}

// The server's side of every fault switch: what it committed is what the ledger shows, and asking
// again with the same id never pays a second time.
TEST_P(Payouts, UnderEachFaultSwitchTheLedgerHoldsWhatWasCommittedAndARepeatPaysNothingMore) {
  struct Fault {
    const char* name;
    const char* plan;
    bool commits;
  };
  const Fault faults[] = {
      {"HTTP 500", R"({"fault": "http_500", "times": 1})", false},
      {"refusal envelope", R"({"fault": "refuse", "times": 1})", false},
      {"empty body", R"({"fault": "empty_body", "times": 1})", true},
      {"garbled", R"({"fault": "garbled", "times": 1})", true},
      {"wrong key", R"({"fault": "wrong_key", "times": 1})", true},
      {"reply dropped after commit", R"({"fault": "drop_after_commit", "times": 1})", true},
      {"delay", R"({"delay_ms": 300, "times": 1})", true},
  };
  StartServer();
  int n = 0;
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    const std::string player = "fault-" + std::to_string(++n);
    const ConnectResp c = Player(player, 5);
    SetFaults(std::string(R"({"endpoints": {"withdraw": )") + f.plan + "}}");
    const int before = WithdrawLines();
    const Reply spoiled = Withdraw(c, "101", 0.1);  // the client gives up after 0.1 s
    EXPECT_FALSE(Success<WithdrawResp>(spoiled, c.signKey).has_value()) << "the client hears no yes";
    // A delayed answer is still being worked on: wait for the server to be done with it.
    for (int i = 0; i < 500 && WithdrawLines() == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(WithdrawLines(), before + 1);
    EXPECT_EQ(Ledger(player).size(), f.commits ? 1u : 0u);
    EXPECT_EQ(Counts(c).adCoin, f.commits ? 2 : 5);

    const auto again = Answer(c, "101");
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->success);
    EXPECT_EQ(again->adCoin, 2) << "the coins were taken once";
    EXPECT_EQ(LastOutcome(), f.commits ? "replayed" : "paid");
    EXPECT_EQ(Ids(Ledger(player)), std::vector<std::string>{"101"});
  }
}

TEST_P(Payouts, ManyRequestsForOnePayoutAtOnceWriteOneRowAndGiveOneAnswer) {
  StartServer();
  const ConnectResp c = Player("crowd", 5);
  constexpr int kRequests = 24;
  std::vector<std::string> bodies(kRequests);
  std::vector<std::thread> threads;
  std::atomic<int> ready{0};
  for (int i = 0; i < kRequests; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < kRequests) std::this_thread::yield();
      // A burst beyond the listener's backlog may see a connection fail: the client asks again
      // with the same id, as the game does.
      for (int attempt = 0; attempt < 20; ++attempt) {
        const Reply r = Withdraw(c, "101");
        if (auto plain = Envelope(r, c.signKey)) {
          bodies[static_cast<size_t>(i)] = plain->msg;
          break;
        }
        bodies[static_cast<size_t>(i)] = "status " + std::to_string(r.status) + (r.arrived ? "" : " (no reply)");
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (const std::string& body : bodies) EXPECT_EQ(body, bodies.front());
  const auto answer = engine::Json::parse(bodies.front(), nullptr, false);
  ASSERT_TRUE(answer.is_object()) << bodies.front();
  EXPECT_TRUE(answer.value("success", false));
  EXPECT_EQ(answer.value("adCoin", -1), 2);
  EXPECT_EQ(Ledger("crowd").size(), 1u);
}

TEST_P(Payouts, TheLedgerSurvivesARestart) {
  StartServer();
  const ConnectResp c = Player("keeper", 3);
  ASSERT_TRUE(Answer(c, "101")->success);
  StartServer();  // the same data folder, the schema applied again
  const ConnectResp again = Connect("keeper");
  const auto a = Answer(again, "101");
  ASSERT_TRUE(a.has_value());
  EXPECT_TRUE(a->success);
  EXPECT_EQ(LastOutcome(), "replayed");
  EXPECT_EQ(Ledger("keeper").size(), 1u);
}

TEST_P(Payouts, WithoutCashTablesNothingIsPaidAndABrokenOneStopsTheStart) {
  const std::string folder = DataDir() + "/tables";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/Menu.json") << R"([{"id": 1, "price": 99}])";
  options.tablesDir = folder;
  StartServer();
  const ConnectResp c = Player("tableless", 5);
  const auto a = Answer(c, "101");
  ASSERT_TRUE(a.has_value());
  EXPECT_FALSE(a->success);
  EXPECT_EQ(LastOutcome(), "refused:unknown_id");
  int named = 0;
  for (const std::string& line : LogLines()) named += line.find("no_cash_table") != std::string::npos;
  EXPECT_EQ(named, 4);
  server.reset();

  std::ofstream(folder + "/WithDraw.json") << R"([{"id": "one"}])";
  GameServer broken(options);
  std::string error;
  EXPECT_FALSE(broken.Start(error));
  EXPECT_NE(error.find("WithDraw.json"), std::string::npos) << error;
}

TEST_P(Payouts, TheLedgerCommandPrintsThePlayersPayouts) {
  StartServer();
  const ConnectResp c = Player("printed", 13);
  ASSERT_TRUE(Answer(c, "101")->success);
  ASSERT_TRUE(Answer(c, "201")->success);
  ASSERT_FALSE(Answer(c, "202")->success);
  server.reset();

  const auto run = [&](const std::string& args) {
    std::string out;
    const std::string db = options.db.empty() ? "" : " --db '" + options.db + "'";
    FILE* p = popen((std::string(DUMPLING_SERVER_BIN) + " ledger " + args + db + " 2>&1").c_str(), "r");
    Require(p != nullptr, "the server binary runs");
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = pclose(p);
    return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, out);
  };
  const auto [code, out] = run("--player printed --data-dir " + DataDir());
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(out,
            "withdrawId\tamount\tadCoin\ttime\toutcome\n"
            "101\t0.30\t3\t2026-05-04 10:00:00\tpaid\n"
            "201\t0.50\t10\t2026-05-04 10:00:00\tpaid\n"
            "2 payouts, 0.80 yuan\n");
  EXPECT_NE(run("--player nobody --data-dir " + DataDir()).second.find("0 payouts"), std::string::npos);
  EXPECT_EQ(run("--data-dir " + DataDir()).first, 2) << "no player named";
}

INSTANTIATE_TEST_SUITE_P(Backends, Payouts, kBackends, BackendName);

// A database made before the ledger existed: the players stay, the ledger joins them.
using SqlitePayouts = PayoutFixture;
TEST_F(SqlitePayouts, ADatabaseOfTheFirstSchemaGainsTheLedgerAndKeepsItsPlayers) {
  std::ifstream in(options.schemaDir + "/sqlite.sql");
  std::stringstream all;
  all << in.rdbuf();
  const std::string schema = all.str();
  const size_t v2 = schema.find("-- Version 2");
  ASSERT_NE(v2, std::string::npos);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((DataDir() + "/server.db").c_str(), &db), SQLITE_OK);
  const std::string first = schema.substr(0, v2) +
                            "INSERT INTO players (player_id, ad_coin, ad_count, wechat_user, wechat_open) "
                            "VALUES ('old', 4, 9, 'u', 'o');";
  ASSERT_EQ(sqlite3_exec(db, first.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  StartServer();
  const ConnectResp c = Connect("old");
  EXPECT_EQ(c.adCoin, 4);
  EXPECT_FALSE(c.guest);
  const auto a = Answer(c, "101");
  ASSERT_TRUE(a.has_value());
  EXPECT_TRUE(a->success);
  EXPECT_EQ(a->adCoin, 1);
  EXPECT_EQ(a->adCount, 9);
  server.reset();
  ASSERT_EQ(sqlite3_open((DataDir() + "/server.db").c_str(), &db), SQLITE_OK);
  int version = 0;
  sqlite3_exec(
      db, "SELECT version FROM schema_version",
      [](void* out, int, char** values, char**) {
        *static_cast<int*>(out) = std::atoi(values[0]);
        return 0;
      },
      &version, nullptr);
  sqlite3_close(db);
  EXPECT_GE(version, 2) << "at least the ledger's version (later migrations follow it)";
}

}  // namespace
