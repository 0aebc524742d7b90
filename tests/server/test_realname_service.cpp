// The real-name service on its own: bodies written by hand (signed or not, encoded or raw) posted
// over loopback, so that what it refuses does not depend on what our client would send.
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/util/utils.h"
#include "engine/crypto.h"
#include "engine/http.h"
#include "online/realname/id_messages.h"
#include "server/player_store.h"
#include "server/realname_service.h"
#include "server_fixture.h"
#include "support/id_numbers.h"

namespace {

using namespace server_test;

// Posts form bodies to the real-name endpoints of a running server and checks the code and data
// that come back. AuthForm, QueryForm and LoginForm lay out the fields through Join, Signed adds
// the signature made with the server's own secret, and Ask sends the body and reads the reply; a
// test that needs a wrong signature calls Ask directly. Times are read from the fixture's clock
// rather than the machine's. The schema test at the end starts no server: it builds an older
// database with SQLite and opens it through the player store.
const std::string kNameEncoded = "%E5%BC%A0%E4%B8%89";  // 张三

// Every case on each backend: the service's answers must not depend on where it keeps results.
class RealNameService_ : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be asked for here, or
    // a server would be started for a skipped backend.
    if (IsSkipped()) return;
    secret = options.appSecret;
    StartServer();
  }

  // The fields joined as they are: no encoding here, the test writes each value as it means.
  static std::string Join(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    // The separator goes before every pair but the first, so app_id 0 and player_id p-1 give
    // "app_id=0&player_id=p-1". An empty value still leaves its "key=".
    for (const auto& [k, v] : fields) out += (out.empty() ? "" : "&") + k + "=" + v;
    return out;
  }

  Reply PostForm(const std::string& endpoint, const std::string& body, const std::string& base = "/") const {
    // The path is joined as text, so a base has to begin and end with a slash.
    return From(Client()->Post((base + "api/open/" + endpoint).c_str(), body, "application/x-www-form-urlencoded"));
  }

  CheckIDResp Ask(const std::string& endpoint, const std::string& body, const std::string& base = "/") const {
    const Reply r = PostForm(endpoint, body, base);
    CheckIDResp resp;
    // When nothing arrives or the status is not 200, the body is not parsed and -1 stays, so a
    // lost reply cannot pass for a code of 0. Refusals too are expected as HTTP 200 with their
    // code in the body.
    resp.code = -1;
    if (!r.arrived || r.status != 200 || !engine::ParseRecord(r.body, resp)) ADD_FAILURE() << "no answer: " << r.status;
    return resp;
  }

  CheckIDResp Signed(const std::string& endpoint, const std::string& form, const std::string& base = "/") const {
    return Ask(endpoint, id_rules::Sign(form, secret), base);
  }

  std::string AuthForm(const std::string& number, const std::string& player = "p-1",
                       const std::string& name = kNameEncoded) const {
    // The fields stand in alphabetical order, and the service insists on it: the same fields in
    // another order are answered with kBadForm.
    return Join({{"app_id", "0"}, {"id_card", number}, {"player_id", player}, {"real_name", name}, {"sub_app_id", "0"}});
  }

  // Seconds on the local clock, cut down from milliseconds. The difference from UnixTime is the
  // zone's offset, which the test of the time limits relies on.
  int64_t LocalTime() const { return Utils::GetTimeStamp(engine::DateTime::FromTicks(clockTicks.load())) / 1000; }
  int64_t UnixTime() const { return engine::DateTime::FromTicks(clockTicks.load()).ToUnixMilliseconds() / 1000; }

  std::string QueryForm(const std::string& player, int64_t time) const {
    return Join({{"app_id", "0"}, {"player_id", player}, {"sub_app_id", "0"}, {"time", std::to_string(time)}});
  }
  std::string LoginForm(const std::string& pi, const std::string& player, int64_t time) const {
    // The pi field comes before player_id because the order is alphabetical, "pi" before "pl".
    return Join({{"app_id", "0"}, {"pi", pi}, {"player_id", player}, {"sub_app_id", "0"}, {"time", std::to_string(time)}});
  }

  std::string secret;
  const std::string adult = IdNumberBornOn(1990, 3, 7);
};

TEST_P(RealNameService_, TheSignatureIsCheckedOverTheRawBody) {
  const std::string form = AuthForm(adult);
  const std::string good = engine::Md5Hex(form + ":" + secret);
  std::string upper = good;
  // toupper is undefined for negative values, hence the cast to unsigned char first.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The same fields with the name unescaped. Its signature is sent along with the encoded form, so
  // a service that decoded the body before checking would wrongly accept it.
  const std::string decodedForm = AuthForm(adult, "p-1", "张三");
  const struct {
    const char* what;
    std::string body;
    int code;
  } cases[] = {
      {"signed as sent", form + "&sign=" + good, id_code::kOk},
      {"no signature", form, id_code::kBadSign},
      {"an empty one", form + "&sign=", id_code::kBadSign},
      {"upper-case hex", form + "&sign=" + upper, id_code::kBadSign},
      {"another secret", id_rules::Sign(form, "0123456789abcdef0123456789abcdef"), id_code::kBadSign},
      {"over the decoded text", form + "&sign=" + engine::Md5Hex(decodedForm + ":" + secret), id_code::kBadSign},
      {"without the colon", form + "&sign=" + engine::Md5Hex(form + secret), id_code::kBadSign},
      {"a field changed after signing", AuthForm(adult, "p-2") + "&sign=" + good, id_code::kBadSign},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Ask(RealNameService::kAuth, c.body).code, c.code);
  }
}

// Correctly signed bodies the client would never send: the service takes none of them.
TEST_P(RealNameService_, OnlyTheClientsOwnFormIsTaken) {
  // Each round adds one character, which is three bytes in UTF-8 and nine characters once escaped.
  // Twenty of them make 60 bytes and are accepted, one more is refused, so the limit has to be
  // counted in characters and not in bytes.
  const std::string twenty = [] {
    std::string s;
    for (int i = 0; i < 20; ++i) s += "%E5%BC%A0";
    return s;
  }();
  const struct {
    const char* what;
    std::string form;
    int code;
  } cases[] = {
      {"the client's form", AuthForm(adult), id_code::kOk},
      {"a raw UTF-8 name", AuthForm(adult, "p-1", "张三"), id_code::kBadForm},
      {"a name that adds a field", AuthForm(adult, "p-1", kNameEncoded + "&player_id=p-2"), id_code::kBadForm},
      {"a repeated field",
       Join({{"app_id", "0"}, {"id_card", adult}, {"player_id", "p-1"}, {"player_id", "p-2"}, {"real_name", kNameEncoded},
             {"sub_app_id", "0"}}),
       id_code::kBadForm},
      {"fields out of order",
       Join({{"app_id", "0"}, {"player_id", "p-1"}, {"id_card", adult}, {"real_name", kNameEncoded}, {"sub_app_id", "0"}}),
       id_code::kBadForm},
      {"a field missing",
       Join({{"app_id", "0"}, {"id_card", adult}, {"player_id", "p-1"}, {"real_name", kNameEncoded}}), id_code::kBadForm},
      {"an unknown field", AuthForm(adult) + "&extra=1", id_code::kBadForm},
      {"a raw = in a value", AuthForm(adult, "p-1", "%E5%BC%A0=%E4%B8%89"), id_code::kBadForm},
      {"lower-case escapes", AuthForm(adult, "p-1", "%e5%bc%a0%e4%b8%89"), id_code::kBadForm},
      {"an escaped letter", AuthForm(adult, "p%2D1"), id_code::kBadForm},
      {"a broken escape", AuthForm(adult, "p-1", "%E5%BC%A"), id_code::kBadForm},
      {"a latin name", AuthForm(adult, "p-1", "Zhang"), id_code::kBadForm},
      {"one character", AuthForm(adult, "p-1", "%E5%BC%A0"), id_code::kBadForm},
      {"twenty characters", AuthForm(adult, "p-1", twenty), id_code::kOk},
      {"twenty-one characters", AuthForm(adult, "p-1", twenty + "%E5%BC%A0"), id_code::kBadForm},
      {"a name that starts with the dot", AuthForm(adult, "p-1", "%C2%B7" + kNameEncoded), id_code::kBadForm},
      {"a dot between", AuthForm(adult, "p-1", "%E5%BC%A0%C2%B7%E4%B8%89"), id_code::kOk},
      {"a lower-case x", AuthForm(adult.substr(0, 17) + "x"), id_code::kBadForm},
      {"seventeen characters", AuthForm(adult.substr(0, 17)), id_code::kBadForm},
      {"the wrong check character", AuthForm(WithWrongCheck(adult)), id_code::kBadIdNumber},
      {"no player", AuthForm(adult, ""), id_code::kBadForm},
      {"an app id that is no number",
       Join({{"app_id", "one"}, {"id_card", adult}, {"player_id", "p-1"}, {"real_name", kNameEncoded}, {"sub_app_id", "0"}}),
       id_code::kBadForm},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Signed gives every form a matching signature, so a refusal here comes from the form itself
    // and not from kBadSign. A number of the right shape whose check character is wrong has a code
    // of its own, kBadIdNumber.
    EXPECT_EQ(Signed(RealNameService::kAuth, c.form).code, c.code);
  }
  // The client's encoder writes exactly what the service takes.
  EXPECT_EQ(engine::PercentEncode("张三"), kNameEncoded);
}

TEST_P(RealNameService_, ResultsAreKeptPerPlayerAndTheNumberIsNeverStored) {
  const std::string other = IdNumberBornOn(2011, 8, 9, "310104", "556");
  const CheckIDResp a = Signed(RealNameService::kAuth, AuthForm(adult, "p-1"));
  const CheckIDResp b = Signed(RealNameService::kAuth, AuthForm(other, "p-2"));
  ASSERT_EQ(a.code, 0);
  ASSERT_EQ(b.code, 0);
  // The ages hold only while the fixture's clock stands from 2026-03-07 to 2026-08-08: the first
  // person, born 1990-03-07, is then 36, and the second, born 2011-08-09, has not yet turned 15.
  // Moving the clock out of that span means changing these numbers.
  EXPECT_EQ(a.data.age, 36);
  EXPECT_EQ(b.data.age, 14);
  EXPECT_NE(a.data.pi, b.data.pi);
  EXPECT_EQ(Signed(RealNameService::kQuery, QueryForm("p-1", LocalTime())).data.pi, a.data.pi);
  EXPECT_EQ(Signed(RealNameService::kQuery, QueryForm("p-2", LocalTime())).data.age, 14);

  // The same person again keeps the identifier; another person on that player gets a new one.
  EXPECT_EQ(Signed(RealNameService::kAuth, AuthForm(adult, "p-1")).data.pi, a.data.pi);
  // This replaces the person kept for p-1, so it has to come after the checks that still expect
  // the first identifier.
  EXPECT_NE(Signed(RealNameService::kAuth, AuthForm(other, "p-1")).data.pi, a.data.pi);

  server.reset();  // everything written out
  // The files read below belong to the SQLite backend; a run on another backend ends here, before
  // the log lines are looked at as well.
  if (StoreBackend() != Backend::Sqlite) return;
  for (const char* file : {"server.db", "server.db-wal"}) {
    // SQLite may remove the -wal file when the last connection closes. A file that does not open
    // reads as empty text, and the searches below then find nothing in it.
    std::ifstream in(std::filesystem::path(DataDir()) / file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // The first 14 characters are the six-digit region and the eight-digit birth date. Searching
    // for them also finds a number that was kept without its last four characters.
    EXPECT_EQ(bytes.str().find(adult.substr(0, 14)), std::string::npos) << file;
    EXPECT_EQ(bytes.str().find(other.substr(0, 14)), std::string::npos) << file;
  }
  for (const std::string& line : LogLines()) EXPECT_EQ(line.find(adult.substr(0, 14)), std::string::npos) << line;
}

TEST_P(RealNameService_, ALoginReportIsAcknowledgedForTheStoredPersonOnly) {
  // Nothing is stored for p-1 yet, so this has to run before the authentication below. The later
  // reports then vary one thing at a time: the right pair, the right identifier on another player,
  // and a wrong identifier on the right player.
  EXPECT_EQ(Signed(RealNameService::kLogin, LoginForm("pi-1", "p-1", LocalTime())).code, id_code::kNotVerified);
  const CheckIDResp a = Signed(RealNameService::kAuth, AuthForm(adult, "p-1"));
  EXPECT_EQ(Signed(RealNameService::kLogin, LoginForm(a.data.pi, "p-1", LocalTime())).code, id_code::kOk);
  EXPECT_EQ(Signed(RealNameService::kLogin, LoginForm(a.data.pi, "p-2", LocalTime())).code, id_code::kNotVerified);
  EXPECT_EQ(Signed(RealNameService::kLogin, LoginForm("pi-1", "p-1", LocalTime())).code, id_code::kNotVerified);
}

// The timestamp is seconds from local midnight of 1970: it is taken from Unix time to Unix time
// plus the zone's offset, with the slack on both sides, whatever zone this machine is in.
TEST_P(RealNameService_, TheTimeIsTakenWithinTheZoneOffsetAndTheSlack) {
  const int64_t unix = UnixTime();
  const int64_t offset = LocalTime() - unix;
  // The limits are relative to Unix time. At UTC+8 the offset is 28800, giving -300 to 29100; at
  // UTC-5 it is -18000, giving -18300 to 300. The min and max with 0 keep Unix time itself inside
  // in either case.
  const int64_t low = std::min<int64_t>(0, offset) - 300, high = std::max<int64_t>(0, offset) + 300;
  const struct {
    int64_t time;
    // Both limits are still accepted, and one second beyond either is stale. A full day ahead is
    // refused in any zone, since no offset comes near 86400 seconds.
    bool ok;
  } cases[] = {{unix, true}, {unix + offset, true}, {unix + low, true},       {unix + high, true},
               {unix + low - 1, false}, {unix + high + 1, false}, {0, false}, {unix + 86400, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time - unix);
    EXPECT_EQ(Signed(RealNameService::kQuery, QueryForm("p-1", c.time)).code,
              c.ok ? id_code::kOk : id_code::kStaleTime);
    // No result is stored for p-1, so a report with a good time gets as far as kNotVerified. A
    // stale one is answered kStaleTime instead, which shows that the time is checked before the
    // person.
    EXPECT_EQ(Signed(RealNameService::kLogin, LoginForm("pi", "p-1", c.time)).code,
              c.ok ? id_code::kNotVerified : id_code::kStaleTime);
  }
}

TEST_P(RealNameService_, TheServiceAnswersUnderAnyBaseAndItsSwitchesReadBack) {
  EXPECT_EQ(Signed(RealNameService::kAuth, AuthForm(adult), "/idauth/v1/").code, 0);
  // The fault is good for one call: the first login report gets 2301, and the second gets the
  // ordinary answer for an identifier that is not the stored one. The switches have no such count
  // and still act on the authentication after both.
  SetFaults(R"({"endpoints": {"loginReport": {"fault": "refuse", "code": 2301, "times": 1}},
                "switches": {"id_minor": true, "id_pending": true}})");
  const auto plan = nlohmann::json::parse(Get("/admin/faults").body);
  EXPECT_EQ(plan["endpoints"]["loginReport"]["code"], 2301);
  EXPECT_EQ(plan["switches"]["id_minor"], true);
  EXPECT_EQ(plan["switches"]["id_pending"], true);
  EXPECT_EQ(Signed(RealNameService::kLogin, LoginForm("pi", "p-1", LocalTime())).code, 2301);
  EXPECT_EQ(Signed(RealNameService::kLogin, LoginForm("pi", "p-1", LocalTime())).code, id_code::kNotVerified);
  const CheckIDResp minor = Signed(RealNameService::kAuth, AuthForm(adult));
  // The number alone would give 36; the id_minor switch overrides the age worked out from it.
  EXPECT_EQ(minor.data.age, 16);
  EXPECT_EQ(minor.data.status, kIdStatusPending);
}

INSTANTIATE_TEST_SUITE_P(Backends, RealNameService_, kBackends, BackendName);

// A database made before real-name results were kept: its players stay, the results join them.
TEST(RealNameSchema, ADatabaseOfTheLastSchemaGainsTheResults) {
  const auto dir = std::filesystem::temp_directory_path() / ("dumpling-realname-schema-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  engine::Settings::Reset();
  ServerOptions options = ServerOptions::FromSettings();
  std::ifstream in(options.schemaDir + "/sqlite.sql");
  std::stringstream all;
  all << in.rdbuf();
  const size_t v3 = all.str().find("-- Version 3");
  // Without this check a missing marker would make substr take the whole file, and the database
  // would start with the newest schema, leaving nothing to upgrade.
  ASSERT_NE(v3, std::string::npos);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "server.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, (all.str().substr(0, v3) + "INSERT INTO players (player_id) VALUES ('old');").c_str(),
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Closed before the store opens the same file, so that the upgrade does not meet a second
  // connection.
  sqlite3_close(db);

  std::string error;
  auto store = OpenPlayerStore("", dir.string(), options.schemaDir, options.StoreSettings(), error);
  ASSERT_NE(store, nullptr) << error;
  EXPECT_TRUE(store->FindPlayer("old").Ok());
  StoredRealName row;
  row.playerId = "old";
  row.pi = "pi";
  row.status = 1;
  ASSERT_TRUE(store->PutRealName(row).Ok());
  EXPECT_EQ(store->FindRealName("old").value.pi, "pi");
  // The store has to let go of its database before the folder is removed.
  store.reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
