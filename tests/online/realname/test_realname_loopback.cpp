// IdAuthentic against our own real-name service over loopback: every request, every failure
// code the client can hear, the time-out, the signature and the injection attempt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/storage/cryption.h"
#include "engine/crypto.h"
#include "online/realname/id_messages.h"
#include "realname_fixture.h"

namespace {

const std::string kName = "张三";
const std::string kMinorityName = "阿依古丽·买买提";

TEST_F(RealNameLoopback, AnAdultIsVerifiedAndTheServiceAnswersTheQueryFromItsStore) {
  const std::string number = IdNumberBornOn(1990, 3, 7);
  const IdCalls verified = Verify(kMinorityName, number);
  ASSERT_EQ(verified.success, 1) << "code " << verified.code;
  EXPECT_EQ(verified.info.real_name, kMinorityName);
  EXPECT_EQ(verified.info.age, 18) << "an adult: the service keeps no birth date to count more from";
  EXPECT_EQ(verified.info.status, kIdStatusVerified);
  EXPECT_EQ(verified.info.id_card, "**************" + number.substr(14));
  EXPECT_EQ(verified.info.ids.md5_id_card,
            engine::HmacSha256Hex(engine::Settings::Get("server.idauth_hmac_key"), number).substr(0, 32))
      << "the keyed digest, in the form of an MD5";
  EXPECT_FALSE(verified.info.pi.empty());

  const IdCalls queried = Query();
  ASSERT_EQ(queried.success, 1) << "code " << queried.code;
  EXPECT_EQ(queried.info.pi, verified.info.pi);
  EXPECT_EQ(queried.info.age, 18);
  EXPECT_EQ(queried.info.status, kIdStatusVerified);
  EXPECT_EQ(queried.info.real_name, "阿*******") << "a query shows the first character only";

  // The login report is acknowledged for the stored person.
  id->setIDInfo(verified.info);
  ASSERT_NE(id->sendLoginReport(), nullptr);
  EXPECT_TRUE(Frames([&] { return Served(RealNameService::kLogin) == 1; }));
  EXPECT_NE(LogLines().back().find("\"outcome\":\"ok\""), std::string::npos) << LogLines().back();

  // Neither the number, nor its first fourteen characters, nor the name ever reach a log line.
  for (const std::string& line : LogLines()) {
    EXPECT_EQ(line.find(number.substr(0, 14)), std::string::npos) << line;
    EXPECT_EQ(line.find(kMinorityName), std::string::npos) << line;
  }
  for (const engine::LogLine& line : engine::Log::Captured()) {
    EXPECT_EQ(line.text.find(number.substr(0, 14)), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(kMinorityName), std::string::npos) << line.text;
  }
}

TEST_F(RealNameLoopback, TheAgeComesFromTheBirthDateOnTheServersClock) {
  const std::string number = IdNumberBornOn(2008, 5, 5);  // 18 on 2026-05-05
  EXPECT_EQ(Verify(kName, number).info.age, 17);
  serverTicks = engine::ParseDateTime("2026-05-05 00:00:00")->Ticks();
  SetNow("2026-05-05 00:00:00");
  EXPECT_EQ(Query().info.age, 18);
}

TEST_F(RealNameLoopback, APendingCheckStaysPendingUntilTheServiceHasFinished) {
  SetFaults(R"({"switches": {"id_pending": true}})");
  const IdCalls verified = Verify(kName, IdNumberBornOn(1990, 3, 7));
  ASSERT_EQ(verified.success, 1);
  EXPECT_EQ(verified.info.status, kIdStatusPending);
  id->setIDInfo(verified.info);
  EXPECT_EQ(id->idState(), 2);
  EXPECT_EQ(Query().info.status, kIdStatusPending);

  SetFaults(R"({"switches": {"id_pending": false}})");
  const IdCalls done = Query();
  EXPECT_EQ(done.info.status, kIdStatusVerified);
  EXPECT_EQ(done.info.pi, verified.info.pi);
}

TEST_F(RealNameLoopback, TheMinorSwitchAnswersEveryoneAsAMinor) {
  SetFaults(R"({"switches": {"id_minor": true}})");
  EXPECT_EQ(Verify(kName, IdNumberBornOn(1990, 3, 7)).info.age, 16);
  EXPECT_EQ(Query().info.age, 16);
}

TEST_F(RealNameLoopback, APlayerWithNothingVerifiedIsAnsweredWithStatusZero) {
  const IdCalls queried = Query();
  ASSERT_EQ(queried.success, 1);
  EXPECT_EQ(queried.info.status, kIdStatusNone);
}

// Every failure the client can hear, each with the code its error handler receives.
TEST_F(RealNameLoopback, EachFailureReachesTheErrorHandlerWithItsCode) {
  const std::string adult = IdNumberBornOn(1990, 3, 7);
  struct Case {
    const char* what;
    const char* faults;
    std::function<IdCalls()> send;
    int code;
  };
  const std::vector<Case> cases = {
      {"wrong check character", "{}", [&] { return Verify(kName, WithWrongCheck(adult)); }, id_code::kBadIdNumber},
      {"no such birth date", "{}", [&] { return Verify(kName, IdNumberBornOn(1990, 2, 30)); }, id_code::kBadIdNumber},
      {"born tomorrow", "{}", [&] { return Verify(kName, IdNumberBornOn(2026, 5, 5)); }, id_code::kBadIdNumber},
      {"born before 1900", "{}", [&] { return Verify(kName, IdNumberBornOn(1899, 12, 31)); }, id_code::kBadIdNumber},
      {"refused with a code", R"({"endpoints": {"realNameAuth": {"fault": "refuse", "code": 2107}}})",
       [&] { return Verify(kName, adult); }, 2107},
      {"refused without one", R"({"endpoints": {"queryRealName": {"fault": "refuse"}}})", [&] { return Query(); },
       id_code::kRefused},
      {"HTTP 500", R"({"endpoints": {"realNameAuth": {"fault": "http_500"}}})", [&] { return Verify(kName, adult); },
       id_code::kTransport},
      {"empty body", R"({"endpoints": {"realNameAuth": {"fault": "empty_body"}}})",
       [&] { return Verify(kName, adult); }, id_code::kTransport},
      {"garbled body", R"({"endpoints": {"queryRealName": {"fault": "garbled"}}})", [&] { return Query(); },
       id_code::kTransport},
      {"dropped mid-answer", R"({"endpoints": {"realNameAuth": {"fault": "drop_after_commit"}}})",
       [&] { return Verify(kName, adult); }, id_code::kTransport},
      {"slow answer", R"({"endpoints": {"queryRealName": {"delay_ms": 1500}}})", [&] { return Query(); },
       id_code::kTransport},
      {"not the client's form", "{}", [&] { return Verify("Zhang San", adult); }, id_code::kFormRefused},
      {"another number than the one held", "{}",
       [&] {
         Verify(kName, adult);
         return Verify(kName, IdNumberBornOn(2012, 6, 1));
       },
       id_code::kNumberHeld},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFaults(c.faults);
    const IdCalls calls = c.send();
    EXPECT_EQ(calls.success, 0);
    EXPECT_EQ(calls.code, c.code);
  }
}

// Which of the two clocks ends it first (the frame count-down or the transfer's own time-out) is
// a matter of load; either way the player hears 1001 and nothing stays in flight. The queue of
// timed-out errors is shown on the fake client, where the order is certain.
TEST_F(RealNameLoopback, ASlowAnswerEndsInTheTransportFailure) {
  SetFaults(R"({"endpoints": {"realNameAuth": {"delay_ms": 3000}}})");
  const IdCalls calls = Verify(kName, IdNumberBornOn(1990, 3, 7));
  EXPECT_EQ(calls.code, id_code::kTransport);
  EXPECT_EQ(id->InFlight(), 0);
}

TEST_F(RealNameLoopback, ARequestSignedWithAnotherSecretIsRefused) {
  id->setAppSecret(AES::Encrypt("0123456789abcdef0123456789abcdef"));
  EXPECT_EQ(Verify(kName, IdNumberBornOn(1990, 3, 7)).code, id_code::kBadSign);
  EXPECT_EQ(Query().code, id_code::kBadSign);
  // The secret the version record carries is the server's own: signed with it, all is well.
  id->setAppSecret(AES::Encrypt(engine::Settings::Get("server.app_secret")));
  EXPECT_EQ(Verify(kName, IdNumberBornOn(1990, 3, 7)).success, 1);
}

// A name that carries "&" or "=" could add or replace fields of the signed body: the client
// never sends it, and nothing at all reaches the service.
TEST_F(RealNameLoopback, TheClientRefusesValuesThatBreakTheFormRules) {
  const std::string adult = IdNumberBornOn(1990, 3, 7);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"张三&player_id=someone-else", adult},
      {"张三&sub_app_id=9", adult},
      {"张=三", adult},
      {"张三%26", adult},
      {kName, adult.substr(0, 17) + "&"},
      {kName, adult.substr(0, 17) + "x"},
      {kName, adult + "0"},
      {kName, "1101051990030712"},
  };
  for (const auto& [name, number] : cases) {
    SCOPED_TRACE(name + " / " + number);
    EXPECT_EQ(Verify(name, number).code, id_code::kFormRefused);
  }
  EXPECT_EQ(ServedAll(), 0);
}

// The service's timestamp is local wall time counted from 1970 as if it were UTC. In a zone eight
// hours east it runs eight hours ahead of Unix time, and the service still takes it.
class RealNameInChina : public RealNameLoopback {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    _savedTz = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
    ::setenv("TZ", "CST-8", 1);
    ::tzset();
    RealNameLoopback::SetUp();
  }
  void TearDown() override {
    RealNameLoopback::TearDown();
    if (_savedTz) ::setenv("TZ", _savedTz->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> _savedTz;
};

TEST_F(RealNameInChina, TheLocalTimestampIsAcceptedWithinTheZoneOffsetAndFiveMinutes) {
  const int64_t unix = Now().ToUnixMilliseconds() / 1000;
  ASSERT_EQ(IdAuthentic::TimeField() - unix, 8 * 3600) << "the client sends local wall time";
  EXPECT_EQ(Query().success, 1);
  // Accepted from Unix time itself (a client clock eight hours behind, or a peer that sends true
  // Unix time) to Unix time plus the offset, with five minutes either side; nothing beyond.
  for (const auto& [moment, ok] : std::vector<std::pair<const char*, bool>>{{"2026-05-04 10:04:00", true},
                                                                            {"2026-05-04 09:30:00", true},
                                                                            {"2026-05-04 02:00:00", true},
                                                                            {"2026-05-04 01:56:00", true},
                                                                            {"2026-05-04 10:06:00", false},
                                                                            {"2026-05-04 01:54:00", false},
                                                                            {"2026-05-05 10:00:00", false}}) {
    SCOPED_TRACE(moment);
    SetNow(moment);
    const IdCalls calls = Query();
    EXPECT_EQ(calls.success, ok ? 1 : 0);
    if (!ok) {
      EXPECT_EQ(calls.code, id_code::kStaleTime);
    }
  }
}

}  // namespace
