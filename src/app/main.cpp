// The game's command line: the window (or, with no display, a short headless session and a
// screenshot), the headless player, and off-screen screenshots.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "app/desktop_host.h"
#include "app/game_session.h"
#include "app/headless.h"
#include "app/save_commands.h"
#include "app/screenshot.h"
#include "app/simulator.h"
#include "app/startup.h"
#include "app/window.h"
#include "player/data_manager.h"
#include "core/tables/res_manager.h"
#include "core/tables/table_manager.h"
#include "core/text/localization_manager.h"
#include "core/util/money.h"
#include "engine/clock.h"
#include "engine/data_dir.h"
#include "engine/engine.h"
#include "engine/json.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/prefs_store.h"
#include "engine/random.h"
#include "engine/resources.h"
#include "engine/settings.h"
#include "online/bridge/sdk_manager.h"

namespace {

struct Options {
  std::string dataDir;
  bool dataDirGiven = false;
  bool assetsGiven = false;
  bool headless = false;
  HeadlessOptions run;
  std::optional<SimulateOptions> simulate;  // --simulate: the economy simulator instead of a game
  std::string screenshotPath;  // --screenshot: render one frame off-screen after the run
  int shotWidth = 450;
  int shotHeight = 800;
  std::string exportPath;  // --export-save: write the stored record to this file, and stop
  std::string importPath;  // --import-save: replace the stored record by this file's, and stop
  bool force = false;      // --force: an import may go back over a newer stored record
  std::vector<std::pair<std::string, std::string>> settings;
};

std::string DefaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/dumpling";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/dumpling";
  return "dumpling-data";
}

void Usage() {
  std::cout <<
      "usage: dumpling [--data-dir DIR] [--seed N] [--clock \"yyyy-MM-dd HH:mm:ss\"] [--set KEY=VALUE]\n"
      "                [--assets DIR]\n"
      "       dumpling --headless [--fps N] [--for DURATION] [--script FILE|-] [--bot collect,clean]\n"
      "                [--host-adverts watch|abandon|never] [--report-io] [--save-trace FILE] ...\n"
      "       dumpling --screenshot FILE.png [--after DURATION] [--size WxH] [headless options]\n"
      "       dumpling --simulate DURATION [--player idle,casual,active] [--csv FILE] [--plot FILE.png]\n"
      "                [--seed N] [--clock ...] [--fps N]\n"
      "       dumpling --export-save FILE | --import-save FILE [--force]  [--data-dir DIR]\n"
      "DURATION is game time: 90s, 30m, 2h or plain seconds, at most " << kMaxDurationText << ".\n"
      "--set takes the settings of the shipped settings.json, each value of its default's kind.\n"
      "Exit codes: 0 done, 1 the game did not start, a script check failed or an export or import was\n"
      "refused, 2 a bad command line or script line.\n";
}

std::optional<Options> Parse(int argc, char** argv) {
  Options o;
  o.dataDir = DefaultDataDir();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) {
        std::cerr << "dumpling: " << arg << " needs a value\n";
        return std::nullopt;
      }
      return std::string(argv[++i]);
    };
    auto number = [&](long long min, long long max) -> std::optional<long long> {
      auto v = value();
      if (!v) return std::nullopt;
      char* end = nullptr;
      const long long n = std::strtoll(v->c_str(), &end, 10);
      if (v->empty() || *end || n < min || n > max) {
        std::cerr << "dumpling: " << arg << " wants a whole number from " << min << " to " << max << "\n";
        return std::nullopt;
      }
      return n;
    };
    if (arg == "--help" || arg == "-h") {
      Usage();
      std::exit(0);
    } else if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--data-dir") {
      auto v = value();
      if (!v) return std::nullopt;
      if (v->empty()) {
        std::cerr << "dumpling: --data-dir wants a folder\n";
        return std::nullopt;
      }
      o.dataDir = *v;
      o.dataDirGiven = true;
    } else if (arg == "--assets") {
      auto v = value();
      if (!v) return std::nullopt;
      engine::Resources::SetRoot(*v);
      o.assetsGiven = true;
    } else if (arg == "--seed") {
      auto n = number(0, 4294967295LL);
      if (!n) return std::nullopt;
      o.run.seed = static_cast<uint32_t>(*n);
    } else if (arg == "--fps") {
      auto n = number(1, 1000);
      if (!n) return std::nullopt;
      o.run.fps = static_cast<int>(*n);
    } else if (arg == "--for") {
      auto v = value();
      if (!v) return std::nullopt;
      auto d = ParseDuration(*v);
      if (!d) {
        std::cerr << "dumpling: --for wants a duration such as 90s, 30m or 1h, at most " << kMaxDurationText << "\n";
        return std::nullopt;
      }
      o.run.forSeconds = *d;
    } else if (arg == "--screenshot") {
      auto v = value();
      if (!v) return std::nullopt;
      o.screenshotPath = *v;
    } else if (arg == "--after") {
      auto v = value();
      if (!v) return std::nullopt;
      auto d = ParseDuration(*v);
      if (!d) {
        std::cerr << "dumpling: --after wants a duration such as 30s, 5m or 1h, at most " << kMaxDurationText << "\n";
        return std::nullopt;
      }
      o.run.forSeconds = *d;
    } else if (arg == "--size") {
      auto v = value();
      if (!v) return std::nullopt;
      int w = 0, h = 0;
      char tail = 0;
      if (std::sscanf(v->c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 16 || h < 16 || w > 8192 || h > 8192) {
        std::cerr << "dumpling: --size wants WIDTHxHEIGHT in pixels, such as 450x800\n";
        return std::nullopt;
      }
      o.shotWidth = w;
      o.shotHeight = h;
    } else if (arg == "--script") {
      auto v = value();
      if (!v) return std::nullopt;
      std::error_code ec;
      if (*v != "-" && std::filesystem::is_directory(*v, ec)) {
        std::cerr << "dumpling: --script wants a file; " << *v << " is a folder\n";
        return std::nullopt;
      }
      o.run.scriptPath = *v;
    } else if (arg == "--host-adverts") {
      auto v = value();
      if (!v) return std::nullopt;
      auto adverts = ParseHostAdverts(*v);
      if (!adverts) {
        std::cerr << "dumpling: --host-adverts wants watch, abandon or never\n";
        return std::nullopt;
      }
      o.run.hostAdverts = *adverts;
    } else if (arg == "--bot") {
      auto v = value();
      if (!v) return std::nullopt;
      // A comma list of the player's habits, e.g. collect,clean.
      std::istringstream habits(*v);
      std::string habit;
      bool any = false;
      while (std::getline(habits, habit, ',')) {
        if (habit == "collect") {
          o.run.botCollect = true;
        } else if (habit == "clean") {
          o.run.botClean = true;
        } else {
          std::cerr << "dumpling: --bot wants collect, clean or both as collect,clean\n";
          return std::nullopt;
        }
        any = true;
      }
      if (!any) {
        std::cerr << "dumpling: --bot wants collect, clean or both as collect,clean\n";
        return std::nullopt;
      }
    } else if (arg == "--simulate") {
      auto v = value();
      if (!v) return std::nullopt;
      auto d = ParseDuration(*v);
      if (!d || *d <= 0) {
        std::cerr << "dumpling: --simulate wants a duration such as 24h, at most " << kMaxDurationText << "\n";
        return std::nullopt;
      }
      if (!o.simulate) o.simulate.emplace();
      o.simulate->seconds = *d;
    } else if (arg == "--player") {
      auto v = value();
      if (!v) return std::nullopt;
      if (!o.simulate) o.simulate.emplace();
      o.simulate->players.clear();
      std::istringstream models(*v);
      std::string model;
      while (std::getline(models, model, ',')) {
        auto m = ParsePlayerModel(model);
        if (!m) {
          std::cerr << "dumpling: --player wants idle, casual, active or a comma list of them\n";
          return std::nullopt;
        }
        o.simulate->players.push_back(*m);
      }
      if (o.simulate->players.empty() || v->back() == ',') {
        std::cerr << "dumpling: --player wants idle, casual, active or a comma list of them\n";
        return std::nullopt;
      }
    } else if (arg == "--csv" || arg == "--plot" || arg == "--export-save" || arg == "--import-save") {
      auto v = value();
      if (!v) return std::nullopt;
      if (v->empty()) {
        std::cerr << "dumpling: " << arg << " wants a file\n";
        return std::nullopt;
      }
      if (arg == "--export-save" || arg == "--import-save") {
        (arg == "--export-save" ? o.exportPath : o.importPath) = *v;
      } else {
        if (!o.simulate) o.simulate.emplace();
        (arg == "--csv" ? o.simulate->csvPath : o.simulate->plotPath) = *v;
      }
    } else if (arg == "--force") {
      o.force = true;
    } else if (arg == "--report-io") {
      o.run.reportIo = true;
    } else if (arg == "--save-trace") {
      auto v = value();
      if (!v) return std::nullopt;
      o.run.saveTrace = *v;
    } else if (arg == "--clock") {
      auto v = value();
      if (!v) return std::nullopt;
      o.run.clock = engine::ParseDateTime(*v);
      if (!o.run.clock) {
        std::cerr << "dumpling: --clock wants \"yyyy-MM-dd HH:mm:ss\"\n";
        return std::nullopt;
      }
    } else if (arg == "--set") {
      auto v = value();
      if (!v) return std::nullopt;
      const auto eq = v->find('=');
      if (eq == std::string::npos) {
        std::cerr << "dumpling: --set wants KEY=VALUE\n";
        return std::nullopt;
      }
      o.settings.emplace_back(v->substr(0, eq), v->substr(eq + 1));
    } else {
      std::cerr << "dumpling: unknown option " << arg << "\n";
      Usage();
      return std::nullopt;
    }
  }
  if (o.simulate) {
    if (o.simulate->seconds <= 0) {
      std::cerr << "dumpling: --player, --csv and --plot go with --simulate DURATION\n";
      return std::nullopt;
    }
    if (o.simulate->players.empty())
      o.simulate->players = {PlayerModel::Idle, PlayerModel::Casual, PlayerModel::Active};
    o.simulate->seed = o.run.seed;
    o.simulate->clock = o.run.clock;
    o.simulate->fps = o.run.fps;
  }
  if (!o.exportPath.empty() && !o.importPath.empty()) {
    std::cerr << "dumpling: --export-save and --import-save go one at a time\n";
    return std::nullopt;
  }
  if (o.force && o.importPath.empty()) {
    std::cerr << "dumpling: --force goes with --import-save\n";
    return std::nullopt;
  }
  if ((!o.exportPath.empty() || !o.importPath.empty()) && (o.headless || !o.screenshotPath.empty())) {
    std::cerr << "dumpling: --export-save and --import-save do not start the game: leave out --headless and "
                 "--screenshot\n";
    return std::nullopt;
  }
  return o;
}

// Renders the game as it stands into a PNG, the way the window would show it.
bool WriteScreenshot(GameSession& session, const std::string& path, int width, int height) {
  OffscreenFrame frame(width, height);
  if (!frame.Ok() || session.GetEngine() == nullptr) return false;
  frame.Render(session.GetEngine()->Root());
  if (!frame.SavePng(path)) {
    std::cout << "error: the screenshot " << path << " could not be written\n";
    return false;
  }
  std::cout << "screenshot: " << path << " (" << width << " x " << height << ")" << std::endl;
  return true;
}

// Without a display the player still sees the game do something: a minute of play with the
// collecting bot, what happened, and a picture of it in the data directory.
int RunWithoutDisplay(Options& o) {
  std::cout << "no display found (DISPLAY and WAYLAND_DISPLAY are unset or unusable): running 60 s of the game "
               "headless instead"
            << std::endl;
  HeadlessOptions run = o.run;
  run.dataDir.clear();  // the player's own save is left alone
  if (run.forSeconds <= 0) run.forSeconds = 60;
  run.botCollect = true;
  const std::string path = NextScreenshotPath(o.dataDir);
  run.onFinished = [&](GameSession& session) { return WriteScreenshot(session, path, o.shotWidth, o.shotHeight); };
  return RunHeadless(run);
}

void PrintSummary(const PlayerData& p, const std::string& dataDir) {
  int unlocked = 0;
  for (const auto& t : p.RestaurantData.TableList) unlocked += t.Unlock ? 1 : 0;
  std::cout << "data directory: " << dataDir << "\n"
            << (p.IsNewPlayer ? "new player " : "player ") << p.NickName << " (id " << p.Id << ")\n"
            << "level " << p.PlayerLevel << ", exp " << p.Exp << "\n"
            << "coins " << p.Gold << ", cash " << MoneyUnits::YuanText(p.Money) << " yuan\n"
            << "tables unlocked " << unlocked << "/" << p.RestaurantData.TableList.size() << ", menus "
            << p.ManageData.MenuData.Unlocked.size() << ", decorations " << p.ManageData.DecorationData.Unlocked.size()
            << "\n"
            << "publicity charges " << p.PublicityLeaveCount << ", offline " << p.OfflineTime << " s\n"
            << "last daily refresh " << p.LoginDateTime << "\n";
}

// Start-up errors go to stderr and, once it is open, to the log.
int StartupError(const std::string& text) {
  engine::Log::Error("start-up: " + text + "; the game does not start");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = Parse(argc, argv);
  if (!options) return 2;
  // The store, the settings (keys among them), the log and the pictures are the player's alone.
  ::umask(077);

  if (auto problem = engine::Resources::RootProblem()) {
    if (!options->assetsGiven) return StartupError(*problem);
    std::cerr << "dumpling: --assets wants the game's assets folder: " << *problem << "\n";
    return 2;
  }
  // Against the shipped settings of the assets folder in use, so after --assets took effect.
  for (auto& [key, value] : options->settings) {
    engine::SettingCheck checked = engine::Settings::Check(key, value);
    if (!checked.value) {
      std::cerr << "dumpling: --set: " << checked.problem << "\n";
      return 2;
    }
    value = std::move(*checked.value);
  }

  // Headless runs (screenshots too) default to a throw-away data directory so that replays start
  // from nothing.
  const bool headless = options->headless || !options->screenshotPath.empty() || options->simulate;
  const bool keepData = !headless || options->dataDirGiven;
  engine::DataDirLock lock;
  if (keepData) {
    std::string error;
    if (!engine::DataDirectory::Prepare(options->dataDir, error)) return StartupError("data directory: " + error);
    // Taken before the log opens, so a second game leaves the first one's log alone too.
    const auto locked = lock.Acquire(options->dataDir);
    if (locked == engine::DataDirLock::Result::Busy)
      return StartupError("another game is already running on the data directory " + options->dataDir);
    engine::Log::OpenFile(options->dataDir + "/dumpling.log");
    if (locked == engine::DataDirLock::Result::Unavailable)
      engine::Log::Warn("data directory " + options->dataDir + " cannot be locked (read-only?)");
    // The player's own file: a slip in it must not keep the game from starting, so what cannot
    // be trusted is told and the shipped value plays instead.
    for (const engine::SettingsProblem& p : engine::Settings::Load(options->dataDir)) {
      const char* outcome = p.key.empty()                              ? "; the game goes on with the shipped settings"
                            : engine::Settings::Shipped(p.key).has_value() ? "; left out, its shipped value stays"
                                                                           : "; left out";
      engine::Log::Error(p.text + outcome);
    }
  }
  for (const auto& [k, v] : options->settings) engine::Settings::Set(k, v);
  // Written as 1048576 or 1e6 alike; the cap is never lifted by a slip.
  const double logLimit = engine::Settings::GetDouble("log.max_bytes", static_cast<double>(engine::Log::kDefaultFileLimit));
  const bool logLimitOk = logLimit >= 1 && logLimit <= 1e12;
  if (!logLimitOk) engine::Log::Error("the setting log.max_bytes is not a size in bytes; 1 MB is used");
  engine::Log::SetFileLimit(logLimitOk ? static_cast<int64_t>(logLimit) : engine::Log::kDefaultFileLimit);
  engine::ApplyJsonSettings();
  if (auto problem = KeyProblem()) return StartupError(*problem);

  if (options->simulate) return RunSimulation(*options->simulate);
  // On the player's data directory (locked above), and nothing of the game starts.
  const bool transfer = !options->exportPath.empty() || !options->importPath.empty();
  if (transfer && options->run.clock) engine::Clock::Set(*options->run.clock);
  if (!options->exportPath.empty()) return ExportSave(options->dataDir, options->exportPath);
  if (!options->importPath.empty()) return ImportSave(options->dataDir, options->importPath, options->force);

  if (headless) {
    options->run.dataDir = keepData ? options->dataDir : std::string();
    if (!options->screenshotPath.empty()) {
      const Options& o = *options;
      options->run.onFinished = [&o](GameSession& session) {
        return WriteScreenshot(session, o.screenshotPath, o.shotWidth, o.shotHeight);
      };
    }
    return RunHeadless(options->run);
  }

  DesktopWindow window({options->dataDir});
  if (!window.Open()) return RunWithoutDisplay(*options);
  if (options->run.seed) engine::Random::Seed(*options->run.seed);
  if (options->run.clock) engine::Clock::Set(*options->run.clock);
  DesktopHost host(options->dataDir);
  GameSession session(options->dataDir, &host);
  // The same start-up as the headless player, scene and all.
  if (!session.Start(true)) return 1;
  const int code = window.Run(session);
  // A window closed in the start scene may not have got as far as the record.
  if (session.Data() != nullptr && session.Data()->PlayerData() != nullptr)
    PrintSummary(*session.Data()->PlayerData(), options->dataDir);
  return code;
}
