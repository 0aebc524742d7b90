// GET /metrics as a Prometheus server scrapes it: the text read by the Prometheus client's own
// parser, its counts held against the requests the test sent.
#include <set>

#include "engine/version.h"
#include "server/metrics.h"
#include "server/payouts.h"
#include "server_fixture.h"
#include "metrics_reader.h"

namespace {

using namespace server_test;

// Label values and help texts the format must escape come back as they went in.
TEST(MetricsText, WhatItWritesTheParserReadsBackAsItWas) {
  // The check needs an outside parser; where it is missing the test is reported as skipped, not as
  // passed.
  if (!HavePrometheusParser()) GTEST_SKIP() << kNoPrometheusParser;
  const struct {
    const char* name;
    std::string value;
  } cases[] = {
      {"plain", "addadcount"},
      {"a quote", "say \"hi\""},
      {"a backslash", "C:\\tables\\"},
      {"a line feed", "one\ntwo"},
      {"all three at the end", "x\\\"\n"},
      {"text that is not ASCII", "饺子馆"},
      {"a brace and a comma", "a},b=\"c\""},
      {"empty", ""},
  };
  MetricsText out;
  out.Family("t_total", "counter", "Help with a backslash \\ and a\nline feed.");
  int64_t n = 0;
  // Each label gets a number of its own, 1 to 8 in the order of the table, so two values mixed up
  // by the escaping would show as a wrong number. The second loop counts again from 0 and must
  // keep the same order.
  for (const auto& c : cases) out.Sample("t_total", {{"what", c.value}}, ++n);
  out.Family("t_gauge", "gauge", "Numbers.");
  // A third has no finite form in decimal or binary, so it comes back equal only when enough
  // digits are written; the others try very small, large and zero values.
  const double numbers[] = {0.0005, 1.0 / 3.0, 1e-9, 12345678.875, 0};
  for (size_t i = 0; i < std::size(numbers); ++i) out.Sample("t_gauge", {{"i", std::to_string(i)}}, numbers[i]);

  std::string error;
  const auto parsed = ParseMetrics(out.Text(), error);
  ASSERT_TRUE(parsed.has_value()) << error << "\n" << out.Text();
  // The parser files a counter under its name without "_total", while its samples keep the full
  // name.
  EXPECT_EQ(parsed->types.at("t"), "counter");
  n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parsed->Value("t_total", {{"what", c.value}}), static_cast<double>(++n));
  }
  for (size_t i = 0; i < std::size(numbers); ++i)
    EXPECT_EQ(parsed->Value("t_gauge", {{"i", std::to_string(i)}}), numbers[i]) << "exactly, not rounded";
}

class Metrics : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    // A skip in the base class returns only from the base's own SetUp, so it has to be asked for
    // here before going on.
    if (IsSkipped()) return;
    if (!HavePrometheusParser()) GTEST_SKIP() << kNoPrometheusParser;
  }

  // A scrape is a request too and is counted by the server, so an extra call changes the figures
  // of the scrapes after it.
  ParsedMetrics Scrape() {
    const Reply r = Get("/metrics");
    Require(r.arrived && r.status == 200, "/metrics answers");
    std::string error;
    auto parsed = ParseMetrics(r.body, error);
    Require(parsed.has_value(), "the parser takes the text: " + error + "\n" + r.body);
    return *parsed;
  }

  // Makes a player who can be paid. It sends two requests, a connect and a bind, and the caller
  // has to count both.
  ConnectResp Bound(const std::string& id) {
    const ConnectResp c = Connect(id);
    const auto b = Success<BindWeChatResp>(
        Post(net_id::kBindWeChat, Encipher(c.signKey, engine::ToJsonText(BindWeChatReq{"u-" + id, "o-" + id})), c.token),
        c.signKey);
    Require(b && b->success, "bindwechat");
    return c;
  }

  Reply Withdraw(const ConnectResp& c, const std::string& id) {
    return Post(net_id::kWithdraw, Encipher(c.signKey, engine::ToJsonText(WithdrawReq{id})), c.token);
  }
};

TEST_P(Metrics, TheCountsAreTheRequestsSent) {
  options.maxBodyBytes = 1024;
  options.advertsPerMinute = 0;
  StartServer();
  using Sent = std::map<std::pair<std::string, std::string>, int>;  // (endpoint, outcome) -> requests
  // The expected counts, kept by hand next to each request and compared as a whole with what the
  // server reports. Any request added to this test, including those a helper sends, needs its
  // entry here.
  Sent sent;
  const ConnectResp paid = Bound("metrics-paid");  // a connect and a bind
  sent[{"connect", "ok"}] += 1;
  sent[{"bindwechat", "ok"}] += 1;
  const ConnectResp guest = Connect("metrics-guest");
  sent[{"connect", "ok"}] += 1;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(AddAdCount(paid).status, 200);
  // The daily benefits' videos a first withdrawal of their second item needs.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(AddAdCount(paid, static_cast<int>(SyncAdType::DailyBenifit)).status, 200);
  // Three ordinary videos and five of the daily benefits: the endpoint counts both kinds alike.
  sent[{"addadcount", "ok"}] += 8;
  Counts(paid);
  sent[{"syncadcount", "ok"}] += 1;

  // Payouts: the table each id lands in, its outcome, and the refusal the metrics name.
  const struct {
    const ConnectResp* who;
    const char* id;
    const char* outcome;
    const char* refusal;  // empty: none
  } payouts[] = {
      {&paid, "1201", "paid", ""},           // daily benefits, 0.5 yuan
      {&paid, "1201", "replayed", ""},       // the same again: no second payout
      {&paid, "2000101", "paid", ""},        // the first new-player tier, 0.3 yuan
      {&guest, "1202", "refused:not_bound", "not_bound"},
      {&paid, "0101", "refused:malformed_id", "malformed_id"},
      {&paid, "1203", "refused:unknown_id", "unknown_id"},
  };
  std::map<std::string, int> refusals;
  for (const auto& p : payouts) {
    SCOPED_TRACE(p.id);
    // A refused payout is answered with 200 as well, the refusal being inside the answer, so its
    // outcome label is what tells it from a paid one.
    EXPECT_EQ(Withdraw(*p.who, p.id).status, 200);
    sent[{"withdraw", p.outcome}] += 1;
    if (*p.refusal) ++refusals[p.refusal];
  }
  EXPECT_EQ(Post(net_id::kBindWeChat, Encipher(guest.signKey, engine::ToJsonText(BindWeChatReq{"u g", "o g"})), guest.token)
                .status,
            200);
  // Here the outcome carries the prefix "refused:" and the refusal counter the bare reason. The
  // unknown token below is turned away with 401, and its outcome has no prefix.
  sent[{"bindwechat", "refused:out_of_form"}] += 1;
  ++refusals["out_of_form"];
  EXPECT_EQ(AddAdCount(ConnectResp{"no-such-token", paid.signKey, 0, 0, false}).status, 401);
  sent[{"addadcount", "unknown_token"}] += 1;
  ++refusals["unknown_token"];
  ASSERT_EQ(Get("/version").status, 200);
  sent[{"version", "ok"}] += 1;
  // Made-up addresses are one series, whatever they say.
  for (const char* path : {"/made-up-1", "/another/made-up-2"}) EXPECT_EQ(Post(path + 1, "{}").status, 404);
  sent[{"other", "unknown_request"}] += 2;
  refusals["unknown_request"] += 2;
  ASSERT_EQ(Get("/healthz").status, 200);
  sent[{"healthz", "ok"}] += 1;
  ASSERT_EQ(Get("/readyz").status, 200);
  sent[{"readyz", "ok"}] += 1;
  // A body over the cap is refused by the listener before any handler sees it.
  const Reply big = Post(net_id::kConnect, std::string(2048, 'x'));
  // Both are right: the server may close while the body is still being sent, and the client then
  // sees a broken connection in place of the 413.
  EXPECT_TRUE(!big.arrived || big.status == 413) << big.status;
  // It has no entry in `sent`, so the comparison below also shows that the listener's refusal is
  // not counted as a request.
  ++refusals["body_too_large"];

  const ParsedMetrics m = Scrape();
  EXPECT_EQ(m.types.at("dumpling_requests"), "counter");
  EXPECT_EQ(m.types.at("dumpling_request_duration_seconds"), "histogram");
  Sent counted;
  std::map<std::string, int> byEndpoint;
  for (const MetricSample& s : m.Find("dumpling_requests_total")) {
    counted[{s.labels.at("endpoint"), s.labels.at("outcome")}] = static_cast<int>(s.value);
    // Adds up an endpoint's outcomes for the histograms below: withdraw has 2 paid, 1 replayed and
    // 3 refused, so its histogram must count 6.
    byEndpoint[s.labels.at("endpoint")] += static_cast<int>(s.value);
    EXPECT_EQ(s.labels.at("endpoint").find("made-up"), std::string::npos);
  }
  EXPECT_EQ(counted, sent);

  // One histogram per endpoint, its buckets rising to its count, which is that endpoint's requests.
  for (const auto& [endpoint, n] : byEndpoint) {
    SCOPED_TRACE(endpoint);
    EXPECT_EQ(m.Value("dumpling_request_duration_seconds_count", {{"endpoint", endpoint}}), n);
    const auto buckets = m.Find("dumpling_request_duration_seconds_bucket", {{"endpoint", endpoint}});
    // One more than the configured bounds, for the "+Inf" bucket.
    ASSERT_EQ(buckets.size(), ServerMetrics::LatencyBuckets().size() + 1);
    // The buckets are cumulative, each holding the requests of the ones before it, so a value may
    // repeat but not fall.
    double last = 0;
    for (const MetricSample& b : buckets) {
      EXPECT_GE(b.value, last) << b.labels.at("le");
      last = b.value;
    }
    EXPECT_EQ(m.Value("dumpling_request_duration_seconds_bucket", {{"endpoint", endpoint}, {"le", "+Inf"}}), n);
    EXPECT_GT(*m.Value("dumpling_request_duration_seconds_sum", {{"endpoint", endpoint}}), 0.0);
  }

  // The id was asked for twice and paid once: the replay adds neither a payout nor yuan.
  EXPECT_EQ(m.Value("dumpling_payouts_total", {{"feature", kFeatureDailyBenefits}}), 1);
  EXPECT_EQ(m.Value("dumpling_payout_yuan_total", {{"feature", kFeatureDailyBenefits}}), 0.5);
  EXPECT_EQ(m.Value("dumpling_payouts_total", {{"feature", kFeatureNewPlayerTiers}}), 1);
  EXPECT_EQ(m.Value("dumpling_payout_yuan_total", {{"feature", kFeatureNewPlayerTiers}}), 0.3);
  EXPECT_EQ(m.Find("dumpling_payouts_total").size(), 2u) << "no feature paid nothing";
  // The listener's refusal and those of the handlers share one counter, told apart by reason: 2
  // for unknown_request and 1 for each of the other six.
  std::map<std::string, int> refused;
  for (const MetricSample& s : m.Find("dumpling_refusals_total")) refused[s.labels.at("reason")] = static_cast<int>(s.value);
  EXPECT_EQ(refused, refusals);

  // One session for each of the two connects; the request with a made-up token opened none.
  EXPECT_EQ(m.Value("dumpling_sessions_alive"), 2);
  // SQLite works with a single connection whatever pool size is set.
  EXPECT_EQ(m.Value("dumpling_db_pool_connections"), StoreBackend() == Backend::Sqlite ? 1 : options.dbPoolSize);
  EXPECT_EQ(m.Value("dumpling_db_pool_timeouts_total"), 0);
  EXPECT_GE(*m.Value("dumpling_request_threads_busy"), 1) << "the scrape itself";
  EXPECT_EQ(m.Value("dumpling_ready"), 1);
  // The value is a constant 1; what it tells is in the labels.
  EXPECT_EQ(m.Value("dumpling_build_info",
                    {{"version", engine::Version()}, {"backend", StoreBackend() == Backend::Sqlite ? "sqlite" : "postgresql"},
                     {"schema_version", std::to_string(kSchemaVersion)}}),
            1);
  // The scrape counts itself from the next one on.
  EXPECT_EQ(Scrape().Value("dumpling_requests_total", {{"endpoint", "metrics"}, {"outcome", "ok"}}), 1);
}

// Requests waiting for the store's connection are counted as waits, and none is left held.
TEST_P(Metrics, RequestsThatWaitForTheDatabaseAreCounted) {
  options.dbPoolSize = 1;
  options.advertsPerMinute = 0;  // 160 videos in an instant
  StartServer();
  const ConnectResp c = Connect("metrics-waits");
  std::vector<std::thread> players;
  for (int t = 0; t < 8; ++t)
    players.emplace_back([&] {
      // The replies are not looked at here: a request that failed would leave the count below
      // short of 8 * 20 = 160.
      for (int i = 0; i < 20; ++i) AddAdCount(c);
    });
  // The scrape must wait for all of them, or a request still running could hold the connection and
  // the count in use would not be 0.
  for (auto& t : players) t.join();
  const ParsedMetrics m = Scrape();
  EXPECT_EQ(m.Value("dumpling_requests_total", {{"endpoint", "addadcount"}, {"outcome", "ok"}}), 160);
  EXPECT_EQ(m.Value("dumpling_db_pool_connections"), 1);
  EXPECT_EQ(m.Value("dumpling_db_pool_in_use"), 0);
  // How often they wait depends on timing, so it is enough that some did.
  EXPECT_GT(*m.Value("dumpling_db_pool_waits_total"), 0) << "eight players on one connection";
  EXPECT_GT(*m.Value("dumpling_db_pool_wait_seconds_total"), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, Metrics, kBackends, BackendName);

}  // namespace
