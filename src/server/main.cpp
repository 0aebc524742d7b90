// dumpling-server: the game's own reference server, on its own.
//   dumpling-server [--listen HOST:PORT] [--data-dir DIR] [--db URL] [--tables DIR] [--faults FILE] [--dev]
//   dumpling-server ledger --player ID [--data-dir DIR] [--db URL]   prints the player's payouts
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/data_dir.h"
#include "engine/random.h"
#include "engine/resources.h"
#include "core/util/money.h"
#include "engine/settings.h"
#include "server/game_server.h"
#include "server/player_store.h"
#include "server/start_checks.h"

namespace {

// The data directory when none is named: the service's state directory under systemd
// (StateDirectory= sets STATE_DIRECTORY), else the user's state folder; never the folder the
// server happens to be started in. Empty when there is neither.
std::string DefaultDataDir() {
  if (const char* state = std::getenv("STATE_DIRECTORY"); state && *state) {
    const std::string first(state);
    return first.substr(0, first.find(':'));  // several directories come colon-separated
  }
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg) return std::string(xdg) + "/dumpling-server";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/state/dumpling-server";
  return "";  // no home at all: the operator names one
}

// Before any setting is read: the shipped settings and tables must be there.
bool AssetsFound() {
  if (auto problem = engine::Resources::RootProblem()) {
    std::fprintf(stderr, "dumpling-server: %s\n", problem->c_str());
    return false;
  }
  return true;
}

volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_reload = 0;
void OnSignal(int) { g_stop = 1; }
void OnHangUp(int) { g_reload = 1; }

int Usage(const std::string& why) {
  std::fprintf(stderr, "dumpling-server: %s\n", why.c_str());
  std::fprintf(stderr,
               "usage: dumpling-server [--listen HOST:PORT] [--data-dir DIR] [--db URL] [--tables DIR] "
               "[--faults FILE] [--dev]\n"
               "       dumpling-server ledger --player ID [--data-dir DIR] [--db URL]\n"
               "The data directory's settings.json may hold only settings of the shipped one, each of its kind;\n"
               "anything else stops the start. On an address other than loopback the server does not start with\n"
               "the shipped secrets (text_key, server.app_secret, idauth.app_secret, server.idauth_hmac_key)\n"
               "unless --dev says this is a development run.\n");
  return 2;
}

// The server runs only on settings that say what its operator meant: one line per problem.
bool LoadSettings(const std::string& dataDir) {
  const std::vector<engine::SettingsProblem> problems = engine::Settings::Load(dataDir);
  for (const engine::SettingsProblem& p : problems)
    std::fprintf(stderr, "dumpling-server: %s; the server does not start\n", p.text.c_str());
  return problems.empty();
}

// A listener others can reach with the secrets every copy of the game carries would let anyone
// sign for any player: refused, unless this is a development run (then said on every start).
bool SecretsFitTheListener(const std::string& host, bool dev) {
  if (IsLoopbackHost(host)) return true;
  const std::vector<std::string> shipped = ShippedSecrets();
  for (const std::string& line : shipped) {
    if (dev)
      std::fprintf(stderr, "dumpling-server: development run: %s, on %s, which is not loopback\n", line.c_str(),
                   host.c_str());
    else
      std::fprintf(stderr,
                   "dumpling-server: %s, and %s is not loopback: set your own in the data directory's settings.json "
                   "(or pass --dev for a development run); the server does not start\n",
                   line.c_str(), host.empty() ? "every address" : host.c_str());
  }
  return dev || shipped.empty();
}

// The payout ledger of one player, oldest first: the proof of what the server paid.
int PrintLedger(int argc, char** argv) {
  std::string player, dataDir = DefaultDataDir(), db;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage("missing value for " + arg);
    const std::string value = argv[++i];
    if (arg == "--player") player = value;
    else if (arg == "--data-dir") dataDir = value;
    else if (arg == "--db") db = value;
    else return Usage("unknown option " + arg);
  }
  if (player.empty()) return Usage("ledger wants --player ID");
  if (dataDir.empty()) return Usage("no state folder ($HOME is unset): name one with --data-dir");
  if (!AssetsFound()) return 1;
  std::string error;
  if (!engine::DataDirectory::Prepare(dataDir, error)) return Usage("data directory: " + error);
  if (!LoadSettings(dataDir)) return 1;
  ServerOptions options = ServerOptions::FromSettings();
  options.dbPoolSize = 1;
  auto store = OpenPlayerStore(db.empty() ? options.db : db, dataDir, options.schemaDir, options.StoreSettings(), error);
  if (!store) {
    std::fprintf(stderr, "dumpling-server: %s\n", error.c_str());
    return 1;
  }
  const auto ledger = store->Ledger(player);
  if (!ledger.Ok()) {
    std::fprintf(stderr, "dumpling-server: the ledger cannot be read\n");
    return 1;
  }
  int64_t total = 0;
  std::printf("withdrawId\tamount\tadCoin\ttime\toutcome\n");
  for (const LedgerEntry& e : ledger.value) {
    std::printf("%s\t%s\t%d\t%s\t%s\n", e.withdrawId.c_str(), MoneyUnits::YuanText(e.amount).c_str(), e.adCoinCost,
                e.at.c_str(), e.outcome.c_str());
    if (e.outcome == kLedgerPaid) total += e.amount;
  }
  std::printf("%zu payouts, %s yuan\n", ledger.value.size(), MoneyUnits::YuanText(total).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "ledger") return PrintLedger(argc, argv);
  std::string listen, dataDir = DefaultDataDir(), db, tables, faults;
  bool dev = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Usage("the game's reference server");
      return 0;
    }
    if (arg == "--dev") {
      dev = true;
      continue;
    }
    if (i + 1 >= argc) return Usage("missing value for " + arg);
    const std::string value = argv[++i];
    if (arg == "--listen") listen = value;
    else if (arg == "--data-dir") dataDir = value;
    else if (arg == "--db") db = value;
    else if (arg == "--tables") tables = value;
    else if (arg == "--faults") faults = value;
    else return Usage("unknown option " + arg);
  }
  if (dataDir.empty()) return Usage("no state folder ($HOME is unset): name one with --data-dir");
  if (!AssetsFound()) return 1;
  std::string error;
  if (!engine::DataDirectory::Prepare(dataDir, error)) return Usage("data directory: " + error);
  if (!LoadSettings(dataDir)) return 1;
  engine::Random::SeedFromSystem();

  ServerOptions options = ServerOptions::FromSettings();
  if (listen.empty()) listen = engine::Settings::Get("server.listen");
  if (!options.SetListen(listen)) return Usage("--listen (or the setting server.listen) wants HOST:PORT");
  if (!SecretsFitTheListener(options.host, dev)) return 1;
  options.dataDir = dataDir;
  if (!db.empty()) options.db = db;  // otherwise the setting server.db
  if (!tables.empty()) options.tablesDir = tables;
  options.faultsFile = faults;

  GameServer server(std::move(options));
  std::signal(SIGHUP, OnHangUp);  // before the start: `systemctl reload` must never end the server
  if (!server.Start(error)) {
    std::fprintf(stderr, "dumpling-server: %s\n", error.c_str());
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  while (!g_stop) {
    if (g_reload) {
      g_reload = 0;
      server.Reload();  // the tables and the settings that may change while running; one log line
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  server.Stop();
  return 0;
}
