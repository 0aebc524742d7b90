// The built dumpling-server as someone starts it from the command line.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/version.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using test_support::Args;
using test_support::RunResult;
using test_support::Words;
using test_support::operator+;

// Bounded: a server that should have refused to start and did not is ended, and fails the test
// instead of holding it. `errors`: standard error in the output too (else it is read apart).
RunResult RunServer(const Args& args, bool errors = true) {
  test_support::RunOptions o;
  o.errorsIntoOutput = errors;
  o.timeout = std::chrono::seconds(20);
  return test_support::Run(DUMPLING_SERVER_BIN, args, o);
}

TEST(ServerCommand, BadArgumentsAreRefusedWithTheUsage) {
  const test_support::TempDir scratch("server-cmd");
  const fs::path dir = scratch / "data";
  for (const std::string& args : {std::string("--listen nowhere"), std::string("--bogus 1"), std::string("--db")}) {
    SCOPED_TRACE(args);
    const RunResult r = RunServer(Words(args) + Args{"--data-dir", dir.string()});
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find("usage:"), std::string::npos) << r.out;
  }
  const RunResult db = RunServer({"--listen", "127.0.0.1:0", "--db", "mysql://x", "--data-dir", dir.string()});
  EXPECT_EQ(db.code, 1) << db.out;
  EXPECT_EQ(db.out.find("mysql://x"), std::string::npos) << "a database address may hold a password";
}

// What each command's --help says, on standard output with nothing on standard error: every option
// it takes, named.
TEST(ServerCommand, EachCommandExplainsItsOptionsOnStandardOutput) {
  const struct {
    const char* args;
    std::vector<const char*> says;
  } cases[] = {
      {"--help",
       {"--listen", "--data-dir", "--db", "--tables", "--faults", "--dev", "--version", "ledger", "audit",
        "publish-tables", "players", "payouts", "backup", "Exit status"}},
      {"-h", {"--listen", "HOST:PORT"}},
      {"ledger --help", {"--player", "--data-dir", "--db", "oldest first"}},
      {"audit --help", {"on or off", "--data-dir"}},
      {"publish-tables --help", {"DIR", "parse as the game reads it", "--db"}},
      {"players --help", {"--find", "user centre", "openId"}},
      {"payouts --help", {"--since", "--until", "--csv", "feature"}},
      {"backup --help", {"FILE", "pg_dump", "--data-dir"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult out = RunServer(Words(c.args), false);
    EXPECT_EQ(out.code, 0);
    for (const char* word : c.says) EXPECT_NE(out.out.find(word), std::string::npos) << word << "\n" << out.out;
    EXPECT_EQ(RunServer(Words(c.args)).out, out.out) << "nothing on standard error";
  }
  const RunResult version = RunServer({"--version"}, false);
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, std::string("dumpling-server ") + engine::Version() + "\n");
}

// Every command reads what the server keeps; none makes it. A data directory or database that is
// not there is a typo, and a fresh empty database in its place would answer "0 payouts".
TEST(ServerCommand, ACommandRefusesADataDirectoryOrDatabaseThatIsNotThere) {
  const test_support::TempDir scratch("server-nodir");
  const fs::path dir = scratch / "data";
  fs::create_directories(dir / "empty");
  const std::string copy = (dir / "copy.db").string();
  const std::vector<Args> commands = {Words("ledger --player p1"), {"audit"}, Words("audit on"),
                                      {"publish-tables", DUMPLING_ASSETS_DIR "/Config"}, Words("players --find p1"),
                                      Words("payouts --since 2026-05-04"), {"backup", copy}};
  for (const Args& command : commands) {
    SCOPED_TRACE(::testing::PrintToString(command));
    const RunResult missing = RunServer(command + Args{"--data-dir", (dir / "typo").string()});
    EXPECT_EQ(missing.code, 1) << missing.out;
    EXPECT_NE(missing.out.find("the data directory " + (dir / "typo").string() + " is not there"), std::string::npos)
        << missing.out;
    EXPECT_FALSE(fs::exists(dir / "typo"));

    const RunResult empty = RunServer(command + Args{"--data-dir", (dir / "empty").string()});
    EXPECT_EQ(empty.code, 1) << empty.out;
    EXPECT_NE(empty.out.find("there is no database at " + (dir / "empty" / "server.db").string()), std::string::npos)
        << empty.out;
    const RunResult named = RunServer(command + Args{"--data-dir", (dir / "empty").string(), "--db",
                                                          "sqlite:" + (dir / "other.db").string()});
    EXPECT_EQ(named.code, 1) << named.out;
    EXPECT_NE(named.out.find("there is no database at " + (dir / "other.db").string()), std::string::npos)
        << named.out;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "empty"), fs::directory_iterator()), 0);
    EXPECT_FALSE(fs::exists(dir / "other.db"));
    EXPECT_FALSE(fs::exists(copy));
  }
}

// The server's own options mean nothing to a command: given one, the operator meant something else.
TEST(ServerCommand, ACommandTakesNoneOfTheServersOwnOptions) {
  for (const char* args : {"--listen 127.0.0.1:0 ledger --player p1", "--dev audit", "--tables /tmp players --find x",
                           "--faults f.json payouts --since 2026-05-04", "audit on off", "ledger --player",
                           "bogus-command"}) {
    SCOPED_TRACE(args);
    const RunResult r = RunServer(Words(args) + Args{"--data-dir", "/nonexistent-dumpling"});
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find("usage:"), std::string::npos) << r.out;
  }
}

// A database that cannot be had at start is one clear line and a failed exit, and the line never
// holds the address or its password (libpq's own messages may quote what they could not read).
TEST(ServerCommand, APostgresDatabaseThatCannotBeHadEndsTheStart) {
  const test_support::TempDir scratch("server-pg");
  const fs::path dir = scratch / "data";
  const std::string socketDir = (dir / "no-cluster-here").string();
  const struct {
    std::string address;
    const char* says;
  } cases[] = {
      {"postgresql://dumpling:hunter2-secret@/game?host=" + socketDir, "cannot connect to the PostgreSQL database"},
      {"postgresql://dumpling:hunter2%zzsecret@/game?host=" + socketDir, "does not parse"},
      {"postgresql://dumpling:hunter2-secret@/game?host=" + socketDir + "&sslmode=sometimes", "invalid sslmode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    const RunResult r = RunServer({"--listen", "127.0.0.1:0", "--db", c.address, "--data-dir", dir.string()});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("hunter2"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("postgresql://"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("listening"), std::string::npos) << r.out;
  }
}

// A settings file the server cannot take whole is no start: serving on the shipped values instead
// would run with another database, other caps or the public keys while the operator thinks
// otherwise. The ledger reads the same settings and refuses the same way.
TEST(ServerCommand, SettingsItCannotTrustStopTheStart) {
  const test_support::TempDir scratch("server-settings");
  const fs::path dir = scratch / "data";
  const struct {
    const char* name;
    const char* json;
    const char* says;
  } cases[] = {
      {"a file that does not parse", R"({"server.app_secret": "hunter2-secret", )", "does not parse (at byte"},
      {"text after the object", R"({"server.app_secret": "hunter2-secret"} x)", "does not parse (at byte"},
      {"not an object", R"(["hunter2-secret"])", "is not a JSON object"},
      {"an unknown key", R"({"server.app_secret": "hunter2-secret", "server.adcoin_cap": 5})",
       "\"server.adcoin_cap\" is not a setting"},
      {"a whole number in quotes", R"({"server.adcoin_daily_cap": "5", "text_key": "hunter2-secret16"})",
       "\"server.adcoin_daily_cap\" wants a whole number"},
      {"a fraction for a whole number", R"({"server.threads": 2.5})", "\"server.threads\" wants a whole number"},
      {"a number for a flag", R"({"host.checkAudit": 0})", "\"host.checkAudit\" wants true or false"},
      {"a flag for text", R"({"server.app_secret": true})", "\"server.app_secret\" wants text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "settings.json") << c.json;
    for (const char* command : {"--listen 127.0.0.1:0", "ledger --player p1"}) {
      SCOPED_TRACE(command);
      const RunResult r = RunServer(Words(command) + Args{"--data-dir", dir.string()});
      EXPECT_EQ(r.code, 1) << r.out;
      EXPECT_NE(r.out.find((dir / "settings.json").string()), std::string::npos) << r.out;
      EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("the server does not start"), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("hunter2"), std::string::npos) << "values are never shown";
      EXPECT_EQ(r.out.find("listening"), std::string::npos) << r.out;
    }
  }
}

// The shipped secrets are in every copy of the game: on an address others can reach they would let
// anyone sign and encipher for any player. 192.0.2.1 (a documentation address, on no machine) is
// not loopback and cannot be bound, so a server that passes the check ends at its listen instead,
// and nothing is ever exposed.
TEST(ServerCommand, AListenerOthersCanReachRefusesTheShippedSecretsUnlessThisIsADevelopmentRun) {
  const test_support::TempDir scratch("server-secrets");
  const fs::path dir = scratch / "data";
  const std::string own =
      R"("text_key": "0123456789abcdef", "server.app_secret": "own-app-secret-0123456789abcdef", )"
      R"("idauth.app_secret": "own-idauth-secret-0123456789abcd", "server.idauth_hmac_key": "own-hmac-key-0123456789abcdef")";
  const struct {
    const char* name;
    std::string args;
    std::string json;  // the data directory's settings.json, when not empty
    std::vector<std::string> says;
    std::vector<std::string> never;
  } cases[] = {
      {"the shipped secrets",
       "--listen 192.0.2.1:0",
       "",
       {"the setting text_key is the shipped one, and 192.0.2.1 is not loopback",
        "the setting server.app_secret is the shipped one", "the setting idauth.app_secret is the shipped one",
        "the setting server.idauth_hmac_key is the shipped one", "--dev"},
       {"cannot listen"}},
      {"one secret left shipped",
       "--listen 192.0.2.1:0",
       R"({"text_key": "0123456789abcdef", "idauth.app_secret": "own-idauth-secret-0123456789abcd"})",
       {"the setting server.app_secret is the shipped one"},
       {"text_key", "idauth.app_secret is", "cannot listen"}},
      {"an empty secret",
       "--listen 192.0.2.1:0",
       R"({"text_key": "0123456789abcdef", "server.app_secret": "", "idauth.app_secret": "own-idauth-secret-0123456789abcd"})",
       {"the setting server.app_secret is empty"},
       {"cannot listen"}},
      {"secrets of its own", "--listen 192.0.2.1:0", "{" + own + "}", {"cannot listen on 192.0.2.1:0"},
       {"shipped one", "is empty"}},
      {"a development run says so and goes on",
       "--listen 192.0.2.1:0 --dev",
       "",
       {"development run: the setting text_key is the shipped one, on 192.0.2.1, which is not loopback",
        "cannot listen on 192.0.2.1:0"},
       {"does not start"}},
  };
  std::vector<std::string> shippedValues;
  for (const char* v : {"6efacc4c9d67b851", "3247fda52a7746bca193ef9be2530225", "e84d2804320ecac75431795062dd02e44fed22b0b35524266d33a1d5fea46ce4"})
    shippedValues.push_back(v);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (!c.json.empty()) std::ofstream(dir / "settings.json") << c.json;
    const RunResult r = RunServer(Words(c.args) + Args{"--data-dir", dir.string()});
    EXPECT_EQ(r.code, 1) << r.out;
    for (const std::string& line : c.says) EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    for (const std::string& line : c.never) EXPECT_EQ(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    for (const std::string& value : shippedValues) EXPECT_EQ(r.out.find(value), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("own-"), std::string::npos) << r.out;
  }
}

TEST(ServerCommand, ItNamesItsPortAnswersAndStopsOnTerm) {
  const test_support::TempDir scratch("server-run");
  const fs::path dir = scratch / "data";
  test_support::Child::Options o;
  o.output = scratch / "stdout.log";
  test_support::Child server(DUMPLING_SERVER_BIN, {"--listen", "127.0.0.1:0", "--data-dir", dir.string()}, o);
  ASSERT_TRUE(server.Started());
  const std::string started = server.WaitFor("\n");
  const std::string first = started.substr(0, started.find('\n'));
  const auto line = nlohmann::json::parse(first, nullptr, false);
  ASSERT_TRUE(line.is_object() && line.contains("port")) << first;
  httplib::Client client("127.0.0.1", line["port"].get<int>());
  const auto r = client.Get("/json/");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  ASSERT_TRUE(server.Signal(SIGTERM));
  EXPECT_EQ(server.Wait(std::chrono::seconds(30)).code, 0);
  EXPECT_TRUE(fs::exists(dir / "server.db"));
}

// The reload an operator sends (`systemctl reload`, or kill -HUP): the server takes the new
// settings and goes on serving; it is not ended by it. One line says what changed, one the stop.
TEST(ServerCommand, AHangUpReloadsTheSettingsAndTheServerGoesOn) {
  const test_support::TempDir dir("server-hup");
  std::ofstream(dir / "settings.json") << R"({"server.table_version": 3})";
  test_support::Child::Options o;
  o.output = dir / "stdout.log";
  test_support::Child server(DUMPLING_SERVER_BIN, {"--listen", "127.0.0.1:0", "--data-dir", dir.string()}, o);
  ASSERT_TRUE(server.Started());
  const std::string started = server.WaitFor("\"listening\"");
  const auto first = nlohmann::json::parse(started.substr(0, started.find('\n')), nullptr, false);
  ASSERT_TRUE(first.is_object() && first.contains("port")) << started;
  httplib::Client client("127.0.0.1", first["port"].get<int>());
  const auto version = [&] {
    const auto r = client.Get("/version");
    return r && r->status == 200 ? nlohmann::json::parse(r->body, nullptr, false).value("Version", 0) : -1;
  };
  EXPECT_EQ(version(), 3);

  std::ofstream(dir / "settings.json") << R"({"server.table_version": 5})";
  ASSERT_TRUE(server.Signal(SIGHUP));
  const std::string reloaded = server.WaitFor("\"reloaded\"");
  EXPECT_NE(reloaded.find("\"changed\":[\"server.table_version\"]"), std::string::npos) << reloaded;
  EXPECT_EQ(version(), 5) << "served at once";
  EXPECT_TRUE(server.Running()) << "still running";

  ASSERT_TRUE(server.Signal(SIGTERM));
  const test_support::RunResult ended = server.Wait(std::chrono::seconds(30));
  EXPECT_TRUE(ended.code == 0) << ended.code << " " << ended.signal;
  const std::string all = server.Output();
  EXPECT_NE(all.find("\"event\":\"stopped\""), std::string::npos) << all;
}

}  // namespace
