#pragma once
// The economy simulator: the real game, headless, played over days by a player model (see
// sim_player.h). The player opens the game a few times a day at its model's hours, plays, closes
// it, and is away until the next opening (the offline time the game pays for); the first opening
// after midnight is the daily refresh. Writes one CSV row per minute played, prints the time to
// each milestone, and can plot the curves.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/sim_player.h"
#include "engine/clock.h"

struct SimulateOptions {
  double seconds = 0;                 // calendar time to simulate from the start clock
  std::vector<PlayerModel> players;   // each simulated afresh, one after the other
  std::string csvPath;                // empty: no CSV (unless a plot needs one)
  std::string plotPath;               // empty: no plot
  std::optional<uint32_t> seed;
  std::optional<engine::DateTime> clock;
  int fps = 60;
};

// When a player of this model opens the game: minutes after midnight and minutes played.
struct PlaySession {
  int startMinute = 0;
  int minutes = 0;
};
const std::vector<PlaySession>& DailySessions(PlayerModel model);

// Runs the simulation and prints the milestone table; 1 when the game did not start or a file
// could not be written.
int RunSimulation(const SimulateOptions& options);
