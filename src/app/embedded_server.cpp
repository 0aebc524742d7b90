#include "app/embedded_server.h"

#include <openssl/rand.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <utility>

#include "engine/log.h"
#include "engine/random.h"
#include "engine/resources.h"
#include "engine/settings.h"
#include "server/game_server.h"

namespace {

constexpr const char* kServerUrl = "server.url";

// Tokens and keys from the cryptographic source: never the game's seeded generator, which belongs
// to the game thread and to its replays.
std::string SecretGuid() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return engine::Random::NewGuid();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15u];
  }
  return out;
}

// One line per request into a file of its own, from the server's threads.
class ServerLog {
 public:
  explicit ServerLog(const std::string& path) : _out(path, std::ios::app) {}
  void Write(const std::string& line) {
    std::lock_guard lock(_mutex);
    if (!_out) return;
    _out << line << '\n';
    _out.flush();
  }

 private:
  std::mutex _mutex;
  std::ofstream _out;
};

}  // namespace

std::unique_ptr<EmbeddedServer> EmbeddedServer::StartFor(const std::string& gameDataDir,
                                                         engine::StoreDurability durability) {
  std::unique_ptr<EmbeddedServer> self = BeginFor(gameDataDir, durability);
  if (self && !self->Finish()) self.reset();
  return self;
}

std::unique_ptr<EmbeddedServer> EmbeddedServer::BeginFor(const std::string& gameDataDir,
                                                         engine::StoreDurability durability) {
  if (!engine::Settings::Get(kServerUrl).empty()) {
    engine::Log::Info("game server: the one the setting server.url names; none embedded");
    return nullptr;
  }
  namespace fs = std::filesystem;
  const std::string dir = (fs::path(gameDataDir) / kFolderName).string();
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    engine::Log::Error("game server: its folder in the data directory cannot be made; none embedded");
    return nullptr;
  }

  std::unique_ptr<EmbeddedServer> self(new EmbeddedServer());
  self->SetNow(engine::Clock::Now());
  ServerOptions options = ServerOptions::FromSettings();
  options.host = "127.0.0.1";
  options.port = 0;
  options.dataDir = dir;
  options.dataDirThrowaway = durability == engine::StoreDurability::Throwaway;
  const std::string tables = engine::Settings::Get("server.tables");
  options.tablesDir = tables.empty() ? (fs::path(engine::Resources::Root()) / "Config").string() : tables;
  // The schema ships with the game's assets: a game started with --assets elsewhere (a copy, an
  // installed tree) must not reach back into the folder it was built from.
  options.schemaDir = (fs::path(engine::Resources::Root()) / "server").string();
  options.faultsFile = engine::Settings::Get("server.faults");
  // One player talks to it over one kept-alive connection at a time: a few request threads, not
  // the hundreds a shared server keeps for its players.
  options.threads = 4;
  EmbeddedServer* raw = self.get();
  options.now = [raw] { return engine::DateTime::FromTicks(raw->_now.load()); };
  auto log = std::make_shared<ServerLog>((fs::path(dir) / "server.log").string());
  options.logSink = [log](const std::string& line) { log->Write(line); };
  options.newGuid = &SecretGuid;

  self->_server = std::make_unique<GameServer>(std::move(options));
  // The start logs nothing of the game's and sets no setting: those wait for Finish, on this thread.
  try {
    self->_starting = std::thread([raw] { raw->_startedOk = raw->_server->Start(raw->_startError); });
  } catch (const std::system_error&) {
    raw->_startedOk = raw->_server->Start(raw->_startError);
  }
  return self;
}

bool EmbeddedServer::Finish() {
  if (_starting.joinable()) _starting.join();
  if (std::exchange(_finished, true)) return _startedOk;
  if (!_startedOk) {
    // The reason names folders and settings, never a key.
    engine::Log::Error("game server: the embedded one does not start: " + _startError);
    _server.reset();
    return false;
  }
  _savedUrl = engine::Settings::Get(kServerUrl);
  engine::Settings::Set(kServerUrl, BaseUrl());
  engine::Log::Info("game server: embedded on 127.0.0.1:" + std::to_string(Port()));
  return true;
}

EmbeddedServer::~EmbeddedServer() {
  if (_starting.joinable()) _starting.join();
  if (!_server) return;
  // Stop waits for the requests being answered, so whatever the server committed stays committed.
  _server->Stop();
  _server.reset();
  // Only a finished start pointed server.url at the server.
  if (_finished) engine::Settings::Set(kServerUrl, _savedUrl);
}

int EmbeddedServer::Port() const { return _server ? _server->Port() : 0; }

std::string EmbeddedServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(Port()) + "/"; }
