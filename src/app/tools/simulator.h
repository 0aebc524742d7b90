#pragma once
// The economy simulator: the real game, headless, played over days by a player model (see
// sim_player.h). The player opens the game a few times a day at its model's hours, plays, closes
// it, and is away until the next opening (the offline time the game pays for); the first opening
// after midnight is the daily refresh. Every player of a run starts on the same calendar. Writes
// one CSV row per minute played, prints the time to each milestone and what the adverts brought
// against what was paid out, and can plot the curves.
//
// A run may change table values in memory (--vary), compare variants of the tables side by side
// (--compare), repeat each player with consecutive seeds (--seeds) and hold the milestones to a
// targets table (--check).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/tools/sim_player.h"
#include "core/tables/table_overrides.h"
#include "engine/clock.h"

// The longest --simulate: two months, room for the longest of the game's own events (the sign-in
// month, the 30-day clock-in streak) and what follows them.
inline constexpr double kMaxSimulateSeconds = 60 * 24 * 3600.0;
inline constexpr const char* kMaxSimulateText = "60d";

// One set of table changes the run is played with besides the base tables.
struct SimVariant {
  std::string name;
  std::vector<TableOverride> overrides;
};

struct SimulateOptions {
  double seconds = 0;                 // calendar time to simulate from the start clock; 0: what --check needs
  std::vector<PlayerModel> players;   // each simulated afresh, one after the other
  std::string csvPath;                // empty: no CSV (unless a plot needs one)
  std::string plotPath;               // empty: no plot
  std::optional<uint32_t> seed;
  std::optional<engine::DateTime> clock;
  int fps = 60;
  WithdrawHabit withdraw = WithdrawHabit::Model;
  std::vector<TableOverride> vary;    // the base run's table changes
  std::vector<SimVariant> compare;    // played after the base run, each with vary and its own
  int seeds = 1;                      // runs per player, with consecutive seeds
  std::string checkPath;              // the targets table; empty: none
};

// When a player of this model opens the game: minutes after midnight and minutes played.
struct PlaySession {
  int startMinute = 0;
  int minutes = 0;
};
const std::vector<PlaySession>& DailySessions(PlayerModel model);

// One target of a targets table: the player's milestone within [from, to] hours played or days
// since the start, or not reached within `to` days ("never").
struct SimTarget {
  PlayerModel player = PlayerModel::Idle;
  std::string milestone;
  enum class Measure { Hours, Days, Never } measure = Measure::Days;
  double from = 0;
  double to = 0;
  int line = 0;
};

// The targets of a table's text (CSV: player,milestone,measure,from,to; '#' starts a comment
// line); nothing, with the line and the reason, when a line is out of form.
std::optional<std::vector<SimTarget>> ParseTargets(const std::string& text, std::string& why);

// Runs the simulation and prints the milestone table; 1 when the game did not start, a file could
// not be written or a target was missed, 2 when a table change or the targets table is refused.
int RunSimulation(const SimulateOptions& options);
