#pragma once
// The scriptable headless player: the same game with no window, frames stepped as fast as the
// CPU allows with a fixed frame time, a settable clock and a seeded generator.
#include <functional>
#include <optional>
#include <string>

#include "engine/clock.h"
#include "online/bridge/scripted_host.h"

class GameSession;

struct HeadlessOptions {
  std::string dataDir;            // empty: a fresh temporary folder, removed afterwards
  std::optional<uint32_t> seed;
  std::optional<engine::DateTime> clock;
  int fps = 60;
  double forSeconds = 0;          // game time to run after the script
  std::string scriptPath;         // "-" for standard input
  bool botCollect = false;        // tap every money pickup as soon as it appears
  bool botClean = false;          // clean every dirty table through its cleaning video
  bool reportIo = false;          // after the summary: bytes read and written, peak memory
  std::string saveTrace;          // --save-trace: the file where crash trials follow the saves
  HostAdverts hostAdverts = HostAdverts::Watch;  // how the host answers adverts and logins
  // Runs once the run is over, on the still-running game (a screenshot of it); false makes the
  // exit code 1.
  std::function<bool(GameSession&)> onFinished;
};

// Runs and prints the summary line; the exit code is non-zero when a command or expectation failed.
int RunHeadless(const HeadlessOptions& options);

// The longest stretch of game time one --for, --after or wait may ask for: a week of play, which
// the headless player steps in minutes; anything longer is a typing slip, not a plan. In days that
// is 7d itself, so 7d passes and 7.5d does not. The simulator, which plays whole events, has a
// longer bound of its own (simulator.h).
inline constexpr double kMaxDurationSeconds = 7 * 24 * 3600.0;
inline constexpr const char* kMaxDurationText = "168h (7d)";

// "5s", "2m", "1h", "2d", "1.5" (seconds); nothing when the text is not a duration of at most
// `maxSeconds`.
std::optional<double> ParseDuration(const std::string& text, double maxSeconds = kMaxDurationSeconds);
