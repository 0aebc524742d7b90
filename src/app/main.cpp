// The game's command line: the window (or, with no display, a short headless session and a
// screenshot), the headless player, and off-screen screenshots.
#include <iostream>
#include <sys/stat.h>
#include <string>

#include "app/command_line.h"
#include "app/desktop/desktop_host.h"
#include "app/game_session.h"
#include "app/headless/headless.h"
#include "app/tools/save_commands.h"
#include "app/tools/simulator.h"
#include "app/startup.h"
#ifdef DUMPLING_WINDOW_PROGRAM
#include "app/desktop/screenshot.h"
#include "app/desktop/window.h"
#else
#include "app/desktop/window_program.h"
#endif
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

#ifdef DUMPLING_WINDOW_PROGRAM
// Renders the game as it stands into a PNG, the way the window would show it.
bool WriteScreenshot(GameSession& session, const std::string& path, int width, int height) {
  OffscreenFrame frame(width, height);
  // A session without an engine has no scene root to draw, so this test must come before Render.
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
int RunWithoutDisplay(GameOptions& o) {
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
#endif

// Start-up errors go to stderr and, once it is open, to the log.
int StartupError(const std::string& text) {
  // Returns the exit code, so that a caller can report and leave main in one statement.
  engine::Log::Error("start-up: " + text + "; the game does not start");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line = ParseCommandLine(argc, argv, std::cout, std::cerr);
  if (!line.options) return line.exitCode;
  GameOptions* options = &*line.options;
#ifndef DUMPLING_WINDOW_PROGRAM
  // What draws (the window, a screenshot) runs in the window program; everything else stays here.
  const bool draws = !options->simulate && options->exportPath.empty() && options->importPath.empty() &&
                     (!options->headless || !options->screenshotPath.empty());
  if (draws) return StartWindowProgram(argv);
#endif
  // The store, the settings (keys among them), the log and the pictures are the player's alone.
  ::umask(077);

  if (options->assetsDir) engine::Resources::SetRoot(*options->assetsDir);
  if (auto problem = engine::Resources::RootProblem()) {
    if (!options->assetsDir) return StartupError(*problem);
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
#ifdef DUMPLING_WINDOW_PROGRAM
    if (!options->screenshotPath.empty()) {
      const GameOptions& o = *options;
      options->run.onFinished = [&o](GameSession& session) {
        return WriteScreenshot(session, o.screenshotPath, o.shotWidth, o.shotHeight);
      };
    }
#endif
    return RunHeadless(options->run);
  }

#ifdef DUMPLING_WINDOW_PROGRAM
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
#else
  return 1;  // the window program took every run that draws
#endif
}
