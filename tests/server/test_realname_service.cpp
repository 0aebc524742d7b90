// The real-name service on its own: bodies written by hand (signed or not, raw or escaped) posted
// over loopback, so that what it refuses does not depend on what our client would send.
#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/util/utils.h"
#include "engine/crypto.h"
#include "engine/http.h"
#include "online/realname/id_messages.h"
#include "server/player_store.h"
#include "server/realname_service.h"
#include "server_fixture.h"
#include "support/id_numbers.h"
#include "support/temp_dir.h"

namespace {

using namespace server_test;

const std::string kName = "张三";
const std::string kNameEscaped = "%E5%BC%A0%E4%B8%89";  // 张三 as a URL-escaping client would write it

// Every case on each backend: the service's answers must not depend on where it keeps results.
class RealNameService_ : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    if (IsSkipped()) return;
    secret = options.appSecret;
    digestKey = options.idauthHmacKey;
    options.adminFaults = true;  // the switches are read back through the admin call
    StartServer();
  }

  // The fields joined as they are: no escaping here, the test writes each value as it means.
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
                       const std::string& name = kName) const {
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

  // The server's store, opened beside it (or after it) to see what it keeps.
  std::unique_ptr<PlayerStore> OpenStore() const {
    std::string error;
    auto store = OpenPlayerStore(options.db, DataDir(), options.schemaDir, StoreOptions{}, error);
    Require(store != nullptr, "the store opens: " + error);
    return store;
  }

  std::string Digest(const std::string& number) const {
    return engine::HmacSha256Hex(digestKey, number).substr(0, 32);
  }

  std::string secret;
  std::string digestKey;
  const std::string adult = IdNumberBornOn(1990, 3, 7);
};

TEST_P(RealNameService_, TheSignatureIsCheckedOverTheRawBody) {
  const std::string form = AuthForm(adult);
  const std::string good = engine::Md5Hex(form + ":" + secret);
  std::string upper = good;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string escapedForm = AuthForm(adult, "p-1", kNameEscaped);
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
      {"over the escaped text", form + "&sign=" + engine::Md5Hex(escapedForm + ":" + secret), id_code::kBadSign},
      {"the escaped text signed over itself", id_rules::Sign(escapedForm, secret), id_code::kBadForm},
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
  const std::string twenty = [] {
    std::string s;
    for (int i = 0; i < 20; ++i) s += "张";
    return s;
  }();
  const struct {
    const char* what;
    std::string form;
    int code;
  } cases[] = {
      {"the client's form", AuthForm(adult), id_code::kOk},
      {"an escaped name", AuthForm(adult, "p-1", kNameEscaped), id_code::kBadForm},
      {"a name that adds a field", AuthForm(adult, "p-1", kName + "&player_id=p-2"), id_code::kBadForm},
      {"a repeated field",
       Join({{"app_id", "0"}, {"id_card", adult}, {"player_id", "p-1"}, {"player_id", "p-2"}, {"real_name", kName},
             {"sub_app_id", "0"}}),
       id_code::kBadForm},
      {"fields out of order",
       Join({{"app_id", "0"}, {"player_id", "p-1"}, {"id_card", adult}, {"real_name", kName}, {"sub_app_id", "0"}}),
       id_code::kBadForm},
      {"a field missing", Join({{"app_id", "0"}, {"id_card", adult}, {"player_id", "p-1"}, {"real_name", kName}}),
       id_code::kBadForm},
      {"an unknown field", AuthForm(adult) + "&extra=1", id_code::kBadForm},
      {"a raw = in a value", AuthForm(adult, "p-1", "张=三"), id_code::kBadForm},
      {"a raw % in a value", AuthForm(adult, "p-1", "张三%"), id_code::kBadForm},
      {"an escaped letter", AuthForm(adult, "p%2D1"), id_code::kBadForm},
      {"a + for a blank", AuthForm(adult, "p-1", "张+三"), id_code::kBadForm},
      {"a latin name", AuthForm(adult, "p-1", "Zhang"), id_code::kBadForm},
      {"one character", AuthForm(adult, "p-1", "张"), id_code::kBadForm},
      {"twenty characters", AuthForm(adult, "p-1", twenty), id_code::kOk},
      {"twenty-one characters", AuthForm(adult, "p-1", twenty + "张"), id_code::kBadForm},
      {"a name that starts with the dot", AuthForm(adult, "p-1", "·" + kName), id_code::kBadForm},
      {"a dot between", AuthForm(adult, "p-1", "张·三"), id_code::kOk},
      {"a lower-case x", AuthForm(adult.substr(0, 17) + "x"), id_code::kBadForm},
      {"seventeen characters", AuthForm(adult.substr(0, 17)), id_code::kBadForm},
      {"the wrong check character", AuthForm(WithWrongCheck(adult)), id_code::kBadIdNumber},
      {"no player", AuthForm(adult, ""), id_code::kBadForm},
      {"an app id that is no number",
       Join({{"app_id", "one"}, {"id_card", adult}, {"player_id", "p-1"}, {"real_name", kName}, {"sub_app_id", "0"}}),
       id_code::kBadForm},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Signed(RealNameService::kAuth, c.form).code, c.code);
  }
  // The client's body is exactly what the service takes.
  EXPECT_EQ(id_rules::FormBody({{"app_id", "0"}, {"id_card", adult}, {"player_id", "p-1"}, {"real_name", kName},
                                {"sub_app_id", "0"}}),
            AuthForm(adult));
}

TEST_P(RealNameService_, ResultsAreKeptPerPlayerAndTheNumberIsNeverStored) {
  const std::string other = IdNumberBornOn(2011, 8, 9, "310104", "556");
  const CheckIDResp a = Signed(RealNameService::kAuth, AuthForm(adult, "p-1"));
  const CheckIDResp b = Signed(RealNameService::kAuth, AuthForm(other, "p-2"));
  ASSERT_EQ(a.code, 0);
  ASSERT_EQ(b.code, 0);
  EXPECT_EQ(a.data.age, 18) << "an adult, whose birth date is not kept";
  EXPECT_EQ(b.data.age, 14);
  EXPECT_NE(a.data.pi, b.data.pi);
  EXPECT_EQ(Signed(RealNameService::kQuery, QueryForm("p-1", LocalTime())).data.pi, a.data.pi);
  EXPECT_EQ(Signed(RealNameService::kQuery, QueryForm("p-2", LocalTime())).data.age, 14);

  // The same person again keeps the identifier.
  EXPECT_EQ(Signed(RealNameService::kAuth, AuthForm(adult, "p-1")).data.pi, a.data.pi);

  server.reset();  // everything written out
  if (StoreBackend() != Backend::Sqlite) return;
  for (const char* file : {"server.db", "server.db-wal"}) {
    std::ifstream in(std::filesystem::path(DataDir()) / file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    for (const std::string& number : {adult, other}) {
      EXPECT_EQ(bytes.str().find(number.substr(0, 14)), std::string::npos) << file;
      EXPECT_EQ(bytes.str().find(engine::Md5Hex(number)), std::string::npos) << file;
      EXPECT_EQ(bytes.str().find(engine::Sha256Hex(number).substr(0, 32)), std::string::npos) << file;
    }
  }
  for (const std::string& line : LogLines()) EXPECT_EQ(line.find(adult.substr(0, 14)), std::string::npos) << line;
}

// What a result keeps of each number, and what the answers show: the keyed digest, and either the
// last four characters (an adult) or the day of coming of age (a minor), never both. The clock is
// 2026-05-04.
TEST_P(RealNameService_, AResultKeepsTheLastFourOrTheDayOfComingOfAgeNeverBoth) {
  const struct {
    const char* what;
    std::string number;
    const char* adultOn;  // empty: an adult
    int age;
  } cases[] = {
      {"an adult", IdNumberBornOn(1990, 3, 7), "", 18},
      {"18 today", IdNumberBornOn(2008, 5, 4), "", 18},
      {"18 tomorrow", IdNumberBornOn(2008, 5, 5, "310104", "556"), "2026-05-05", 17},
      {"a child", IdNumberBornOn(2011, 8, 9, "440305", "102"), "2029-08-09", 14},
      {"born on 29 February, 18 this year", IdNumberBornOn(2008, 2, 29), "", 18},
      {"born on 29 February, a minor", IdNumberBornOn(2012, 2, 29), "2030-03-01", 14},
  };
  auto store = OpenStore();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string player = "p-" + std::to_string(++n);
    const CheckIDResp r = Signed(RealNameService::kAuth, AuthForm(c.number, player));
    ASSERT_EQ(r.code, 0);
    const bool minor = *c.adultOn != '\0';
    const std::string masked = minor ? std::string(18, '*') : std::string(14, '*') + c.number.substr(14);
    EXPECT_EQ(r.data.age, c.age);
    EXPECT_EQ(r.data.id_card, masked);
    EXPECT_EQ(r.data.ids.md5_id_card, Digest(c.number));
    const StoreResult<StoredRealName> row = store->FindRealName(player);
    ASSERT_TRUE(row.Ok());
    EXPECT_EQ(row.value.adultOn, c.adultOn);
    EXPECT_EQ(row.value.idMasked, masked);
    EXPECT_EQ(row.value.idDigest, Digest(c.number));
    EXPECT_EQ(Signed(RealNameService::kQuery, QueryForm(player, LocalTime())).data.age, c.age);
  }

  // The day after: the one who was 18 tomorrow is answered as an adult, and the day is forgotten.
  clockTicks = engine::DateTime::FromParts(2026, 5, 5, 10)->Ticks();
  EXPECT_EQ(Signed(RealNameService::kQuery, QueryForm("p-3", LocalTime())).data.age, 18);
  EXPECT_EQ(store->FindRealName("p-3").value.adultOn, "");
  EXPECT_EQ(store->FindRealName("p-4").value.adultOn, "2029-08-09") << "the others stay as they were";
}

// The digest is keyed: the same number under another key is another digest, so a stolen row is of
// no use without the server's key.
TEST_P(RealNameService_, TheDigestOfANumberDependsOnTheServersKey) {
  const std::string first = Signed(RealNameService::kAuth, AuthForm(adult, "p-1")).data.ids.md5_id_card;
  EXPECT_EQ(first, Digest(adult));
  EXPECT_NE(first, engine::Md5Hex(adult));
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  options.idauthHmacKey = "another key of the server";
  StartServer();
  const std::string second = Signed(RealNameService::kAuth, AuthForm(adult, "p-2")).data.ids.md5_id_card;
  EXPECT_EQ(second, engine::HmacSha256Hex("another key of the server", adult).substr(0, 32));
  EXPECT_NE(second, first);
}

// Only the verification shows the name it was sent; every later answer, to anyone who can sign,
// shows its first character and a star for each of the others.
TEST_P(RealNameService_, QueryAndLoginAnswersMaskTheName) {
  const struct {
    std::string name;
    std::string masked;
  } cases[] = {{"张三", "张*"}, {"欧阳娜娜", "欧***"}, {"阿依古丽·买买提", "阿*******"}, {"𠀀𠀁", "𠀀*"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string player = "p-" + std::to_string(++n);
    const CheckIDResp verified = Signed(RealNameService::kAuth, AuthForm(adult, player, c.name));
    ASSERT_EQ(verified.code, 0);
    EXPECT_EQ(verified.data.real_name, c.name);
    EXPECT_EQ(Signed(RealNameService::kQuery, QueryForm(player, LocalTime())).data.real_name, c.masked);
    EXPECT_EQ(Signed(RealNameService::kLogin, LoginForm(verified.data.pi, player, LocalTime())).data.real_name, c.masked);
  }
}

// A player's result is theirs for good: no later verification with another number replaces it, so
// nobody who knows a player id can lock its owner out (a minor's number) or take it over.
TEST_P(RealNameService_, AResultIsNeverReplacedByAnotherNumber) {
  const CheckIDResp first = Signed(RealNameService::kAuth, AuthForm(adult, "p-1"));
  ASSERT_EQ(first.code, 0);
  const struct {
    const char* what;
    std::string number;
    std::string name;
    int code;
  } cases[] = {
      {"a minor's number", IdNumberBornOn(2012, 6, 1), kName, id_code::kNumberHeld},
      {"another adult's number", IdNumberBornOn(1985, 11, 2, "440305", "102"), kName, id_code::kNumberHeld},
      {"the same number with another name", adult, "张三丰", id_code::kOk},
      {"the same number again", adult, kName, id_code::kOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CheckIDResp again = Signed(RealNameService::kAuth, AuthForm(c.number, "p-1", c.name));
    EXPECT_EQ(again.code, c.code);
    const CheckIDResp now = Signed(RealNameService::kQuery, QueryForm("p-1", LocalTime()));
    EXPECT_EQ(now.data.pi, first.data.pi) << "the first person's result stands";
    EXPECT_EQ(now.data.age, 18);
    EXPECT_EQ(now.data.ids.md5_id_card, Digest(adult));
    if (c.code == id_code::kNumberHeld) {
      EXPECT_EQ(again.data.pi, "") << "nothing of the held result in the refusal";
    }
  }
  // A result still being checked is held the same way.
  SetFaults(R"({"switches": {"id_pending": true}})");
  ASSERT_EQ(Signed(RealNameService::kAuth, AuthForm(adult, "p-2")).data.status, kIdStatusPending);
  EXPECT_EQ(Signed(RealNameService::kAuth, AuthForm(IdNumberBornOn(2012, 6, 1), "p-2")).code, id_code::kNumberHeld);
  EXPECT_NE(std::string(LogLines().back()).find("\"outcome\":\"number_held\""), std::string::npos) << LogLines().back();
}

// Two numbers for one new player at the same moment, on every request thread and (on PostgreSQL)
// every connection: exactly one of them is kept, and every other is told so.
TEST_P(RealNameService_, OfNumbersSentAtOnceForOnePlayerExactlyOneIsKept) {
  constexpr int kRounds = 5, kAtOnce = 6;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const std::string player = "p-race-" + std::to_string(round);
    std::vector<CheckIDResp> answers(kAtOnce);
    std::vector<std::thread> threads;
    for (int i = 0; i < kAtOnce; ++i)
      threads.emplace_back([&, i] {
        const std::string number = IdNumberBornOn(1980 + i, 1, 2);
        answers[static_cast<size_t>(i)] = Ask(RealNameService::kAuth, id_rules::Sign(AuthForm(number, player), secret));
      });
    for (auto& t : threads) t.join();
    int kept = 0;
    std::string pi;
    for (const CheckIDResp& a : answers) {
      if (a.code == id_code::kOk) {
        ++kept;
        pi = a.data.pi;
      } else {
        EXPECT_EQ(a.code, id_code::kNumberHeld);
      }
    }
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(Signed(RealNameService::kQuery, QueryForm(player, LocalTime())).data.pi, pi);
  }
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

// The migration script up to (not including) the first version after `version`.
std::string SchemaUpTo(const std::string& schemaDir, const char* file, int version) {
  std::ifstream in(schemaDir + "/" + file);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  for (size_t at = text.find("-- Version "); at != std::string::npos; at = text.find("-- Version ", at + 1))
    if (std::atoi(text.c_str() + at + 11) > version) return text.substr(0, at);
  return text;
}

// A database whose real-name results are still in the form of version 3 (the MD5 of the number,
// its birth date and its last four characters), opened by this server: each result is moved to
// the form that needs the server's key, or dropped when its birth date does not read, with one
// log line; what could be used to work a number out is gone from the file.
class RealNameMigration : public BackendFixture {
 protected:
  struct OldRow {
    std::string player;
    std::string birth;
    std::string number;  // whose MD5 and last four the row holds
    int status = kIdStatusVerified;
  };

  void MakeVersion3(const std::vector<OldRow>& rows) {
    std::string sql = SchemaUpTo(options.schemaDir, Schema() ? "postgresql.sql" : "sqlite.sql", 3);
    for (const OldRow& r : rows)
      sql += "INSERT INTO real_names VALUES ('" + r.player + "', '张三', '" + id_rules::MaskIdNumber(r.number) + "', '" +
             engine::Md5Hex(r.number) + "', '" + r.birth + "', " + std::to_string(r.status) + ", 'pi-" + r.player +
             "', '2025-01-01 10:00:00');";
    if (Schema()) {
      Require(PostgresSchema::Exec(Schema()->Address(), sql), "the version-3 schema is made");
      return;
    }
    sqlite3* db = nullptr;
    Require(sqlite3_open((fs::path(DataDir()) / "server.db").c_str(), &db) == SQLITE_OK, "the file opens");
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    Require(rc == SQLITE_OK, "the version-3 schema is made");
  }

  std::unique_ptr<PlayerStore> Open(std::vector<std::string>& log) const {
    StoreOptions o;
    o.log = [&log](const std::string& line) { log.push_back(line); };
    std::string error;
    auto store = OpenPlayerStore(options.db, DataDir(), options.schemaDir, o, error);
    Require(store != nullptr, "the store opens: " + error);
    return store;
  }
};

TEST_P(RealNameMigration, AVersion3DatabaseKeepsNothingThatGivesANumberAway) {
  // The migration reads the database's own clock: the ages here are counted from the real today.
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  const int year = local.tm_year + 1900;
  int leap = year - 1;
  while (leap % 4 != 0) --leap;
  const std::string minorBirth = std::to_string(year - 10) + "-08-09";
  const std::string leapBirth = std::to_string(leap) + "-02-29";
  const std::vector<OldRow> rows = {
      {"adult", "1990-03-07", IdNumberBornOn(1990, 3, 7)},
      {"pending", "1985-11-02", IdNumberBornOn(1985, 11, 2, "440305", "102"), kIdStatusPending},
      {"leap-adult", "2000-02-29", IdNumberBornOn(2000, 2, 29)},
      {"minor", minorBirth, IdNumberBornOn(year - 10, 8, 9, "310104", "556")},
      {"leap-minor", leapBirth, IdNumberBornOn(leap, 2, 29)},
      {"no-date", "someday", IdNumberBornOn(1990, 3, 8)},
      {"no-such-day", "1990-02-30", IdNumberBornOn(1990, 3, 9)},
  };
  MakeVersion3(rows);

  std::vector<std::string> log;
  {
    auto store = Open(log);
    const struct {
      const char* player;
      bool kept;
      std::string idMasked;
      std::string adultOn;
      int status;
    } expected[] = {
        {"adult", true, "**************" + rows[0].number.substr(14), "", kIdStatusVerified},
        {"pending", true, "**************" + rows[1].number.substr(14), "", kIdStatusPending},
        {"leap-adult", true, "**************" + rows[2].number.substr(14), "", kIdStatusVerified},
        {"minor", true, std::string(18, '*'), std::to_string(year + 8) + "-08-09", kIdStatusVerified},
        {"leap-minor", true, std::string(18, '*'), std::to_string(leap + 18) + "-03-01", kIdStatusVerified},
        {"no-date", false, "", "", 0},
        {"no-such-day", false, "", "", 0},
    };
    for (const auto& e : expected) {
      SCOPED_TRACE(e.player);
      const StoreResult<StoredRealName> row = store->FindRealName(e.player);
      if (!e.kept) {
        EXPECT_EQ(row.status, StoreStatus::NotFound);
        continue;
      }
      ASSERT_TRUE(row.Ok());
      EXPECT_EQ(row.value.idMasked, e.idMasked);
      EXPECT_EQ(row.value.adultOn, e.adultOn);
      EXPECT_EQ(row.value.idDigest, "") << "no digest can be made without the number";
      EXPECT_EQ(row.value.status, e.status);
      EXPECT_EQ(row.value.pi, std::string("pi-") + e.player);
      EXPECT_EQ(row.value.realName, "张三");
    }
    ASSERT_EQ(log.size(), 1u);
    const auto line = nlohmann::json::parse(log[0]);
    EXPECT_EQ(line["event"], "real_names_moved");
    EXPECT_EQ(line["moved"], 5);
    EXPECT_EQ(line["dropped"], 2);

    // A moved result holds a number nobody can tell again: no verification replaces it.
    StoredRealName other;
    other.playerId = "adult";
    other.realName = "李四";
    other.idMasked = "**************0000";
    other.idDigest = std::string(32, 'a');
    other.status = kIdStatusVerified;
    other.pi = "pi-new";
    const StoreResult<StoredRealName> put = store->PutRealName(other);
    ASSERT_TRUE(put.Ok());
    EXPECT_EQ(put.value.idDigest, "");
    EXPECT_EQ(store->FindRealName("adult").value.pi, "pi-adult");
  }

  // Neither the digests nor the birth dates are left in the file's free pages.
  const auto nothingLeft = [&] {
    if (Schema()) {
      EXPECT_FALSE(PostgresSchema::Exec(Schema()->Address(), "SELECT 1 FROM real_names")) << "the old table is gone";
      return;
    }
    std::ifstream in(fs::path(DataDir()) / "server.db", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    for (const OldRow& r : rows) {
      SCOPED_TRACE(r.player);
      EXPECT_EQ(bytes.str().find(engine::Md5Hex(r.number)), std::string::npos);
      EXPECT_EQ(bytes.str().find(r.birth), std::string::npos);
    }
  };
  nothingLeft();

  // A second start moves nothing and says nothing.
  log.clear();
  {
    auto store = Open(log);
    EXPECT_TRUE(log.empty()) << log.front();
    EXPECT_EQ(store->FindRealName("minor").value.adultOn, std::to_string(year + 8) + "-08-09");
  }
  nothingLeft();
}

INSTANTIATE_TEST_SUITE_P(Backends, RealNameMigration, kBackends, BackendName);

// A database made before real-name results were kept: its players stay, the results join them.
TEST(RealNameSchema, ADatabaseOfTheLastSchemaGainsTheResults) {
  const test_support::TempDir dir("realname-schema");
  engine::Settings::Reset();
  ServerOptions options = ServerOptions::FromSettings();
  std::ifstream in(options.schemaDir + "/sqlite.sql");
  std::stringstream all;
  all << in.rdbuf();
  const size_t v3 = all.str().find("-- Version 3");
  ASSERT_NE(v3, std::string::npos);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "server.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, (all.str().substr(0, v3) + "INSERT INTO players (player_id) VALUES ('old');").c_str(),
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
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
  store.reset();
}

}  // namespace
