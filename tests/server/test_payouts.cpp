// "withdraw" over real HTTP: the server places the id in its own tables, checks the binding and the
// order, takes the advert coins itself and writes the ledger, and pays each (player, id) at most
// once whatever the client repeats or a fault spoils. Also where each id lands (PlacePayout), what
// it must have been earned by (the videos, the event's days), what an account may take a day, one
// account per player, and the migration of a database from before these rules.
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/tables/table_manager.h"
#include "server/payouts.h"
#include "server/player_store.h"
#include "server_fixture.h"
#include "support/run.h"

namespace {

using namespace server_test;

// Both Load's result and its list of missing tables are checked, so that no test runs on a partial
// set and takes an absent table for a refused id.
PayoutTables ShippedTables() {
  PayoutTables tables;
  std::vector<std::string> missing;
  std::string error;
  Require(tables.Load(std::string(DUMPLING_ASSETS_DIR) + "/Config", missing, error) && missing.empty(),
          "the cash tables load: " + error);
  return tables;
}

// In these tables an id is the row number times 100 plus the ordinal of the withdrawal, so 202 is
// the second of tier 2. Seven-day ids add 1000000 to that and new-player ids 2000000, so 2000301
// is the first of new-player tier 3.
TEST(PlacePayout, EachIdLandsInExactlyOneTableOrIsRefused) {
  const PayoutTables tables = ShippedTables();
  struct Case {
    const char* id;
    const char* why;  // empty: placed
    int64_t amount;
    int adCoin;
    std::vector<std::string> required;
  };
  // Amounts are whole numbers in ten-thousandths of a yuan, so 0.3 yuan is 3000. The last column
  // lists the ids that must be paid first, lowest first.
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
      // The order carries the id just as it was asked for, which is the text the ledger is later
      // searched by.
      EXPECT_EQ(order->withdrawId, c.id);
      EXPECT_EQ(order->amount, c.amount);
      EXPECT_EQ(order->adCoinCost, c.adCoin);
      // Vectors compare element by element, so the order of the required ids counts as well as
      // their presence.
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
  // Two tables now claim 301, with different amounts and conditions, so neither is picked and the
  // id is refused.
  EXPECT_FALSE(PlacePayout(tables, "301", why).has_value());
  EXPECT_EQ(why, "ambiguous_id");
  EXPECT_TRUE(PlacePayout(tables, "201", why).has_value()) << "the ids no other table produces still pay";

  // A disabled lower tier does not block the tiers above it, as on the phone.
  tables = ShippedTables();
  // Tier 1 is the first row; with a maxCount of 0 it has no withdrawals left, so 201 loses its
  // only requirement, 101.
  tables.withdraw.list[0].maxCount = 0;
  const auto order = PlacePayout(tables, "201", why);
  ASSERT_TRUE(order.has_value());
  EXPECT_TRUE(order->requiresPaid.empty());
  EXPECT_FALSE(PlacePayout(tables, "101", why).has_value()) << "a disabled tier pays nothing";
}

// The request threads place ids at the same time from the moment the server starts: the first
// placements of a fresh server must not see a row's price list half made.
TEST(PlacePayout, ThreadsPlacingAtOnceOnFreshTablesAllPlaceTheId) {
  // Only the first placements on new tables can meet a half-made price list, so each round loads
  // its own set. Many rounds give a rare clash its chance, and the loop ends at the first round
  // that shows one.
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
        // Each thread reports in and then spins until all 16 have, so that the placements start as
        // close together as possible.
        ++ready;
        while (ready.load() < kThreads) std::this_thread::yield();
        // The reason string is local to the thread; the tables are the one thing the placements
        // share.
        std::string why;
        if (!PlacePayout(tables, "201", why)) ++failures;
      });
    // The threads hold references to this round's tables and counters, so they must end before
    // those go out of scope.
    for (auto& t : threads) t.join();
    refused += failures.load();
  }
  EXPECT_EQ(refused, 0);
}

// What each id must have been earned by, as far as the server can see it, from the shipped tables
// and from small tables that move one number at a time.
TEST(PlacePayout, EachIdCarriesWhatItMustHaveBeenEarnedBy) {
  const PayoutTables shipped = ShippedTables();
  PayoutTables tight = shipped;
  // A bar of exactly a third a video; float sums of 0.1 that reach 1.0 a hair under it.
  tight.daily.list = {{11, 0.3f, 0.2f, 1.0f / 3.0f, 2}, {12, 0.3f, 0.1f, 0.1f, 1}, {13, 0.3f, 0.5f, 0.2f, 1},
                      {14, 0.3f, 0.0f, 0.0f, 1}, {15, 0.3f, 1e-9f, 1e-9f, 1}, {16, 0.3f, 3.0f, 3.0f, 1}};
  // Goals worth 100 on each of days 2 and 5 without videos, and advert goals of 4 and 9 videos.
  PayoutTables goals = shipped;
  const auto goal = [](int day, int type, int target, int score) {
    SevenGoalConfig row;
    row.day = day;
    row.type = type;
    row.maxProgress = target;
    row.score = score;
    return row;
  };
  goals.sevenGoals.list = {goal(2, SevenGoalType::MaxLevel, 1, 100), goal(5, SevenGoalType::Sign, 1, 100),
                           goal(3, SevenGoalType::Ad, 9, 50),        goal(1, SevenGoalType::Ad, 4, 50),
                           goal(6, SevenGoalType::Charge, 1, 500),   goal(9, SevenGoalType::Sign, 1, 500)};
  const auto item = [&](int maxProgress) {
    PayoutTables t = goals;
    t.sevenDay.list = {{1, maxProgress, 1.0f, 1.0f}};
    return t;
  };
  struct Case {
    const char* name;
    PayoutTables tables;
    const char* id;
    int benefitVideos, adverts, firstDay, lastDay;
    bool reachable;
  };
  const Case cases[] = {
      {"item 11, first", shipped, "1101", 3, 0, 0, 0, true},
      {"item 12, second", shipped, "1202", 10, 0, 0, 0, true},
      {"item 15, fifth", shipped, "1505", 250, 0, 0, 0, true},
      {"a third of a bar", tight, "1102", 6, 0, 0, 0, true},
      {"a tenth of a bar", tight, "1201", 10, 0, 0, 0, true},
      {"the larger ratio counts, written first or not", tight, "1301", 2, 0, 0, 0, true},
      {"a bar that never fills", tight, "1401", 0, 0, 0, 0, false},
      {"a bar of a million and more videos", tight, "1501", 0, 0, 0, 0, false},
      {"more than a bar a video", tight, "1601", 1, 0, 0, 0, true},
      {"the shipped seven-day item", shipped, "1000101", 0, 8, 7, 7, true},
      {"a score the first goals give", item(100), "1000101", 0, 0, 2, 7, true},
      {"a score day 3 gives with its advert goals, day 5 without", item(200), "1000101", 0, 0, 3, 7, true},
      {"a score one advert goal more", item(250), "1000101", 0, 4, 5, 7, true},
      {"a score both advert goals", item(300), "1000101", 0, 9, 5, 7, true},
      {"beyond every goal (a Charge goal earns nothing, day 9 is past)", item(301), "1000101", 0, 9, 0, 7, false},
      {"nothing to earn", item(0), "1000101", 0, 0, 1, 7, true},
      {"the screen's tiers ask coins only", shipped, "202", 0, 0, 0, 0, true},
      {"new-player tiers ask coins only", shipped, "2000301", 0, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    const auto order = PlacePayout(c.tables, c.id, why);
    ASSERT_TRUE(order.has_value()) << why;
    EXPECT_EQ(order->reachable, c.reachable);
    if (!c.reachable) continue;
    EXPECT_EQ(order->benefitVideos, c.benefitVideos);
    EXPECT_EQ(order->adverts, c.adverts);
    EXPECT_EQ(order->firstDay, c.firstDay);
    if (c.firstDay != 0) {
      EXPECT_EQ(order->lastDay, c.lastDay);
    }
  }
}

// The days of the event, on the server's calendar: day n of it is n - 1 days after the first
// connect's day, whatever the hour.
TEST(PlacePayout, TheEventsDaysBecomeTheFirstConnectsDays) {
  PayoutOrder order;
  order.firstDay = 3;
  order.lastDay = 7;
  const PayoutRequest r = RequestFor(order, *engine::ParseDateTime("2026-05-10 00:00:01"), PayoutCaps{4, 5000});
  EXPECT_EQ(r.firstConnectFrom, "2026-05-04");
  EXPECT_EQ(r.firstConnectTo, "2026-05-08");
  EXPECT_EQ(r.day, "2026-05-10");
  EXPECT_EQ(r.openIdDailyPayouts, 4);
  EXPECT_EQ(r.openIdDailyAmount, 5000);
  EXPECT_TRUE(RequestFor(PayoutOrder{}, *engine::ParseDateTime("2026-05-10 00:00:01"), {}).firstConnectFrom.empty())
      << "an id of no event may be paid any day";
}

class PayoutFixture : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    // The fixture's players watch their videos all in one moment of its clock; the minute's cap
    // has cases of its own.
    options.advertsPerMinute = 0;
  }
  // A connected player with `coins` advert coins, bound to WeChat unless told otherwise.
  ConnectResp Player(const std::string& id, int coins, bool bound = true) {
    const ConnectResp c = Connect(id);
    Videos(c, coins, SyncAdType::Normal);
    if (bound) Require(Bind(c, "u-" + id, "o-" + id).value_or(false), "bindwechat");
    return c;
  }
  void Videos(const ConnectResp& c, int n, SyncAdType type) {
    for (int i = 0; i < n; ++i) {
      const auto counted = Envelope(AddAdCount(c, static_cast<int>(type)), c.signKey);
      Require(counted && counted->status == kResponseSuccess, "addadcount");
    }
  }
  // The binding's answer; nothing when there was none.
  std::optional<bool> Bind(const ConnectResp& c, const std::string& userId, const std::string& openId) {
    const auto b = Success<BindWeChatResp>(
        Post(net_id::kBindWeChat, Encipher(c.signKey, engine::ToJsonText(BindWeChatReq{userId, openId})), c.token),
        c.signKey);
    if (!b) return std::nullopt;
    return b->success;
  }
  std::string LastOutcomeOf(const std::string& endpoint) {
    const auto lines = LogLines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      const auto j = engine::Json::parse(*it, nullptr, false);
      if (j.is_object() && j.value("endpoint", "") == endpoint) return j.value("outcome", "");
    }
    return "<none>";
  }
  StoredPlayer Stored(const std::string& player) {
    std::string error;
    auto store = OpenPlayerStore(options.db, DataDir(), options.schemaDir, StoreOptions{}, error);
    Require(store != nullptr, error);
    auto found = store->FindPlayer(player);
    Require(found.Ok(), "the player reads");
    return found.value;
  }
  void SetClock(const std::string& at) {
    const auto t = engine::ParseDateTime(at);
    Require(t.has_value(), "a date-time: " + at);
    clockTicks = t->Ticks();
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
  // The steps build on one another, so their order matters: 14 - 3 = 11 after 101, and 11 - 10 = 1
  // after 201, which leaves too little for the 20 coins of 202.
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
  // A separate sync gives the same balance, so the figure in the withdraw answers is the stored
  // one.
  EXPECT_EQ(Counts(c).adCoin, 1);
  const auto ledger = Ledger("payee");
  // Eight requests leave two rows: neither the refusals nor the replay wrote anything.
  EXPECT_EQ(Ids(ledger), (std::vector<std::string>{"101", "201"}));
  // The size is asserted first because the lines below index into the ledger, and a failed assert
  // ends the test before they do.
  ASSERT_EQ(ledger.size(), 2u);
  EXPECT_EQ(ledger[0].amount, 3000);
  EXPECT_EQ(ledger[0].adCoinCost, 3);
  EXPECT_EQ(ledger[0].at, "2026-05-04 10:00:00");
  EXPECT_EQ(ledger[0].outcome, kLedgerPaid);
}

TEST_P(Payouts, AnUnboundOrUnconnectedPlayerIsNotPaid) {
  StartServer();
  // Five coins are more than the three that 101 costs, so the missing binding is the only thing
  // left to refuse on.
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
  // `commits` says which side of the ledger write the fault falls on: false when it stops the
  // request before the payout, true when it spoils only the answer.
  struct Fault {
    const char* name;
    const char* plan;
    bool commits;
  };
  // Each plan is limited to one use, so it spoils the first withdraw and lets the repeat through
  // untouched.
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
    // Each fault gets a new player, so its ledger starts empty and its balance at 5.
    const std::string player = "fault-" + std::to_string(++n);
    const ConnectResp c = Player(player, 5);
    SetFaults(std::string(R"({"endpoints": {"withdraw": )") + f.plan + "}}");
    // Taken before the request is sent, because the wait below looks for the count to move away
    // from this value.
    const int before = WithdrawLines();
    // The 300 ms delay outlasts this read timeout, so in that case the client leaves while the
    // server goes on to pay.
    const Reply spoiled = Withdraw(c, "101", 0.1);  // the client gives up after 0.1 s
    EXPECT_FALSE(Success<WithdrawResp>(spoiled, c.signKey).has_value()) << "the client hears no yes";
    // A delayed answer is still being worked on: wait for the server to be done with it.
    for (int i = 0; i < 500 && WithdrawLines() == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait ends after about five seconds at the latest, so this tells a finished request from
    // one that never was, and also rules out a second line.
    ASSERT_EQ(WithdrawLines(), before + 1);
    EXPECT_EQ(Ledger(player).size(), f.commits ? 1u : 0u);
    // A committed payout has taken its three coins, 5 - 3 = 2, even though the client never heard
    // of it.
    EXPECT_EQ(Counts(c).adCoin, f.commits ? 2 : 5);

    const auto again = Answer(c, "101");
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->success);
    EXPECT_EQ(again->adCoin, 2) << "the coins were taken once";
    // If the fault came before the commit, the repeat is the first real payment; otherwise it
    // finds the row already there. The client gets the same answer in both cases.
    EXPECT_EQ(LastOutcome(), f.commits ? "replayed" : "paid");
    EXPECT_EQ(Ids(Ledger(player)), std::vector<std::string>{"101"});
  }
}

TEST_P(Payouts, ManyRequestsForOnePayoutAtOnceWriteOneRowAndGiveOneAnswer) {
  StartServer();
  const ConnectResp c = Player("crowd", 5);
  constexpr int kRequests = 24;
  // Sized up front so that each thread writes only its own element and the vector needs no lock.
  std::vector<std::string> bodies(kRequests);
  std::vector<std::thread> threads;
  std::atomic<int> ready{0};
  for (int i = 0; i < kRequests; ++i) {
    // `i` is captured by value because the loop goes on changing it while the threads run;
    // everything else is shared by reference.
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < kRequests) std::this_thread::yield();
      // A burst beyond the listener's backlog may see a connection fail: the client asks again
      // with the same id, as the game does.
      for (int attempt = 0; attempt < 20; ++attempt) {
        const Reply r = Withdraw(c, "101");
        // Any readable envelope ends the attempts, a refusal included, so a wrong answer is kept
        // for the comparison and not retried away.
        if (auto plain = Envelope(r, c.signKey)) {
          bodies[static_cast<size_t>(i)] = plain->msg;
          break;
        }
        // Overwritten if a later attempt succeeds; otherwise it stays and shows in the failure
        // message why this thread got no answer.
        bodies[static_cast<size_t>(i)] = "status " + std::to_string(r.status) + (r.arrived ? "" : " (no reply)");
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // Whole messages are compared, so the one request that paid and those that were replayed must
  // agree in every field.
  for (const std::string& body : bodies) EXPECT_EQ(body, bodies.front());
  const auto answer = engine::Json::parse(bodies.front(), nullptr, false);
  ASSERT_TRUE(answer.is_object()) << bodies.front();
  EXPECT_TRUE(answer.value("success", false));
  // The default of -1 makes a missing field fail. One payment leaves 5 - 3 = 2; a second could not
  // have been covered.
  EXPECT_EQ(answer.value("adCoin", -1), 2);
  EXPECT_EQ(Ledger("crowd").size(), 1u);
}

TEST_P(Payouts, TheLedgerSurvivesARestart) {
  StartServer();
  // Exactly the price of 101, so the balance is 0 after the first payout and the later yes can
  // only come from the stored row.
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
  EXPECT_EQ(named, 5) << "the four cash tables and the seven-day goals";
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

  const auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "ledger");
    if (!options.db.empty()) args.insert(args.end(), {"--db", options.db});
    test_support::RunOptions both;
    both.errorsIntoOutput = true;
    const test_support::RunResult r = test_support::Run(DUMPLING_SERVER_BIN, args, both);
    return std::make_pair(r.code, r.out);
  };
  const auto [code, out] = run({"--player", "printed", "--data-dir", DataDir()});
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(out,
            "withdrawId\tamount\tadCoin\ttime\toutcome\n"
            "101\t0.30\t3\t2026-05-04 10:00:00\tpaid\n"
            "201\t0.50\t10\t2026-05-04 10:00:00\tpaid\n"
            "2 payouts, 0.80 yuan\n");
  EXPECT_NE(run({"--player", "nobody", "--data-dir", DataDir()}).second.find("0 payouts"), std::string::npos);
  EXPECT_EQ(run({"--data-dir", DataDir()}).first, 2) << "no player named";
}


// A made-up player (a new id, connected, bound to any account) asks for every id the tables have,
// with no video and no day of play behind it: each id is refused for what its player did not do,
// nothing is paid and nothing changes. Next to each refusal the same id is paid to a player who did
// it, so a real player is never refused by the same rule. The player connects on 2026-05-04 (day
// 1 of the seven-day event); `at` is when the id is asked for.
TEST_P(Payouts, EveryIdIsPaidOnlyForWhatThePlayerDid) {
  StartServer();
  struct Case {
    const char* name;
    int adverts;        // ordinary videos
    int benefitVideos;  // daily-benefit videos
    std::vector<std::string> paidFirst;
    const char* id;
    const char* at;
    const char* outcome;
  };
  constexpr const char* kDay1 = "2026-05-04 10:00:00";
  // Shipped tables: item 11 fills in 3 videos at the least (0.4 of a bar each), item 12 in 5
  // (0.2); the seven-day item needs a score of 250, which only day 7 reaches, and at least 8
  // videos (the first three advert goals); new-player tier 2 costs 5 coins, tier 1 of the screen 3.
  const Case cases[] = {
      {"a daily benefit with no video", 0, 0, {}, "1101", kDay1, "refused:benefit_videos"},
      {"a daily benefit one video short", 0, 2, {}, "1101", kDay1, "refused:benefit_videos"},
      {"a daily benefit on ordinary videos", 3, 0, {}, "1101", kDay1, "refused:benefit_videos"},
      {"a daily benefit watched for", 0, 3, {}, "1101", kDay1, "paid"},
      {"its second withdrawal on the first one's videos", 0, 9, {"1201"}, "1202", kDay1, "refused:benefit_videos"},
      {"its second withdrawal watched for", 0, 10, {"1201"}, "1202", kDay1, "paid"},
      {"the videos of any day count", 0, 5, {}, "1201", "2026-06-30 08:00:00", "paid"},
      {"the seven-day item on day 1", 8, 0, {}, "1000101", kDay1, "refused:not_yet"},
      {"the seven-day item on day 6", 8, 0, {}, "1000101", "2026-05-09 23:59:59", "refused:not_yet"},
      {"the seven-day item on day 7", 8, 0, {}, "1000101", "2026-05-10 00:00:00", "paid"},
      {"the seven-day item at the end of day 7", 8, 0, {}, "1000101", "2026-05-10 23:59:59", "paid"},
      {"the seven-day item on day 8", 8, 0, {}, "1000101", "2026-05-11 00:00:00", "refused:event_over"},
      {"the seven-day item without the advert goals", 7, 0, {}, "1000101", "2026-05-10 12:00:00", "refused:adverts"},
      {"the seven-day item on benefit videos", 0, 8, {}, "1000101", "2026-05-10 12:00:00", "refused:adverts"},
      {"a new-player tier a coin short", 4, 0, {}, "2000201", kDay1, "refused:ad_coin"},
      {"a new-player tier on benefit videos", 0, 5, {}, "2000201", kDay1, "refused:ad_coin"},
      {"a new-player tier paid for", 5, 0, {}, "2000201", kDay1, "paid"},
      {"the first tier on benefit videos", 0, 3, {}, "101", kDay1, "refused:ad_coin"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string player = Numbered("earner-", ++n);
    SetClock(kDay1);
    const ConnectResp session = Player(player, c.adverts);
    Videos(session, c.benefitVideos, SyncAdType::DailyBenifit);
    for (const std::string& id : c.paidFirst) ASSERT_TRUE(Answer(session, id)->success) << id;
    const StoredPlayer before = Stored(player);
    const size_t rows = Ledger(player).size();

    SetClock(c.at);
    const auto a = Answer(session, c.id);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(LastOutcome(), c.outcome);
    const bool paid = std::string(c.outcome) == "paid";
    EXPECT_EQ(a->success, paid);
    EXPECT_EQ(Ledger(player).size(), rows + (paid ? 1 : 0));
    if (!paid) {
      EXPECT_EQ(Stored(player).adCoin, before.adCoin) << "nothing taken";
      EXPECT_EQ(a->adCoin, before.adCoin) << "the answer tells the figures as they are";
    }
  }
}

// The whole attack: a new id, connected, bound to an account of its own, asks for every id the
// shipped tables give, on its first day and again on day 7, with no video and no second of play.
// The one id it is paid is the new-player tier that asks for nothing the server can see (no coins;
// its level and money are the phone's to check, see docs/withdraw-ids.md).
TEST_P(Payouts, AMadeUpPlayerAskingForEveryIdIsPaidOnlyWhatAsksNothingOfIt) {
  StartServer();
  const PayoutTables tables = ShippedTables();
  std::vector<std::string> ids;
  for (const WithDrawConfig& tier : tables.withdraw.list)
    for (int n = 1; n <= std::max(1, tier.maxCount); ++n) ids.push_back(std::to_string(tier.id * 100 + n));
  for (const WithDrawVideoConfig& item : tables.daily.list)
    for (int k = 0; k < item.number; ++k) ids.push_back(std::to_string(item.id * 100 + 1 + k));
  for (const SevenGoalWithDrawItemConfig& item : tables.sevenDay.list)
    ids.push_back(std::to_string(kSevenDayIdBase + item.id * 100 + 1));
  for (const WithDrawNewPlayerConfig& tier : tables.newPlayer.list)
    ids.push_back(std::to_string(kNewPlayerIdBase + tier.id * 100 + 1));
  ASSERT_EQ(ids.size(), 32u);
  SetClock("2026-05-04 10:00:00");
  const ConnectResp c = Player("made-up", 0);
  for (const char* at : {"2026-05-04 10:00:01", "2026-05-10 10:00:00"}) {
    SetClock(at);
    for (const std::string& id : ids) ASSERT_TRUE(Answer(c, id).has_value()) << id;
  }
  EXPECT_EQ(Ids(Ledger("made-up")), std::vector<std::string>{"2000101"});
}

// Ids the tables give no way to earn are never paid: a daily item whose bar no video fills, and a
// seven-day item above every score the goals give.
TEST_P(Payouts, AnIdNothingEarnsIsRefused) {
  const std::string folder = DataDir() + "/tables";
  std::filesystem::create_directories(folder);
  for (const char* name : {"WithDraw", "WithDrawNewPlayer", "SevenGoal"})
    std::filesystem::copy_file(std::string(DUMPLING_ASSETS_DIR) + "/Config/" + name + ".json",
                               folder + "/" + name + ".json");
  std::ofstream(folder + "/WithDrawVideo.json")
      << R"([{"id": 11, "amount": 0.3, "randomRatioMin": 0, "randomRatioMax": 0, "number": 1}])";
  std::ofstream(folder + "/SevenGoalWithDrawItem.json")
      << R"([{"id": 1, "maxProgress": 301, "amount": 1.0, "actualAmount": 1.0}])";
  options.tablesDir = folder;
  StartServer();
  int n = 0;
  for (const char* id : {"1101", "1000101"}) {
    SCOPED_TRACE(id);
    SetClock("2026-05-04 10:00:00");
    const ConnectResp c = Player(Numbered("nothing-", ++n), 50);
    Videos(c, 50, SyncAdType::DailyBenifit);
    SetClock("2026-05-10 12:00:00");
    const auto a = Answer(c, id);
    ASSERT_TRUE(a.has_value());
    EXPECT_FALSE(a->success);
    EXPECT_EQ(LastOutcome(), "refused:unreachable");
  }
}

// What one WeChat account may take a day, counted in the transaction of the ledger's row: past
// either cap the payout is refused and nothing is written; the next day starts again.
TEST_P(Payouts, AnAccountsPayoutsAndYuanOfTheDayAreCapped) {
  struct Case {
    const char* name;
    int payouts;
    double yuan;
    std::vector<std::string> paidFirst;
    std::vector<std::string> refusedFirst;  // asked before, and refused for the player's videos
    const char* id;
    const char* at;
    const char* outcome;
  };
  constexpr const char* kDay1 = "2026-05-04 10:00:00";
  const Case cases[] = {
      {"the day's payouts taken", 2, 0, {"101", "1101"}, {}, "2000101", kDay1, "refused:open_id_payouts"},
      {"the next day's first", 2, 0, {"101", "1101"}, {}, "2000101", "2026-05-05 00:00:00", "paid"},
      {"a refusal takes nothing of the day", 2, 0, {"101"}, {"1301", "1301"}, "1101", kDay1, "paid"},
      {"beyond the day's yuan", 0, 0.8, {"1201"}, {}, "2000201", kDay1, "refused:open_id_amount"},
      {"up to the day's yuan", 0, 0.8, {"1201"}, {}, "101", kDay1, "paid"},
      {"a refusal takes no yuan of the day", 0, 0.8, {"1201"}, {"1301"}, "101", kDay1, "paid"},
      {"no caps", 0, 0, {"101", "1101", "1201"}, {}, "2000201", kDay1, "paid"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    options.openIdDailyPayouts = c.payouts;
    options.openIdDailyYuan = c.yuan;
    StartServer();
    SetClock(kDay1);
    const std::string player = Numbered("capped-", ++n);
    const ConnectResp session = Player(player, 20);
    Videos(session, 5, SyncAdType::DailyBenifit);
    for (const std::string& id : c.paidFirst) ASSERT_TRUE(Answer(session, id)->success) << id;
    for (const std::string& id : c.refusedFirst) {
      ASSERT_FALSE(Answer(session, id)->success) << id;
      EXPECT_EQ(LastOutcome(), "refused:benefit_videos");
    }
    const int coins = Stored(player).adCoin;
    SetClock(c.at);
    const auto a = Answer(session, c.id);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(LastOutcome(), c.outcome);
    const bool paid = std::string(c.outcome) == "paid";
    EXPECT_EQ(a->success, paid);
    EXPECT_EQ(Ledger(player).size(), c.paidFirst.size() + (paid ? 1 : 0));
    if (!paid) {
      EXPECT_EQ(Stored(player).adCoin, coins);
    }
  }
}

// Payouts asked together all see the same day: with room for one, one is paid however many come.
TEST_P(Payouts, PayoutsAskedAtOnceDoNotPassTheAccountsCapTogether) {
  options.openIdDailyPayouts = 1;
  StartServer();
  const ConnectResp c = Player("racer", 20);
  Videos(c, 10, SyncAdType::DailyBenifit);
  const std::vector<std::string> ids = {"101", "1101", "1201", "2000101", "2000201", "1301"};
  std::atomic<int> ready{0}, paid{0};
  std::vector<std::thread> threads;
  for (const std::string& id : ids)
    threads.emplace_back([&, id] {
      ++ready;
      while (ready.load() < static_cast<int>(ids.size())) std::this_thread::yield();
      const auto a = Answer(c, id);
      if (a && a->success) ++paid;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(paid.load(), 1);
  EXPECT_EQ(Ledger("racer").size(), 1u);
}

// One account, one player. Someone who knows a player's id cannot point their payouts at
// an account of their own, nor take an account another player holds; the same binding again is
// fine (a lost answer is asked again).
TEST_P(Payouts, AnAccountBelongsToOnePlayerAndABoundPlayerStaysBound) {
  StartServer();
  struct Case {
    const char* name;
    const char* player;  // who asks: "victim" is bound to (u-victim, o-victim) before every row
    const char* userId;
    const char* openId;
    bool success;
    const char* outcome;
  };
  const Case cases[] = {
      {"another player takes the victim's account", "thief-1", "u-victim", "o-victim", false, "refused:open_id_taken"},
      {"another player, the account with a user of their own", "thief-2", "u-thief", "o-victim", false,
       "refused:open_id_taken"},
      {"the victim's id bound to the thief's account", "victim", "u-thief", "o-thief", false, "refused:already_bound"},
      {"the victim's account under another user", "victim", "u-thief", "o-victim", false, "refused:already_bound"},
      {"the same binding again", "victim", "u-victim", "o-victim", true, "ok"},
      {"a new player's own account", "newcomer", "u-newcomer", "o-newcomer", true, "ok"},
  };
  const ConnectResp victim = Player("victim", 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool isVictim = std::string(c.player) == "victim";
    const StoredPlayer before = isVictim ? Stored("victim") : StoredPlayer{};
    const ConnectResp session = isVictim ? victim : Connect(c.player);
    EXPECT_EQ(Bind(session, c.userId, c.openId), std::optional<bool>(c.success));
    EXPECT_EQ(LastOutcomeOf(net_id::kBindWeChat), c.outcome);
    const StoredPlayer after = Stored(c.player);
    if (c.success) {
      EXPECT_EQ(after.wechatOpen, c.openId);
      EXPECT_EQ(after.wechatUser, c.userId);
    } else {
      EXPECT_EQ(after.wechatOpen, before.wechatOpen) << "the binding is as it was";
      EXPECT_EQ(after.wechatUser, before.wechatUser);
    }
    EXPECT_EQ(Stored("victim").wechatOpen, "o-victim");
  }
  // A refused thief is still a guest and is paid nothing.
  const ConnectResp thief = Connect("thief-1");
  EXPECT_TRUE(thief.guest);
  Videos(thief, 3, SyncAdType::Normal);
  EXPECT_FALSE(Answer(thief, "101")->success);
  EXPECT_EQ(LastOutcome(), "refused:not_bound");
  EXPECT_TRUE(Answer(victim, "101")->success);
}

// Players binding one account at the same moment (on one server or several): one of them gets it.
TEST_P(Payouts, PlayersBindingOneAccountAtOnceLeaveItWithOne) {
  StartServer();
  constexpr int kPlayers = 8;
  std::vector<ConnectResp> sessions;
  for (int i = 0; i < kPlayers; ++i) sessions.push_back(Connect(Numbered("rush-", i)));
  std::atomic<int> ready{0}, bound{0}, refused{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kPlayers; ++i)
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < kPlayers) std::this_thread::yield();
      const auto b = Bind(sessions[static_cast<size_t>(i)], Numbered("u-", i), "o-shared");
      if (b == std::optional<bool>(true)) ++bound;
      else if (b == std::optional<bool>(false)) ++refused;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(bound.load(), 1);
  EXPECT_EQ(refused.load(), kPlayers - 1);
  int holders = 0;
  for (int i = 0; i < kPlayers; ++i) holders += Stored(Numbered("rush-", i)).wechatOpen == "o-shared";
  EXPECT_EQ(holders, 1);
}


// A database of the last schema before this one (version 3): accounts bound to several players
// there (that schema's binding overwrote anything) are left with the player who connected first, the
// others are released and listed; a player row without its first connect takes its first
// session's. Starting again changes nothing more.
TEST_P(Payouts, ADatabaseOfVersionThreeIsMigratedToOneAccountPerPlayer) {
  const bool sqlite = GetParam() == Backend::Sqlite;
  std::ifstream in(options.schemaDir + (sqlite ? "/sqlite.sql" : "/postgresql.sql"));
  std::stringstream all;
  all << in.rdbuf();
  const size_t v4 = all.str().find("-- Version 4");
  ASSERT_NE(v4, std::string::npos);
  const std::string old = all.str().substr(0, v4) +
                          "INSERT INTO players (player_id, wechat_user, wechat_open, created_at, ad_coin) VALUES "
                          "('first', 'u1', 'o-dup', '2026-05-01 09:00:00', 3), "
                          "('second', 'u2', 'o-dup', '2026-05-02 09:00:00', 3), "
                          "('third', 'u3', 'o-dup', '2026-05-03 09:00:00', 3), "
                          "('undated', 'u4', 'o-own', '', 3), ('guest', '', '', '2026-05-01 09:00:00', 0);"
                          "INSERT INTO sessions (token, player_id, sign_key, created_at) VALUES "
                          "('t1', 'undated', 'k', '2026-04-30 10:00:00'), ('t2', 'undated', 'k', '2026-05-02 10:00:00');";
  // Whether `condition` (SQL of the test's own) holds in the database.
  const auto holds = [&](const std::string& condition) {
    if (!sqlite)
      return PostgresSchema::Exec(options.db, "DO $$ BEGIN IF NOT (" + condition + ") THEN RAISE 'no'; END IF; END $$");
    sqlite3* db = nullptr;
    int result = 0;
    if (sqlite3_open((DataDir() + "/server.db").c_str(), &db) == SQLITE_OK)
      sqlite3_exec(
          db, ("SELECT CASE WHEN (" + condition + ") THEN 1 ELSE 0 END").c_str(),
          [](void* out, int, char** values, char**) {
            *static_cast<int*>(out) = std::atoi(values[0]);
            return 0;
          },
          &result, nullptr);
    sqlite3_close(db);
    return result == 1;
  };
  if (sqlite) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((DataDir() + "/server.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, old.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  } else {
    ASSERT_TRUE(PostgresSchema::Exec(options.db, old));
  }
  ASSERT_TRUE(holds("(SELECT max(version) FROM schema_version) = 3"));

  StartServer();
  EXPECT_TRUE(holds("(SELECT max(version) FROM schema_version) >= 4"));
  EXPECT_EQ(Stored("first").wechatOpen, "o-dup") << "the first to connect keeps the account";
  EXPECT_TRUE(Stored("second").Guest());
  EXPECT_TRUE(Stored("third").Guest());
  EXPECT_EQ(Stored("undated").wechatOpen, "o-own");
  EXPECT_EQ(Stored("undated").createdAt, "2026-04-30 10:00:00");
  EXPECT_EQ(Stored("second").adCoin, 3) << "nothing but the binding moves";
  EXPECT_TRUE(holds("(SELECT count(*) FROM released_bindings) = 2"));
  EXPECT_TRUE(holds("EXISTS (SELECT 1 FROM released_bindings WHERE player_id = 'third' AND wechat_open = 'o-dup' "
                    "AND wechat_user = 'u3')"));

  // The released player may bind an account of their own, not the kept one.
  const ConnectResp second = Connect("second");
  EXPECT_EQ(Bind(second, "u2", "o-dup"), std::optional<bool>(false));
  EXPECT_EQ(Bind(second, "u2", "o-second"), std::optional<bool>(true));
  StartServer();
  EXPECT_EQ(Stored("second").wechatOpen, "o-second");
  EXPECT_TRUE(holds("(SELECT count(*) FROM released_bindings) = 2"));
  EXPECT_TRUE(holds("(SELECT count(*) FROM schema_version) = 1"));
}

INSTANTIATE_TEST_SUITE_P(Backends, Payouts, kBackends, BackendName);

// A database made before the ledger existed: the players stay, the ledger joins them.
using SqlitePayouts = PayoutFixture;
TEST_F(SqlitePayouts, ADatabaseOfTheFirstSchemaGainsTheLedgerAndKeepsItsPlayers) {
  std::ifstream in(options.schemaDir + "/sqlite.sql");
  std::stringstream all;
  all << in.rdbuf();
  const std::string schema = all.str();
  // The text before this marker is the schema as it stood without the ledger, so the marker has to
  // stay in sqlite.sql for the test to build its old database.
  const size_t v2 = schema.find("-- Version 2");
  ASSERT_NE(v2, std::string::npos);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((DataDir() + "/server.db").c_str(), &db), SQLITE_OK);
  // The row is written straight into the old tables: a bound player with 4 coins and 9 adverts,
  // enough to be paid 101 right after the upgrade.
  const std::string first = schema.substr(0, v2) +
                            "INSERT INTO players (player_id, ad_coin, ad_count, wechat_user, wechat_open) "
                            "VALUES ('old', 4, 9, 'u', 'o');";
  ASSERT_EQ(sqlite3_exec(db, first.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  // The test's own handle is closed before the server opens the same file.
  sqlite3_close(db);

  StartServer();
  const ConnectResp c = Connect("old");
  EXPECT_EQ(c.adCoin, 4);
  EXPECT_FALSE(c.guest);
  const auto a = Answer(c, "101");
  ASSERT_TRUE(a.has_value());
  EXPECT_TRUE(a->success);
  // 4 - 3 = 1: the payout takes its coins from the balance the old row brought along.
  EXPECT_EQ(a->adCoin, 1);
  EXPECT_EQ(a->adCount, 9);
  server.reset();
  ASSERT_EQ(sqlite3_open((DataDir() + "/server.db").c_str(), &db), SQLITE_OK);
  // Stays 0 if the query fails or finds no row, which the final check then reports.
  int version = 0;
  sqlite3_exec(
      db, "SELECT version FROM schema_version",
      [](void* out, int, char** values, char**) {
        *static_cast<int*>(out) = std::atoi(values[0]);
        // Zero tells sqlite3_exec to carry on; any other value would abort the query.
        return 0;
      },
      &version, nullptr);
  sqlite3_close(db);
  EXPECT_GE(version, 2) << "at least the ledger's version (later migrations follow it)";
}

}  // namespace
