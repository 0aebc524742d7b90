// dumpling-server: the game's own reference server, on its own, and the commands that look after it.
//   dumpling-server [--listen HOST:PORT] [--data-dir DIR] [--db URL] [--tables DIR] [--faults FILE] [--dev]
//   dumpling-server ledger --player ID              the player's payouts
//   dumpling-server audit [on|off]                  audit mode, as the version record tells the game
//   dumpling-server publish-tables DIR              a new table bundle, served from the next request on
//   dumpling-server players --find TEXT             players by id, GUID, user-centre id or openId
//   dumpling-server payouts --since DATE [--until DATE] [--csv]   payouts by day and feature
//   dumpling-server backup FILE                     a copy of the SQLite database, while it runs
// Every command takes --data-dir and --db. Exit codes: 0 done, 1 it could not be done, 2 a command
// line out of form.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/util/money.h"
#include "engine/clock.h"
#include "engine/data_dir.h"
#include "engine/json.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/resources.h"
#include "engine/settings.h"
#include "engine/version.h"
#include "server/console.h"
#include "server/game_server.h"
#include "server/player_store.h"
#include "server/start_checks.h"
#include "server/table_bundle.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFailed = 1;
constexpr int kUsage = 2;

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

constexpr const char* kSynopsis =
    "usage: dumpling-server [--listen HOST:PORT] [--data-dir DIR] [--db URL] [--tables DIR] [--faults FILE] [--dev]\n"
    "       dumpling-server ledger --player ID [--data-dir DIR] [--db URL]\n"
    "       dumpling-server audit [on|off] [--data-dir DIR] [--db URL]\n"
    "       dumpling-server publish-tables DIR [--data-dir DIR] [--db URL]\n"
    "       dumpling-server players --find TEXT [--data-dir DIR] [--db URL]\n"
    "       dumpling-server payouts --since DATE [--until DATE] [--csv] [--data-dir DIR] [--db URL]\n"
    "       dumpling-server backup FILE [--data-dir DIR] [--db URL]\n"
    "Run dumpling-server --help, or dumpling-server COMMAND --help, for what each option does.\n";

int Usage(const std::string& why) {
  std::fprintf(stderr, "dumpling-server: %s\n%s", why.c_str(), kSynopsis);
  return kUsage;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "dumpling-server: %s\n", why.c_str());
  return kFailed;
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

// What the command line said.
struct Args {
  std::string dataDir = DefaultDataDir();
  std::string db;
  // The server itself.
  std::string listen, tables, faults;
  bool dev = false;
  // The commands.
  std::string player;
  std::string auditState;
  std::string folder;
  std::string find;
  std::string since, until;
  bool csv = false;
  std::string backupFile;
};

// Where a command finds what the server keeps. A command never makes a database: a data directory,
// or an SQLite file, that is not there is a typo or the wrong machine, and an empty database made
// there would answer as if the server had never paid anyone.
struct Workplace {
  ServerOptions options;
  std::string db;          // the address in force: --db, else the setting server.db
  std::string sqliteFile;  // empty on PostgreSQL
};

int Prepare(const Args& args, Workplace& work) {
  if (args.dataDir.empty()) return Usage("no state folder ($HOME is unset): name one with --data-dir");
  if (!AssetsFound()) return kFailed;
  std::error_code ec;
  if (!fs::is_directory(args.dataDir, ec))
    return Fail("the data directory " + args.dataDir + " is not there: name the server's own with --data-dir");
  if (!LoadSettings(args.dataDir)) return kFailed;
  engine::ApplyJsonSettings();
  work.options = ServerOptions::FromSettings();
  work.db = args.db.empty() ? work.options.db : args.db;
  work.sqliteFile = SqliteFileOf(work.db, args.dataDir);
  if (!work.sqliteFile.empty() && !fs::exists(work.sqliteFile, ec))
    return Fail("there is no database at " + work.sqliteFile +
                ": the server has not run with this data directory (or name its database with --db)");
  return 0;
}

int OpenStore(const Args& args, std::unique_ptr<PlayerStore>& store, Workplace& work) {
  if (const int code = Prepare(args, work)) return code;
  work.options.dbPoolSize = 1;
  std::string error;
  store = OpenPlayerStore(work.db, args.dataDir, work.options.schemaDir, work.options.StoreSettings(), error);
  if (!store) return Fail(error);
  return 0;
}

std::string Now() { return engine::FormatDateTime(engine::Clock::Now()); }

// The payout ledger of one player, oldest first: the proof of what the server paid.
int PrintLedger(const Args& args) {
  std::unique_ptr<PlayerStore> store;
  Workplace work;
  if (const int code = OpenStore(args, store, work)) return code;
  const auto ledger = store->Ledger(args.player);
  if (!ledger.Ok()) return Fail("the ledger cannot be read");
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

int Audit(const Args& args) {
  std::unique_ptr<PlayerStore> store;
  Workplace work;
  if (const int code = OpenStore(args, store, work)) return code;
  if (args.auditState.empty()) {
    const auto state = store->ReadServerState();
    if (!state.Ok()) return Fail("the server's state cannot be read");
    std::printf("audit mode is %s\n", state.value.audit ? "on" : "off");
    return 0;
  }
  const auto state = store->SetAudit(args.auditState == "on", Now());
  if (!state.Ok()) return Fail("audit mode cannot be stored");
  std::printf("audit mode is %s: the version record says Audit %d from the next request on\n",
              state.value.audit ? "on" : "off", state.value.audit ? 1 : 0);
  return 0;
}

int PublishTables(const Args& args) {
  Workplace work;
  if (const int code = Prepare(args, work)) return code;
  TableJson bundle;
  std::string error;
  std::vector<std::string> problems;
  if (!ReadPublishableBundle(args.folder, bundle, problems, error) && !error.empty()) return Fail(error);
  for (const std::string& problem : problems) std::fprintf(stderr, "dumpling-server: %s\n", problem.c_str());
  if (!problems.empty())
    return Fail("nothing is published: the game would not take the tables of " + args.folder + " whole");
  std::unique_ptr<PlayerStore> store;
  work.options.dbPoolSize = 1;
  store = OpenPlayerStore(work.db, args.dataDir, work.options.schemaDir, work.options.StoreSettings(), error);
  if (!store) return Fail(error);
  const auto version = store->PublishTables(engine::ToJsonText(bundle), work.options.tableVersion, Now());
  if (!version.Ok()) return Fail("the tables cannot be stored");
  std::printf("published %zu tables of %s as table version %d: the servers on this database serve them from "
              "their next request\n",
              bundle.TableList.size(), args.folder.c_str(), version.value);
  return 0;
}

int FindPlayers(const Args& args) {
  if (args.find.empty()) return Usage("players --find wants the text to look for");
  std::unique_ptr<PlayerStore> store;
  Workplace work;
  if (const int code = OpenStore(args, store, work)) return code;
  const auto found = store->FindPlayers(args.find, GuidForm(args.find));
  if (!found.Ok()) return Fail("the players cannot be read");
  std::printf("playerId\tdisplayId\topenId\tadCoin\tadCount\tpayouts\tpaid\tsince\n");
  for (const PlayerFound& f : found.value) {
    const StoredPlayer& p = f.player;
    std::printf("%s\t%s\t%s\t%d\t%d\t%d\t%s\t%s\n", p.playerId.c_str(), f.displayId.empty() ? "-" : f.displayId.c_str(),
                p.Guest() ? "-" : p.wechatOpen.c_str(), p.adCoin, p.adCount, f.payouts,
                MoneyUnits::YuanText(f.paid).c_str(), p.createdAt.c_str());
  }
  std::printf("%zu players\n", found.value.size());
  return 0;
}

int PrintPayouts(const Args& args) {
  const auto since = engine::ParseDate(args.since);
  if (!since) return Usage("--since wants a day written yyyy-MM-dd");
  const auto until = args.until.empty() ? std::optional(engine::Clock::Now().Date()) : engine::ParseDate(args.until);
  if (!until) return Usage("--until wants a day written yyyy-MM-dd");
  if (*until < *since) return Usage("--until comes before --since");
  std::unique_ptr<PlayerStore> store;
  Workplace work;
  if (const int code = OpenStore(args, store, work)) return code;
  const std::string from = engine::FormatDate(*since), to = engine::FormatDate(*until);
  const auto totals = store->PayoutTotals(from, engine::FormatDate(until->AddDays(1)));
  if (!totals.Ok()) return Fail("the ledger cannot be read");
  if (args.csv) {
    std::printf("day,feature,payouts,yuan\n");
    for (const PayoutTotal& t : totals.value)
      std::printf("%s,%s,%d,%s\n", t.day.c_str(), t.feature.c_str(), t.payouts, MoneyUnits::YuanText(t.amount).c_str());
    return 0;
  }
  std::map<std::string, PayoutTotal> byFeature;
  PayoutTotal all;
  std::printf("day\tfeature\tpayouts\tyuan\n");
  for (const PayoutTotal& t : totals.value) {
    std::printf("%s\t%s\t%d\t%s\n", t.day.c_str(), t.feature.c_str(), t.payouts, MoneyUnits::YuanText(t.amount).c_str());
    PayoutTotal& f = byFeature[t.feature];
    f.payouts += t.payouts;
    f.amount += t.amount;
    all.payouts += t.payouts;
    all.amount += t.amount;
  }
  for (const auto& [feature, t] : byFeature)
    std::printf("all\t%s\t%d\t%s\n", feature.c_str(), t.payouts, MoneyUnits::YuanText(t.amount).c_str());
  std::printf("%d payouts, %s yuan from %s to %s\n", all.payouts, MoneyUnits::YuanText(all.amount).c_str(), from.c_str(),
              to.c_str());
  return 0;
}

int Backup(const Args& args) {
  Workplace work;
  if (const int code = Prepare(args, work)) return code;
  if (work.sqliteFile.empty())
    return Fail("backup copies an SQLite database; back a PostgreSQL one up with pg_dump (see the README)");
  BackupCopy copy;
  std::string error;
  if (!BackupSqliteFile(work.sqliteFile, args.backupFile, work.options.busyTimeoutMs, copy, error)) return Fail(error);
  std::printf("backed up %s to %s: %d pages, %d payouts\n", work.sqliteFile.c_str(), args.backupFile.c_str(),
              copy.pages, copy.payouts);
  return 0;
}

int Serve(const Args& args) {
  if (args.dataDir.empty()) return Usage("no state folder ($HOME is unset): name one with --data-dir");
  if (!AssetsFound()) return kFailed;
  std::string error;
  // The server's own data directory is made at its first start; the commands above never make one.
  if (!engine::DataDirectory::Prepare(args.dataDir, error)) return Usage("data directory: " + error);
  if (!LoadSettings(args.dataDir)) return kFailed;
  engine::ApplyJsonSettings();
  engine::Random::SeedFromSystem();

  ServerOptions options = ServerOptions::FromSettings();
  const std::string listen = args.listen.empty() ? engine::Settings::Get("server.listen") : args.listen;
  if (!options.SetListen(listen)) return Usage("--listen (or the setting server.listen) wants HOST:PORT");
  if (!SecretsFitTheListener(options.host, args.dev)) return kFailed;
  options.dataDir = args.dataDir;
  if (!args.db.empty()) options.db = args.db;  // otherwise the setting server.db
  if (!args.tables.empty()) options.tablesDir = args.tables;
  options.faultsFile = args.faults;

  GameServer server(std::move(options));
  std::signal(SIGHUP, OnHangUp);  // before the start: `systemctl reload` must never end the server
  if (!server.Start(error)) return Fail(error);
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

// --data-dir and --db, which every command takes, before or after its name.
void AddStoreOptions(CLI::App& app, Args& args) {
  app.add_option("--data-dir", args.dataDir,
                 "the server's data: the SQLite file server.db and an optional settings.json over the shipped "
                 "settings (default: $STATE_DIRECTORY under systemd, else $XDG_STATE_HOME/dumpling-server, else "
                 "~/.local/state/dumpling-server)")
      ->type_name("DIR");
  app.add_option("--db", args.db,
                 "the database: sqlite:PATH for another SQLite file, or a PostgreSQL address "
                 "(postgresql://user:password@host/db) for servers sharing one (default: the setting server.db; "
                 "empty: SQLite in the data directory). Never written to the log")
      ->type_name("URL");
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  CLI::App app{"dumpling-server: the Dumpling House game server. Without a command it serves the game: the "
               "game-server requests, the version record, the table bundle, the package page, the region service "
               "and the real-name service, on one listener; its log is one JSON line per request on standard "
               "output.",
               "dumpling-server"};
  app.set_version_flag("--version", std::string("dumpling-server ") + engine::Version(), "print the version and exit");
  app.require_subcommand(0, 1);
  app.footer(
      "The data directory's settings.json may hold only settings of the shipped one, each of its kind; anything else "
      "stops the start. On an address other than loopback the server does not start with the shipped secrets "
      "(text_key, server.app_secret, idauth.app_secret, server.idauth_hmac_key) unless --dev says this is a "
      "development run.\nExit status: 0 done, 1 it could not be done, 2 a command line out of form.");
  AddStoreOptions(app, args);
  app.add_option("--listen", args.listen,
                 "where it listens (default: the setting server.listen, 127.0.0.1:8080); port 0 takes a free one, "
                 "which the first log line names")
      ->type_name("HOST:PORT");
  app.add_option("--tables", args.tables,
                 "the folder the table bundle is built from while none is published (default: the shipped Config/)")
      ->type_name("DIR");
  app.add_option("--faults", args.faults, "fault switches to start with, for tests (see the README)")->type_name("FILE");
  app.add_flag("--dev", args.dev,
               "a development run: on an address other than loopback it starts with the shipped secrets too, saying "
               "so");

  CLI::App* ledger = app.add_subcommand("ledger", "print one player's payouts, oldest first, and their total");
  ledger->add_option("--player", args.player, "the player's id (the GUID the game connects with)")
      ->type_name("ID")
      ->required();
  AddStoreOptions(*ledger, args);

  CLI::App* audit = app.add_subcommand(
      "audit", "show audit mode, or switch it on or off: the version record's Audit, from the next request on, kept "
               "across restarts");
  audit->add_option("state", args.auditState, "on or off; without it, audit mode is shown")
      ->check(CLI::IsMember({"on", "off"}));
  AddStoreOptions(*audit, args);

  CLI::App* publish = app.add_subcommand(
      "publish-tables",
      "publish the tables of a folder as the next table version: every table must parse as the game reads it and "
      "the cash tables must be there; the servers on the database serve it (and pay from it) from their next "
      "request on");
  publish->add_option("DIR", args.folder, "the folder: its .json tables and the localized texts (zhhans.txt)")
      ->required();
  AddStoreOptions(*publish, args);

  CLI::App* players = app.add_subcommand("players", "find players and show their counts and payouts");
  players
      ->add_option("--find", args.find,
                   "a player id (the GUID the game connects with, in any case, with or without hyphens), the id "
                   "the game's user centre shows, or a WeChat openId")
      ->type_name("TEXT")
      ->required();
  AddStoreOptions(*players, args);

  CLI::App* payouts = app.add_subcommand("payouts", "total the payouts by day and by feature");
  payouts->add_option("--since", args.since, "the first day, yyyy-MM-dd")->type_name("DATE")->required();
  payouts->add_option("--until", args.until, "the last day, yyyy-MM-dd (default: today)")->type_name("DATE");
  payouts->add_flag("--csv", args.csv, "comma-separated rows (day,feature,payouts,yuan) without the totals");
  AddStoreOptions(*payouts, args);

  CLI::App* backup = app.add_subcommand(
      "backup",
      "copy the SQLite database to a new file while the server runs (SQLite's online backup); for PostgreSQL "
      "use pg_dump");
  backup->add_option("FILE", args.backupFile, "the copy; a file that is there already is never replaced")->required();
  AddStoreOptions(*backup, args);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version: on standard output
    return Usage(e.what());
  }

  CLI::App* command = app.get_subcommands().empty() ? nullptr : app.get_subcommands().front();
  if (command != nullptr) {
    for (const char* serverOnly : {"--listen", "--tables", "--faults", "--dev"})
      if (app.count(serverOnly) > 0)
        return Usage(std::string(serverOnly) + " is for the server itself, not for " + command->get_name());
  }
  if (command == ledger) return PrintLedger(args);
  if (command == audit) return Audit(args);
  if (command == publish) return PublishTables(args);
  if (command == players) return FindPlayers(args);
  if (command == payouts) return PrintPayouts(args);
  if (command == backup) return Backup(args);
  return Serve(args);
}
