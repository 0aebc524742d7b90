// What dumpling-server checks before it serves: which listeners only this machine reaches, and
// which secrets are still the ones every copy of the game carries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/settings.h"
#include "server/start_checks.h"

namespace {

TEST(StartChecks, OnlyAddressesOfThisMachineAloneCountAsLoopback) {
  const struct {
    const char* host;
    bool loopback;
  } cases[] = {
      {"127.0.0.1", true},
      {"127.255.255.254", true},
      {"localhost", true},
      {"LocalHost", true},
      {"::1", true},
      {"[::1]", true},
      {"0:0:0:0:0:0:0:1", true},
      {"::ffff:127.0.0.1", true},
      {"", false},  // every address
      {"0.0.0.0", false},
      {"::", false},
      {"[::]", false},
      {"128.0.0.1", false},
      {"126.255.255.255", false},
      {"192.168.1.10", false},
      {"::ffff:10.0.0.1", false},
      {"localhost.example.com", false},
      {"127.0.0.1.example.com", false},
      {" 127.0.0.1", false},
      {"127.1", false},  // a resolver's shorthand: not taken on trust
      {"[::1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(IsLoopbackHost(c.host), c.loopback);
  }
}

// Settings are shared by the whole process: resetting on both sides keeps one test's values out of
// the next.
class ShippedSecretsTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Settings::Reset(); }
  void TearDown() override { engine::Settings::Reset(); }
};

TEST_F(ShippedSecretsTest, EachSecretStillShippedOrEmptyIsNamedNeverShown) {
  std::vector<std::string> secrets = {"text_key", "server.app_secret", "idauth.app_secret"};
  // Expected only when a shipped value exists, which also keeps the dereference below valid. Its
  // place at the end matters, as the answers are compared by position.
  if (engine::Settings::Shipped("server.idauth_hmac_key")) secrets.push_back("server.idauth_hmac_key");

  const std::vector<std::string> all = ShippedSecrets();
  // Stops the test here on a mismatch, since the loop indexes both lists alike.
  ASSERT_EQ(all.size(), secrets.size());
  for (size_t i = 0; i < secrets.size(); ++i) {
    SCOPED_TRACE(secrets[i]);
    const std::string value = *engine::Settings::Shipped(secrets[i]);
    EXPECT_EQ(all[i], "the setting " + secrets[i] + (value.empty() ? " is empty" : " is the shipped one"));
    // An empty string is found at position 0 of any text, so the check would fail for an empty
    // secret.
    if (!value.empty()) {
      EXPECT_EQ(all[i].find(value), std::string::npos);
    }
  }

  for (const std::string& own : secrets) {
    SCOPED_TRACE(own);
    engine::Settings::Reset();
    // Every other secret gets a value of its own, so exactly one line is left: for text_key, "the
    // setting text_key is empty".
    for (const std::string& key : secrets) engine::Settings::Set(key, key == own ? "" : "an own " + key);
    EXPECT_EQ(ShippedSecrets(), std::vector<std::string>{"the setting " + own + " is empty"});
    engine::Settings::Set(own, "an own " + own);
    EXPECT_TRUE(ShippedSecrets().empty());
  }
}

}  // namespace
