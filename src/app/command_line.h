#pragma once
// The game's command line: every option, what it means (--help), and what a run asks for.
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/headless/headless.h"
#include "app/tools/simulator.h"

struct GameOptions {
  std::string dataDir;
  bool dataDirGiven = false;
  std::optional<std::string> assetsDir;  // --assets; nothing: the folder beside the executable
  bool headless = false;
  HeadlessOptions run;
  std::optional<SimulateOptions> simulate;  // --simulate: the economy simulator instead of a game
  std::string screenshotPath;  // --screenshot: render one frame off-screen after the run
  int shotWidth = 450;
  int shotHeight = 800;
  std::string exportPath;  // --export-save: write the stored record to this file, and stop
  std::string importPath;  // --import-save: replace the stored record by this file's, and stop
  bool force = false;      // --force: an import may go back over a newer stored record
  std::vector<std::pair<std::string, std::string>> settings;  // --set, in the order given
};

// What a command line comes to: the options of a run, or the exit code of a run that ends right
// here: 0 once --help or --version has printed on `out`, 2 for a bad command line (the reason on
// `err`, nothing on `out`). Nothing is touched on the way: no folder, no setting, no log.
struct CommandLine {
  std::optional<GameOptions> options;
  int exitCode = 0;
};

CommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// Where the player's data lives unless --data-dir says otherwise.
std::string DefaultDataDir();
