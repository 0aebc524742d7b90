#pragma once
// The reference server started in-process on 127.0.0.1, a free port, and a throw-away data folder;
// requests go over real HTTP with cpp-httplib's client, written the way the game's client writes
// them (the request id appended to the address, the token header, the shared text cipher).
//
// The store is SQLite, or for a fixture over `Backend` each backend in turn: PostgreSQL in a
// schema of the test's own on the cluster DUMPLING_TEST_POSTGRES names (scripts/with-postgres
// starts one), skipped with a note when that is not set.
#include <gtest/gtest.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/storage/cryption.h"
#include "engine/settings.h"
#include "online/network/net_messages.h"
#include "server/game_server.h"
#include "server/player_store.h"
#include "support/require.h"
#include "support/temp_dir.h"

namespace server_test {

namespace fs = std::filesystem;

inline std::string Encipher(const std::string& key, const std::string& text) {
  return Cryption(key).ConductEncryption(text);
}
inline std::optional<std::string> Decipher(const std::string& key, const std::string& text) {
  return Cryption(key).ConductDecrypt(text);
}

enum class Backend { Sqlite, Postgres };

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Sqlite ? "sqlite" : "postgresql";
}
inline void PrintTo(Backend b, std::ostream* os) { *os << (b == Backend::Sqlite ? "sqlite" : "postgresql"); }
inline const auto kBackends = ::testing::Values(Backend::Sqlite, Backend::Postgres);

// The test cluster's address; empty when there is none.
inline std::string PostgresAddress() {
  const char* address = std::getenv("DUMPLING_TEST_POSTGRES");
  return address ? address : "";
}
inline constexpr const char* kNoPostgres =
    "DUMPLING_TEST_POSTGRES is not set: no PostgreSQL cluster to test against (scripts/with-postgres starts one)";

// A schema of one test's own on the test cluster, dropped again at the end. Its address names the
// schema as the search path (and as the connections' application name, so that a test can find
// its own server's connections), so the server's tables land in it.
class PostgresSchema {
 public:
  PostgresSchema() {
    static std::atomic<int> counter{0};
    _name = "t" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    const std::string base = PostgresAddress();
    _address = base + (base.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + _name +
               "&application_name=" + _name;
    Require(Exec(base, "DROP SCHEMA IF EXISTS " + _name + " CASCADE; CREATE SCHEMA " + _name),
            "the test schema is created");
  }
  ~PostgresSchema() { Exec(PostgresAddress(), "DROP SCHEMA IF EXISTS " + _name + " CASCADE"); }
  PostgresSchema(const PostgresSchema&) = delete;
  PostgresSchema& operator=(const PostgresSchema&) = delete;

  const std::string& Name() const { return _name; }
  const std::string& Address() const { return _address; }

  // Runs SQL of the test's own (no values from outside) on `address`; false when it fails.
  static bool Exec(const std::string& address, const std::string& sql) {
    PGconn* c = PQconnectdb(address.c_str());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
      PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
      PGresult* r = PQexec(c, sql.c_str());
      ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
      PQclear(r);
    }
    PQfinish(c);
    return ok;
  }

 private:
  std::string _name;
  std::string _address;
};

struct Reply {
  bool arrived = false;  // false: the connection failed or timed out
  int status = 0;
  std::string body;
};

class ServerFixture : public ::testing::Test {
 public:
  virtual Backend StoreBackend() const { return Backend::Sqlite; }

  void SetUp() override {
    engine::Settings::Reset();
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) c = c == '/' ? '_' : c;
    _folder = std::make_unique<test_support::TempDir>("server-" + name);
    _dir = _folder->Path();
    options = ServerOptions::FromSettings();
    options.dataDir = _dir.string();
    options.now = [this] { return engine::DateTime::FromTicks(clockTicks.load()); };
    options.logSink = [this](const std::string& line) {
      std::lock_guard lock(_logMutex);
      _log.push_back(line);
    };
    textKey = options.textKey;
    if (StoreBackend() == Backend::Postgres) {
      if (PostgresAddress().empty()) GTEST_SKIP() << kNoPostgres;
      _schema = std::make_unique<PostgresSchema>();
      options.db = _schema->Address();
      options.dbPoolSize = 2;
    }
  }

  void TearDown() override {
    server.reset();
    _schema.reset();
    _folder.reset();
  }

  // The test's PostgreSQL schema; null on SQLite.
  const PostgresSchema* Schema() const { return _schema.get(); }

  void StartServer() {
    server.reset();
    server = std::make_unique<GameServer>(options);
    std::string error;
    Require(server->Start(error), "the server starts: " + error);
  }

  std::string DataDir() const { return _dir.string(); }

  std::unique_ptr<httplib::Client> Client(double readSeconds = 5.0) const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", server->Port());
    c->set_read_timeout(std::chrono::milliseconds(static_cast<int>(readSeconds * 1000)));
    return c;
  }

  static Reply From(const httplib::Result& r) {
    if (!r) return {};
    return {true, r->status, r->body};
  }

  // A game-server request as the client sends it: `body` already written (enciphered or not);
  // an empty body goes to the address itself with the id in the "url" header.
  Reply Post(const std::string& id, const std::string& body, const std::string& token = {},
             double readSeconds = 5.0) const {
    httplib::Headers headers{{net_header::kToken, token}};
    if (body.empty()) headers.emplace(net_header::kUrl, id);
    return From(Client(readSeconds)->Post(body.empty() ? "/" : ("/" + id).c_str(), headers, body,
                                          net_header::kJsonContentType));
  }

  Reply Get(const std::string& path, double readSeconds = 5.0) const {
    return From(Client(readSeconds)->Get(path.c_str()));
  }

  // The envelope of an answer written under `key` (empty: plain).
  static std::optional<Response> Envelope(const Reply& reply, const std::string& key) {
    if (!reply.arrived || reply.status != 200) return std::nullopt;
    std::optional<std::string> plain = key.empty() ? std::optional(reply.body) : Decipher(key, reply.body);
    Response r;
    if (!plain || !engine::ParseRecord(*plain, r)) return std::nullopt;
    return r;
  }

  template <class T>
  static std::optional<T> Success(const Reply& reply, const std::string& key) {
    auto envelope = Envelope(reply, key);
    T record;
    if (!envelope || envelope->status != kResponseSuccess || !engine::ParseRecord(envelope->msg, record))
      return std::nullopt;
    return record;
  }

  ConnectResp Connect(const std::string& playerId) {
    const Reply r = Post(net_id::kConnect, Encipher(textKey, engine::ToJsonText(ConnectReq{playerId, "game-test"})));
    auto resp = Success<ConnectResp>(r, textKey);
    Require(resp.has_value(), "connect answers");
    return *resp;
  }

  Reply AddAdCount(const ConnectResp& c, int adType = 1) {
    AddAdCountReq req;
    req.adType = adType;
    return Post(net_id::kAddAdCount, Encipher(c.signKey, engine::ToJsonText(req)), c.token);
  }

  SyncAdCountResp Counts(const ConnectResp& c) {
    auto counts = Success<SyncAdCountResp>(Post(net_id::kSyncAdCount, "", c.token), c.signKey);
    Require(counts.has_value(), "syncadcount answers");
    return *counts;
  }

  void SetFaults(const std::string& json) {
    FaultPlan plan;
    std::string error;
    Require(ParseFaultPlan(json, plan, error), "fault plan: " + error);
    server->Faults().Replace(plan);
  }

  // The player as the database holds it, read beside the running server: a connect would open a
  // new session in place of the one under test.
  StoredPlayer StoredRow(const std::string& playerId) {
    std::string error;
    StoreOptions o;
    o.poolSize = 1;
    const auto store = OpenPlayerStore(options.db, DataDir(), options.schemaDir, o, error);
    Require(store != nullptr, "the store opens beside the server: " + error);
    return store->FindPlayer(playerId).value;
  }

  std::vector<std::string> LogLines() {
    std::lock_guard lock(_logMutex);
    return _log;
  }

  ServerOptions options;
  std::string textKey;
  std::unique_ptr<GameServer> server;
  std::atomic<int64_t> clockTicks{engine::DateTime::FromParts(2026, 5, 4, 10)->Ticks()};

 private:
  std::unique_ptr<test_support::TempDir> _folder;
  fs::path _dir;
  std::unique_ptr<PostgresSchema> _schema;
  std::mutex _logMutex;
  std::vector<std::string> _log;
};

// A fixture run once per backend: TEST_P(Suite, ...) with
// INSTANTIATE_TEST_SUITE_P(Backends, Suite, kBackends, BackendName).
class BackendFixture : public ServerFixture, public ::testing::WithParamInterface<Backend> {
 public:
  Backend StoreBackend() const override { return GetParam(); }
};

}  // namespace server_test
