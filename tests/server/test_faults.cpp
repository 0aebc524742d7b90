// Every fault switch on every endpoint: what reaches the client, and whether the change behind the
// answer was made.
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "server/faults.h"
#include "server_fixture.h"

namespace {

using namespace server_test;

// Crosses nine endpoints with eight fault cases on each store backend, then checks use counts,
// delays, the start-up fault file, number parsing and the admin call. The Endpoints table holds,
// per endpoint, how to send a request and, where there is one, how to read the number its change
// moves. FaultSwitch connects, reads that number, sets the fault, sends, clears the fault, then
// checks the reply and reads the number again. The connect comes before the fault because connect
// is itself one of the endpoints under test.
enum class Wire { Plain, TextKey, SignKey };

// One row of the table below. The wire value decides which key opens the answer, and state may be
// null, so callers test it before calling.
struct Endpoint {
  Wire wire;
  bool envelope;  // a game-server request (answer in an envelope)
  std::function<Reply(ServerFixture&, const ConnectResp&, double readSeconds)> send;
  // A number that moves when the request's change is made; none for requests that change nothing
  // the tests can see.
  std::function<int(ServerFixture&, const ConnectResp&)> state;
};

// Built once and shared by the parameterised cases, so the lambdas take the fixture and connection
// as arguments and hold nothing of a single test.
const std::map<std::string, Endpoint>& Endpoints() {
  static const std::map<std::string, Endpoint> all = {
      {"connect",
       {Wire::TextKey, true,
        [](ServerFixture& f, const ConnectResp&, double s) {
          // Another player than the p-main of the test body: a second connect by the same player
          // would end the connection the test already holds.
          return f.Post(net_id::kConnect, Encipher(f.textKey, engine::ToJsonText(ConnectReq{"p-fault", "g"})), {}, s);
        },
        nullptr}},
      {"checkaudit",
       {Wire::TextKey, true,
        [](ServerFixture& f, const ConnectResp&, double s) {
          return f.Post(net_id::kCheckAudit, Encipher(f.textKey, engine::ToJsonText(CheckAuditReq{"g-inAudit"})), {}, s);
        },
        nullptr}},
      {"addadcount",
       {Wire::SignKey, true,
        [](ServerFixture& f, const ConnectResp& c, double s) {
          return f.Post(net_id::kAddAdCount, Encipher(c.signKey, engine::ToJsonText(AddAdCountReq{})), c.token, s);
        },
        [](ServerFixture& f, const ConnectResp& c) { return f.Counts(c).adCount; }}},
      {"syncadcount",
       {Wire::SignKey, true,
        [](ServerFixture& f, const ConnectResp& c, double s) { return f.Post(net_id::kSyncAdCount, "", c.token, s); },
        nullptr}},
      {"bindwechat",
       {Wire::SignKey, true,
        [](ServerFixture& f, const ConnectResp& c, double s) {
          // Both ids are filled in, since a bind with an empty second id is answered but not
          // successful. The state reader then goes from 0 to 1 once the stored p-main row stops
          // being a guest.
          return f.Post(net_id::kBindWeChat, Encipher(c.signKey, engine::ToJsonText(BindWeChatReq{"u1", "o1"})),
                        c.token, s);
        },
        [](ServerFixture& f, const ConnectResp&) { return f.StoredRow("p-main").Guest() ? 0 : 1; }}},
      {"version", {Wire::Plain, false, [](ServerFixture& f, const ConnectResp&, double s) { return f.Get("/version", s); }, nullptr}},
      {"tables", {Wire::TextKey, false, [](ServerFixture& f, const ConnectResp&, double s) { return f.Get("/tables", s); }, nullptr}},
      {"package", {Wire::Plain, false, [](ServerFixture& f, const ConnectResp&, double s) { return f.Get("/package", s); }, nullptr}},
      {"region", {Wire::Plain, false, [](ServerFixture& f, const ConnectResp&, double s) { return f.Get("/json/", s); }, nullptr}},
  };
  return all;
}

// The answer as the client would read it: deciphered under the endpoint's key and parsed as JSON
// (the package page is HTML: it only has to be there).
bool Readable(const Endpoint& e, const std::string& name, const Reply& r, const std::string& key) {
  if (!r.arrived || r.status != 200 || r.body.empty()) return false;
  // Deciphering alone proves little, because a wrong key can now and then give well-formed padding
  // by chance. The parse below is what tells garbage from an answer.
  std::optional<std::string> plain = e.wire == Wire::Plain ? std::optional(r.body) : Decipher(key, r.body);
  if (!plain) return false;
  if (name == "package") return plain->find("<html") != std::string::npos;
  // With exceptions switched off, a failed parse comes back as a discarded value, so bad text
  // gives false here and does not throw.
  return !engine::Json::parse(*plain, nullptr, false).is_discarded();
}

// The entries "none" and "delay" are cases of this test and not fault names: the test body turns
// them into an empty entry and a delay_ms entry.
const std::vector<std::string> kFaults = {"none", "delay", "http_500", "empty_body", "garbled",
                                          "wrong_key", "refuse", "drop_after_commit"};
// Each name must be a key of Endpoints(), since the test looks it up with at(), which throws on an
// unknown one.
const std::vector<std::string> kEndpointNames = {"connect", "checkaudit", "addadcount", "syncadcount", "bindwechat",
                                                 "version", "tables", "package", "region"};

class FaultSwitch : public ServerFixture,
                    public ::testing::WithParamInterface<std::tuple<std::string, std::string, Backend>> {
 public:
  Backend StoreBackend() const override { return std::get<2>(GetParam()); }
};

TEST_P(FaultSwitch, ReachesTheClientAsSwitched) {
  const auto& [name, fault, backend] = GetParam();
  const Endpoint& e = Endpoints().at(name);
  StartServer();
  // The player must be p-main, because the bindwechat state reader looks up that stored row by
  // name.
  const ConnectResp c = Connect("p-main");
  const std::string key = e.wire == Wire::TextKey ? textKey : e.wire == Wire::SignKey ? c.signKey : "";
  const int before = e.state ? e.state(*this, c) : 0;

  // The delay of 600 ms is set against a client that waits 0.2 s, so the client gives up well
  // before the answer is due. The other cases wait up to 5 s.
  const std::string spec = fault == "delay" ? R"({"delay_ms": 600})"
                           : fault == "none" ? R"({})"
                                             : R"({"fault": ")" + fault + "\"}";
  // For addadcount and refuse this builds {"endpoints": {"addadcount": {"fault": "refuse"}}}, so
  // the other endpoints stay as they are.
  SetFaults(R"({"endpoints": {")" + name + "\": " + spec + "}}");
  const Reply r = e.send(*this, c, fault == "delay" ? 0.2 : 5.0);
  // Cleared before the state is read again, so that reading is not itself spoiled by the plan.
  SetFaults("{}");

  // Faults that only spoil the answer (empty_body, garbled, wrong_key, drop_after_commit) leave
  // this true: the client sees a failure although the change was made. Only the branches where
  // nothing is booked set it to false.
  bool changes = true;
  if (fault == "none") {
    EXPECT_TRUE(Readable(e, name, r, key)) << r.status << " " << r.body;
    if (e.envelope) {
      ASSERT_TRUE(Envelope(r, key).has_value());
      EXPECT_EQ(Envelope(r, key)->status, kResponseSuccess);
    }
  } else if (fault == "delay") {
    EXPECT_FALSE(r.arrived) << "the answer came before the client gave up";
    changes = false;  // not yet: the handler is still sleeping
  } else if (fault == "http_500") {
    EXPECT_TRUE(r.arrived);
    EXPECT_EQ(r.status, 500);
    changes = false;
  } else if (fault == "empty_body") {
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.empty());
  } else if (fault == "garbled" || fault == "wrong_key") {
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(r.body.empty());
    // This holds for the plain endpoints too: even with no key in play, wrong_key must leave a
    // body that cannot be read.
    EXPECT_FALSE(Readable(e, name, r, key)) << r.body;
  } else if (fault == "refuse") {
    changes = false;
    if (e.envelope) {
      const auto envelope = Envelope(r, key);
      ASSERT_TRUE(envelope.has_value()) << "a refusal is an envelope under the request's own cipher";
      EXPECT_NE(envelope->status, kResponseSuccess);
      NetError error;
      ASSERT_TRUE(engine::ParseRecord(envelope->msg, error)) << envelope->msg;
      EXPECT_NE(error.errorCode, 0);
    } else {
      // These endpoints have no envelope to carry an error code, so the refusal shows in the HTTP
      // status.
      EXPECT_EQ(r.status, 403);
    }
  } else if (fault == "drop_after_commit") {
    // Any one sign of loss is enough: no arrival, another status or an unreadable body.
    EXPECT_FALSE(r.arrived && r.status == 200 && Readable(e, name, r, key));
  }
  // A delayed request is left out because its handler may or may not have booked the change by
  // now. ADelayedRequestIsBookedOnceItsAnswerIsDue covers that with a client that waits.
  if (e.state && fault != "delay") {
    // For addadcount from 0, garbled must give 1 and refuse must give 0.
    EXPECT_EQ(e.state(*this, c), before + (changes ? 1 : 0)) << "the change behind the answer";
  }
}

INSTANTIATE_TEST_SUITE_P(AllEndpoints, FaultSwitch,
                         ::testing::Combine(::testing::ValuesIn(kEndpointNames), ::testing::ValuesIn(kFaults), kBackends),
                         [](const auto& p) {
                           // Joins the three parameters into a unique name such as connect_none_
                           // plus the backend. BackendName takes a parameter info, so one is made
                           // with a dummy index.
                           return std::get<0>(p.param) + "_" + std::get<1>(p.param) + "_" +
                                  BackendName({std::get<2>(p.param), 0});
                         });

using FaultsAndCounts = BackendFixture;

// Two calls use up the count of 2 and the third succeeds. A final count of 1, not 3, shows that
// the failed calls booked nothing.
TEST_P(FaultsAndCounts, AFaultWithACountPassesOnceUsedUp) {
  StartServer();
  const ConnectResp c = Connect("p1");
  SetFaults(R"({"endpoints": {"addadcount": {"fault": "http_500", "times": 2}}})");
  EXPECT_EQ(AddAdCount(c).status, 500);
  EXPECT_EQ(AddAdCount(c).status, 500);
  EXPECT_TRUE(Success<SyncAdCountResp>(AddAdCount(c), c.signKey).has_value());
  EXPECT_EQ(Counts(c).adCount, 1);
}

TEST_P(FaultsAndCounts, ADelayedRequestIsBookedOnceItsAnswerIsDue) {
  StartServer();
  const ConnectResp c = Connect("p1");
  SetFaults(R"({"endpoints": {"addadcount": {"delay_ms": 300}}})");
  EXPECT_TRUE(Success<SyncAdCountResp>(AddAdCount(c), c.signKey).has_value());
  EXPECT_EQ(Counts(c).adCount, 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, FaultsAndCounts, kBackends, BackendName);

TEST_F(ServerFixture, TheFaultFileIsReadAtStartAndAnOutOfFormOneRefusesTheStart) {
  const std::string file = DataDir() + "/faults.json";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // server reads it.
  std::ofstream(file) << R"({"endpoints": {"version": {"fault": "http_500"}}, "switches": {"audit": true}})";
  options.faultsFile = file;
  StartServer();
  EXPECT_EQ(Get("/version").status, 500);
  EXPECT_TRUE(server->Faults().Switches().audit);
  // The first server goes before others are made from the same options.
  server.reset();

  // In turn: an unknown fault name, a misspelt switch, text that is no JSON, and a delay of the
  // wrong type.
  for (const char* bad : {R"({"endpoints": {"version": {"fault": "http500"}}})", R"({"switches": {"audti": true}})",
                          "not json", R"({"endpoints": {"version": {"delay_ms": "slow"}}})"}) {
    SCOPED_TRACE(bad);
    std::ofstream(file) << bad;
    // Started by hand, so that the failed start and its error text can be checked.
    GameServer s(options);
    std::string error;
    EXPECT_FALSE(s.Start(error));
    EXPECT_NE(error.find("fault file"), std::string::npos) << error;
  }
}

// Numbers of a plan are read exactly or the plan is out of form: 599.1 was read as 599, and 1e30 was
// undefined (found by the fault-plan fuzzer).
TEST(FaultPlanText, NumbersAreWholeAndFitOrThePlanIsRefused) {
  struct Case {
    const char* text;
    bool parses;
    int delayMs, times, updateType;
  };
  // A decimal point is accepted when the value is whole, as in 600.0, and times may be negative.
  // 3000000000 is whole but above 2147483647, the largest 32-bit int.
  const std::vector<Case> cases = {
      {R"({"endpoints": {"connect": {"delay_ms": 600, "times": 2}}, "switches": {"update_type": 2}})", true, 600, 2, 2},
      {R"({"endpoints": {"connect": {"delay_ms": 600.0, "times": -1}}, "switches": {"update_type": 1.0}})", true, 600, -1, 1},
      {R"({"endpoints": {"connect": {"delay_ms": 599.1}}})", false, 0, 0, 0},
      {R"({"endpoints": {"connect": {"delay_ms": 1e30}}})", false, 0, 0, 0},
      {R"({"endpoints": {"connect": {"delay_ms": 3000000000}}})", false, 0, 0, 0},
      {R"({"endpoints": {"connect": {"times": 2.5}}})", false, 0, 0, 0},
      {R"({"endpoints": {"connect": {"times": -1e300}}})", false, 0, 0, 0},
      {R"({"switches": {"update_type": 1e10}})", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FaultPlan plan;
    std::string error;
    ASSERT_EQ(ParseFaultPlan(c.text, plan, error), c.parses) << error;
    if (!c.parses) {
      EXPECT_NE(error.find("whole number"), std::string::npos) << error;
      // The numbers in a refused case are placeholders and are not compared.
      continue;
    }
    EXPECT_EQ(plan.endpoints.at("connect").delayMs, c.delayMs);
    EXPECT_EQ(plan.endpoints.at("connect").times, c.times);
    EXPECT_EQ(plan.switches.updateType, c.updateType);
  }
}

TEST_F(ServerFixture, TheAdminCallReplacesThePlanFromLoopbackOnly) {
  options.adminFaults = true;
  StartServer();
  auto client = Client();
  auto r = client->Post("/admin/faults", R"({"endpoints": {"region": {"fault": "empty_body"}}})", "application/json");
  // A call that got no response gives an empty result, which must not be dereferenced below.
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_TRUE(Get("/json/").body.empty());
  r = client->Post("/admin/faults", R"({"endpoints": {"region": {"fault": "nonsense"}}})", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  EXPECT_TRUE(Get("/json/").body.empty()) << "a refused plan leaves the one in force";
  r = client->Get("/admin/faults");
  ASSERT_TRUE(r);
  EXPECT_NE(r->body.find("empty_body"), std::string::npos);
}

// The switches spoil answers and flip audit mode for everyone: a test facility, not a thing a
// server in service offers. Off unless the setting asks for it, and even then a request that a
// proxy on this machine passed on (it arrives from loopback) is someone else's.
TEST_F(ServerFixture, TheAdminCallIsThereOnlyWhenTheSettingAsksAndOnlyForThisMachine) {
  EXPECT_FALSE(ServerOptions::FromSettings().adminFaults) << "off as shipped";
  engine::Settings::Set("server.admin_faults", "true");
  EXPECT_TRUE(ServerOptions::FromSettings().adminFaults);
  // The setting is held outside this fixture, so it is put back before the cases below.
  engine::Settings::Reset();

  const std::string plan = R"({"endpoints": {"region": {"fault": "empty_body"}}})";
  const struct {
    const char* name;
    bool on;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"off", false, {}, 404},
      {"on", true, {}, 200},
      {"on, passed on by a proxy (X-Forwarded-For)", true, {{"X-Forwarded-For", "203.0.113.9"}}, 403},
      {"on, passed on by a proxy (Forwarded)", true, {{"Forwarded", "for=203.0.113.9"}}, 403},
      {"on, passed on by a proxy (X-Real-IP)", true, {{"X-Real-IP", "203.0.113.9"}}, 403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    options.adminFaults = c.on;
    // Each round needs a fresh server: the plan accepted in the "on" round would otherwise still
    // empty /json/ in the 403 rounds, which expect a body there.
    StartServer();
    auto client = Client();
    const auto get = client->Get("/admin/faults", c.headers);
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, c.status);
    const auto post = client->Post("/admin/faults", c.headers, plan, "application/json");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, c.status);
    EXPECT_EQ(Get("/json/").body.empty(), c.status == 200) << "the plan changed only where the call was answered";
  }
}

}  // namespace
