// IdAuthentic on the fake HTTP client: the bodies it writes and signs, the stored result, the
// secret from the version record, idState, and the form rules both sides share.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "core/storage/cryption.h"
#include "engine/crypto.h"
#include "engine/settings.h"
#include "online/realname/id_authentic.h"
#include "online/realname/id_messages.h"
#include "support/game_fixture.h"
#include "support/id_numbers.h"

namespace {

// The fixture gives IdAuthentic a fake HTTP client that records requests and answers only when a
// test calls Answer. A test sends, answers the request by its index (counted in sending order from
// 0), then ticks the engine before reading what the handlers heard. The later IdRules tests need
// none of this and call the form rules directly.
class RealNameClient : public GameFixture {
 protected:
  // The fake goes to the engine by move, so its raw pointer is taken first. Url is set after
  // AddComponent because the component fills it from the settings. The 31 and 7 come back in the
  // bodies as app_id and sub_app_id.
  void SetUp() override {
    GameFixture::SetUp();
    host.ints["getAppID"] = 31;
    host.ints["getSubAppID"] = 7;
    NewPlayer();
    auto fake = std::make_unique<engine::FakeHttpClient>();
    http = fake.get();
    engine_->SetHttp(std::move(fake));
    id = services->AddComponent<IdAuthentic>();
    id->Url = "http://127.0.0.1:1/id/";
  }

  // at() throws when fewer requests were started, so a test that expected a request fails there
  // instead of reading past the end.
  const engine::HttpRequest& Sent(size_t i) const { return http->Started().at(i)->request(); }

  // The body's fields before "&sign=", and the signature after it.
  static std::pair<std::string, std::string> Split(const std::string& body) {
    // The signature is the last field, hence the search from the end. "a=1&sign=ab" gives "a=1"
    // and "ab", the 6 being the length of "&sign="; a body with no signature comes back whole with
    // an empty second part.
    const size_t at = body.rfind("&sign=");
    if (at == std::string::npos) return {body, ""};
    return {body.substr(0, at), body.substr(at + 6)};
  }

  // Not owned: the engine holds the client, so this pointer must not be deleted here.
  engine::FakeHttpClient* http = nullptr;
  IdAuthentic* id = nullptr;
};

TEST_F(RealNameClient, TheSettingsGiveTheAddressTimeOutAndSecret) {
  // The settings must be in place before the component is added, since Url and Timeout are already
  // filled from them when AddComponent returns.
  engine::Settings::Set("idauth.url", "http://127.0.0.1:2/realname/");
  engine::Settings::Set("idauth.timeoutSeconds", "4");
  engine::Settings::Set("idauth.app_secret", "00112233445566778899aabbccddeeff");
  auto* fresh = engine_->CreateNode("Other")->AddComponent<IdAuthentic>();
  EXPECT_EQ(fresh->Url, "http://127.0.0.1:2/realname/");
  EXPECT_EQ(fresh->Timeout, 4);
  EXPECT_EQ(fresh->CurrentSecret(), "00112233445566778899aabbccddeeff");
  // Reset drops the three overrides, so the checks below read the shipped values. The fallback
  // given to GetInt is 0, so a 3 can only come from the settings.
  engine::Settings::Reset();
  EXPECT_EQ(engine::Settings::GetInt("idauth.timeoutSeconds", 0), 3) << "the shipped time-out";
  const std::string shipped = engine::Settings::Get("idauth.app_secret");
  EXPECT_EQ(shipped.size(), 32u);
  EXPECT_EQ(shipped, engine::Settings::Get("server.app_secret")) << "the client and our service agree out of the box";
}

TEST_F(RealNameClient, TheQueryIsItsFourFieldsInOrderSignedOverThemAndTheSecret) {
  // The body carries the time in seconds, so the clock is pinned to make it exact: 20577 * 86400 +
  // 36000 = 1777888800.
  SetNow("2026-05-04 10:00:00");
  id->sendQuery({}, {});
  ASSERT_EQ(http->Started().size(), 1u);
  const engine::HttpRequest& r = Sent(0);
  EXPECT_EQ(r.method, engine::HttpMethod::Post);
  EXPECT_EQ(r.url, "http://127.0.0.1:1/id/api/open/queryRealName");
  EXPECT_EQ(r.headers.at(0), (std::pair<std::string, std::string>{"Content-Type", "application/x-www-form-urlencoded"}));
  EXPECT_EQ(r.timeoutSeconds, 3.0);
  const auto [fields, sign] = Split(r.body);
  // 2026-05-04 10:00:00 counted from 1970-01-01 00:00 of the same clock: 20577 days and 10 hours.
  EXPECT_EQ(fields, "app_id=31&player_id=" + Player().GUID + "&sub_app_id=7&time=" +
                        std::to_string(20577LL * 86400 + 10 * 3600));
  // The signature covers the fields exactly as sent, in their order, then a colon and the secret.
  // The secret itself is never a field of the body, so changing a field or its place changes the
  // signature.
  EXPECT_EQ(sign, engine::Md5Hex(fields + ":" + id->CurrentSecret()));
  EXPECT_EQ(sign.size(), 32u);
  EXPECT_EQ(sign.find_first_not_of("0123456789abcdef"), std::string::npos);
}

// The values go in as they are: a name is its own UTF-8 bytes, in the body and in the signed text
// alike, so a service that follows the contract takes the signature.
TEST_F(RealNameClient, TheVerificationIsSentAndSignedUnescaped) {
  const std::string number = IdNumberBornOn(1990, 3, 7);
  const std::string name = "阿依古丽·买买提";
  id->sendCheckID(name, number, {}, {});
  ASSERT_EQ(http->Started().size(), 1u);
  EXPECT_EQ(Sent(0).url, "http://127.0.0.1:1/id/api/open/realNameAuth");
  const auto [fields, sign] = Split(Sent(0).body);
  // The fields stand in alphabetical order by key, and unlike the query this body has no time.
  EXPECT_EQ(fields, "app_id=31&id_card=" + number + "&player_id=" + Player().GUID + "&real_name=" + name +
                        "&sub_app_id=7");
  // These six bytes are the first two characters of the name. Percent-escaping would have replaced
  // them with text such as "%E9", and the search would fail.
  EXPECT_NE(fields.find("\xE9\x98\xBF\xE4\xBE\x9D"), std::string::npos) << "the name's UTF-8 bytes";
  EXPECT_EQ(sign, engine::Md5Hex(fields + ":" + id->CurrentSecret()));
}

// A value the form rules do not cover (the record's player id, a stored pi) could reshape the
// unescaped body: holding "&", "=" or "%", the request does not go out at all.
TEST_F(RealNameClient, AValueFromOutsideTheFormThatWouldReshapeItIsRefused) {
  const std::string number = IdNumberBornOn(1990, 3, 7);
  const std::string guid = Player().GUID;
  const struct {
    const char* what;
    std::string playerId;
    std::string pi;
  } cases[] = {
      {"a player id that adds a field", guid + "&sub_app_id=9", "pi-1"},
      {"a player id with =", "p=1", "pi-1"},
      {"a player id with an escape", "p%2D1", "pi-1"},
      {"a pi that adds a field", guid, "pi&player_id=someone"},
      {"a pi with =", guid, "pi=1"},
  };
  // A bad player id stops all three requests, since each body holds it. A bad pi stops only the
  // login report, because the other two bodies carry no pi.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Player().GUID = c.playerId;
    IDInfo stored;
    stored.age = 30;
    stored.status = 1;
    stored.pi = c.pi;
    // Set directly, not through setIDInfo, so the bad pi is in memory as if it had been loaded,
    // and nothing is written to the store.
    id->idInfo = stored;
    const bool playerBad = c.playerId != guid;
    const size_t before = http->Started().size();
    int verifyCode = 0, queryCode = 0;
    id->sendCheckID("张三", number, {}, [&](int code) { verifyCode = code; });
    id->sendQuery({}, [&](int code) { queryCode = code; });
    EXPECT_EQ(id->sendLoginReport() == nullptr, true);
    Tick(0.2f);
    EXPECT_EQ(verifyCode, playerBad ? id_code::kFormRefused : 0);
    EXPECT_EQ(queryCode, playerBad ? id_code::kFormRefused : 0);
    // Requests pile up across the cases, so only those started since "before" count: the
    // verification and the query make 2 when just the pi is bad.
    EXPECT_EQ(http->Started().size() - before, playerBad ? 0u : 2u) << "the login report never goes out";
    EXPECT_TRUE(log.Contains(std::string(playerBad ? "player_id" : "pi") + " holds \"&\", \"=\" or \"%\"",
                             engine::LogLevel::Error));
    // The log names the field that was refused but must not repeat its value, so each captured
    // line is searched for it.
    for (const engine::LogLine& line : engine::Log::Captured()) {
      EXPECT_EQ(line.text.find(playerBad ? c.playerId : c.pi), std::string::npos) << line.text;
    }
    // The next case compares against and builds on the true id, so it is put back at the end of
    // each round.
    Player().GUID = guid;
  }
}

TEST_F(RealNameClient, TheLoginReportCarriesTheStoredPi) {
  // This call must start no request either: the report sent further down is read as Sent(0).
  EXPECT_EQ(id->sendLoginReport(), nullptr) << "nothing stored: nothing to report";
  IDInfo info;
  info.age = 30;
  info.status = 1;
  info.pi = "pi-42";
  id->setIDInfo(info);
  ASSERT_NE(id->sendLoginReport(), nullptr);
  EXPECT_EQ(Sent(0).url, "http://127.0.0.1:1/id/api/open/loginReport");
  const auto [fields, sign] = Split(Sent(0).body);
  // rfind with position 0 matches only at the start, so this is a prefix check. The time's value
  // is left open because this test does not pin the clock.
  EXPECT_EQ(fields.rfind("app_id=31&pi=pi-42&player_id=" + Player().GUID + "&sub_app_id=7&time=", 0), 0u) << fields;
}

TEST_F(RealNameClient, TheSecretFromTheVersionRecordIsDecipheredBeforeUse) {
  const std::string before = id->CurrentSecret();
  // setAppSecret takes enciphered text, so the test enciphers the new secret first; CurrentSecret
  // then gives the plain one that signs.
  id->setAppSecret(AES::Encrypt("ffeeddccbbaa99887766554433221100"));
  EXPECT_EQ(id->CurrentSecret(), "ffeeddccbbaa99887766554433221100");
  id->sendQuery({}, {});
  const auto [fields, sign] = Split(Sent(0).body);
  EXPECT_EQ(sign, engine::Md5Hex(fields + ":ffeeddccbbaa99887766554433221100"));

  for (const std::string& bad : {std::string("not enciphered"), std::string()}) {
    SCOPED_TRACE(bad);
    id->setAppSecret(bad);
    EXPECT_EQ(id->CurrentSecret(), "ffeeddccbbaa99887766554433221100") << "the secret in use stays";
  }
  // Without this, the checks above could pass on a new secret that happened to equal the one in
  // use at the start.
  EXPECT_NE(before, id->CurrentSecret());
}

TEST_F(RealNameClient, TheStoredResultIsEncipheredAndReadBack) {
  EXPECT_EQ(id->idState(), 0);
  // Loading from a store that holds no result leaves idInfo unset, so callers must check
  // has_value() before reading it.
  id->LoadIDInfo();
  EXPECT_FALSE(id->idInfo.has_value());
  IDInfo info;
  info.real_name = "张三";
  info.id_card = "**************1234";
  info.age = 18;
  info.status = 2;
  info.ids.md5_id_card = "abc";
  info.pi = "pi-1";
  id->setIDInfo(info);
  const std::string stored = store.GetString(IdAuthentic::kIdKey);
  // decrypt gives an optional; value_or turns a failed decipher into a plain mismatch here instead
  // of a read of a missing value.
  EXPECT_EQ(data->decrypt(stored).value_or(""), engine::ToJsonText(info));

  // A second component has nothing in memory, so what it loads can only have come from the store,
  // as after a restart.
  auto* again = engine_->CreateNode("Again")->AddComponent<IdAuthentic>();
  again->LoadIDInfo();
  ASSERT_TRUE(again->idInfo.has_value());
  EXPECT_EQ(engine::ToJsonText(*again->idInfo), engine::ToJsonText(info));
}

TEST_F(RealNameClient, IdStateFollowsTheStoredAgeAndStatus) {
  // Age decides first: below 18 the state is 1 whatever the status, so 17 with status 2 gives 1.
  // From 18 on, status 2 gives 2 and the other statuses tried give 3. An age of 0 counts as a
  // minor.
  const struct {
    int age;
    int status;
    int state;
  } cases[] = {{18, 2, 2}, {18, 1, 3}, {18, 0, 3}, {17, 1, 1}, {17, 2, 1}, {0, 0, 1}, {60, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.age) + "/" + std::to_string(c.status));
    IDInfo info;
    info.age = c.age;
    info.status = c.status;
    id->idInfo = info;
    EXPECT_EQ(id->idState(), c.state);
  }
}

TEST_F(RealNameClient, ATimedOutRequestIsAbortedAndItsErrorQueued) {
  id->Timeout = 2;
  int errors = 0, code = 0;
  auto sent = id->sendQuery([](const IDInfo&) { ADD_FAILURE() << "no answer came"; }, [&](int c) {
    ++errors;
    code = c;
  });
  // The two ticks stand on either side of the 2 second limit: 1.9 is still waiting, 1.9 + 0.2 =
  // 2.1 is past it.
  Tick(1.9f);
  EXPECT_EQ(errors, 0);
  Tick(0.2f);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(code, id_code::kTransport);
  EXPECT_TRUE(http->Started().at(0)->aborted()) << "the transfer goes with it";
  EXPECT_EQ(id->InFlight(), 0);
  // ConsumeError hands the queued error over once; the second call finds the queue empty.
  const auto queued = id->ConsumeError();
  ASSERT_TRUE(queued.has_value());
  EXPECT_EQ(queued->errorCode, id_code::kTransport);
  EXPECT_EQ(queued->errorMsg, Localize("net_error"));
  EXPECT_FALSE(id->ConsumeError().has_value());
  // A late answer is heard by nobody.
  http->Answer(0, 200, R"({"code":0,"data":{"age":30}})");
  Tick(0.2f);
  EXPECT_EQ(errors, 1);

  // A failure that was answered is not queued: only the time-out is.
  id->sendQuery({}, {});
  http->Answer(1, 500, "");
  Tick(0.2f);
  EXPECT_FALSE(id->ConsumeError().has_value());
}

TEST_F(RealNameClient, EmptyDataSendsNothing) {
  EXPECT_EQ(id->Send("http://127.0.0.1:1/x", "", {}, {}), nullptr);
  EXPECT_TRUE(http->Started().empty());
}

TEST_F(RealNameClient, AnAnswerIsSplitByItsCode) {
  const struct {
    const char* what;
    long status;
    std::string body;
    int success;
    int code;
  } cases[] = {
      {"success", 200, R"({"code":0,"data":{"age":20,"status":1,"pi":"x"},"msg":"ok"})", 1, 0},
      {"a refusal", 200, R"({"code":2003,"data":{},"msg":"no"})", 0, 2003},
      {"not JSON", 200, "<html>", 0, id_code::kTransport},
      {"empty", 200, "", 0, id_code::kTransport},
      {"a code of the wrong type", 200, R"({"code":"0"})", 0, id_code::kTransport},
      {"HTTP 502", 502, R"({"code":0})", 0, id_code::kTransport},
  };
  // Each case starts exactly one request, so the case's index is also the request's index for
  // Answer. Sending another request in the loop would break that pairing.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    int success = 0, errors = 0, code = -1, age = 0;
    id->sendQuery([&](const IDInfo& info) { ++success; age = info.age; },
                  [&](int e) { ++errors; code = e; });
    http->Answer(i, c.status, c.body);
    Tick(0.2f);
    // Exactly one handler may run per answer. The 502 case holds a body with code 0 and still
    // fails, so the HTTP status outranks the body, and a code sent as text is a transport error,
    // not a success.
    EXPECT_EQ(success + errors, 1);
    EXPECT_EQ(success, c.success);
    if (c.success) {
      EXPECT_EQ(age, 20);
    } else {
      EXPECT_EQ(code, c.code);
    }
  }
}

// --- the form rules ----------------------------------------------------------------------------------

TEST(IdRules, Names) {
  // A name is at least two Han characters, with the middle dot allowed only singly and between
  // characters; the similar bullet is refused. The last three entries are broken UTF-8: a cut-off
  // character, an overlong form and a surrogate.
  const struct {
    const char* name;
    bool ok;
  } cases[] = {{"张三", true}, {"欧阳娜娜", true}, {"阿依古丽·买买提", true}, {"𠀀𠀁", true},
               {"张", false}, {"", false}, {"Zhang", false}, {"张 三", false}, {"张三1", false},
               {"·张三", false}, {"张三·", false}, {"张··三", false}, {"张三&a=b", false}, {"张=三", false},
               {"张•三", false}, {"\xE5\xBC", false}, {"\xC0\xB7\xE5\xBC\xA0", false}, {"张\xED\xA0\x80", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(id_rules::IsRealName(c.name), c.ok);
  }
  // The limit of 20 counts characters, not bytes: twenty of these are 60 bytes and pass, one more
  // fails.
  std::string twenty, twentyOne;
  for (int i = 0; i < 20; ++i) twenty += "张";
  twentyOne = twenty + "三";
  EXPECT_TRUE(id_rules::IsRealName(twenty));
  EXPECT_FALSE(id_rules::IsRealName(twentyOne));
}

TEST(IdRules, NumbersAndTheirCheckCharacter) {
  EXPECT_TRUE(id_rules::IsIdNumberForm("11010519491231002X"));
  // The form is 17 digits and then a digit or a capital X; whether the last character is the right
  // one is not part of it. Here the weighted sum is 190, 190 mod 11 is 3, and that calls for 9,
  // yet the number ending in 4 passes.
  EXPECT_TRUE(id_rules::IsIdNumberForm("110105199003071234"));
  EXPECT_FALSE(id_rules::IsIdNumberForm("11010519491231002x"));
  EXPECT_FALSE(id_rules::IsIdNumberForm("1101051949123100X2"));
  EXPECT_FALSE(id_rules::IsIdNumberForm("11010519491231002"));
  EXPECT_FALSE(id_rules::IsIdNumberForm("11010519491231002X1"));
  EXPECT_FALSE(id_rules::IsIdNumberForm("11010519491231002&"));
  // Two published sample numbers and the test's own computation agree with the code.
  EXPECT_EQ(id_rules::IdCheckCharacter("11010519491231002"), 'X');
  // The weighted sum of these 17 digits is 195, and 195 mod 11 = 8, which stands for '4'.
  EXPECT_EQ(id_rules::IdCheckCharacter("44052418800101001"), '4');
  // Forty sequence numbers in a row are enough to bring up all eleven possible check characters, X
  // included.
  for (int seq = 100; seq < 140; ++seq) {
    const std::string n = IdNumberBornOn(1990, 3, 7, "110105", std::to_string(seq));
    EXPECT_EQ(id_rules::IdCheckCharacter(n.substr(0, 17)), n.back()) << n;
  }
  EXPECT_EQ(id_rules::MaskIdNumber("11010519491231002X"), "**************002X");
  // The mask keeps the last four characters, so a text shorter than that comes back unchanged.
  EXPECT_EQ(id_rules::MaskIdNumber("123"), "123");
}

TEST(IdRules, BirthDatesAndAges) {
  EXPECT_EQ(engine::FormatDate(*id_rules::IdBirthDate(IdNumberBornOn(2000, 2, 29))), "2000-02-29");
  EXPECT_FALSE(id_rules::IdBirthDate(IdNumberBornOn(1999, 2, 29)).has_value());
  EXPECT_FALSE(id_rules::IdBirthDate(IdNumberBornOn(1990, 13, 1)).has_value());
  EXPECT_FALSE(id_rules::IdBirthDate(IdNumberBornOn(1990, 4, 31)).has_value());
  // A real calendar date, refused for its year; the three above do not exist in the calendar.
  EXPECT_FALSE(id_rules::IdBirthDate(IdNumberBornOn(1899, 12, 31)).has_value());
  const auto day = [](const char* d) { return *engine::ParseDate(d); };
  // Age is the count of completed years. Someone born on 29 February turns a year older on 1 March
  // in a common year: 17 on 2026-02-28, 18 the day after.
  const struct {
    const char* birth;
    const char* today;
    int age;
  } cases[] = {{"2008-05-05", "2026-05-04", 17}, {"2008-05-05", "2026-05-05", 18}, {"2008-02-29", "2026-02-28", 17},
               {"2008-02-29", "2026-03-01", 18}, {"2008-02-29", "2028-02-29", 20}, {"2008-12-31", "2026-01-01", 17}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.birth) + " on " + c.today);
    EXPECT_EQ(id_rules::AgeOn(day(c.birth), day(c.today)), c.age);
  }
}

TEST(IdRules, AFormBodyIsItsValuesAsTheyAreOrNothing) {
  // An empty value is allowed, and no fields give an empty body, which differs from no body at
  // all. One value with "&", "=" or "%" refuses the whole body: "1&b=2" would otherwise read as a
  // second field b.
  const struct {
    std::vector<std::pair<std::string_view, std::string_view>> fields;
    std::optional<std::string> body;
  } cases[] = {
      {{{"a", "1"}, {"b", "张三"}, {"c", "x-y_z"}}, "a=1&b=张三&c=x-y_z"},
      {{{"a", ""}, {"b", "2"}}, "a=&b=2"},
      {{}, ""},
      {{{"a", "1&b=2"}}, std::nullopt},
      {{{"a", "1"}, {"b", "x=y"}}, std::nullopt},
      {{{"a", "%26"}}, std::nullopt},
      {{{"a", "1"}, {"b", "100%"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> body = id_rules::FormBody(c.fields);
    SCOPED_TRACE(body.value_or("(none)"));
    EXPECT_EQ(body, c.body);
  }
}

TEST(IdRules, AMaskedNameShowsItsFirstCharacterOnly) {
  // Stars count characters, so the eight-character name gets seven. A broken UTF-8 byte counts as
  // a character of its own: the last entry shows its first byte, then one star for the stray byte
  // and one for the whole character. A single character stays visible.
  const struct {
    const char* name;
    const char* masked;
  } cases[] = {{"张三", "张*"},         {"欧阳娜娜", "欧***"}, {"阿依古丽·买买提", "阿*******"},
               {"𠀀𠀁", "𠀀*"},       {"张", "张"},         {"", ""},
               {"\xE5\xBC张", "\xE5**"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(id_rules::MaskName(c.name), c.masked);
  }
}

TEST(IdRules, TheSignatureIsTheMd5OfTheBodyAColonAndTheSecret) {
  // Worked out with another MD5 implementation.
  EXPECT_EQ(id_rules::Sign("app_id=0&player_id=p1&sub_app_id=0&time=5", "secret"),
            "app_id=0&player_id=p1&sub_app_id=0&time=5&sign=a91856700c2db777d5ca6277ac847b60");
  // GetSendStr adds the colon and secret only to the hashed text, while GetMD5WithString hashes
  // what it is given, so the caller must join them.
  EXPECT_EQ(IdAuthentic::GetSendStr("a=1", "s"), "a=1&sign=" + IdAuthentic::GetMD5WithString("a=1:s"));
}

}  // namespace
