#pragma once
// The player models of the economy simulator: what a player of each kind does while the game is
// open, tap by tap, through the real screens. Each model does everything the one before it does:
//
//   idle    collects the pickups and takes whatever a popup offers without an advert
//   casual  also cleans tables, takes the daily rewards (sign-in, clock-in, level rewards, the
//           charge income, guide tasks) and buys the cheapest item it can afford
//   active  also watches every advert it is offered (doubled rewards, double profit, publicity,
//           visitors), spins the roulette and takes every task
//
// Withdrawals: the casual and the active player take every withdrawal the moment the withdrawal
// screen would pay it (binding WeChat first when the screen asks for it); the idle player never
// opens that screen. A designer may choose otherwise (WithdrawHabit).
//
// A player thinks between taps (kThinkSeconds); pickups are collected as they appear, as a
// player's finger on the floor does.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class UIBase;

enum class PlayerModel { Idle = 0, Casual = 1, Active = 2 };

// When the player withdraws: its model's habit, every withdrawal, only the first tier's, never.
enum class WithdrawHabit { Model, Every, First, Never };
// "every", "first" or "never".
std::optional<WithdrawHabit> ParseWithdrawHabit(std::string_view text);

// "idle", "casual" or "active".
std::optional<PlayerModel> ParsePlayerModel(std::string_view text);
const char* PlayerModelName(PlayerModel model);

class SimPlayer {
 public:
  static constexpr float kThinkSeconds = 0.5f;
  // Views are left after this many taps from the page (a button that stays live after a refusal,
  // or one that reopens its popup, would hold the player for ever).
  static constexpr int kTapsPerVisit = 16;

  explicit SimPlayer(PlayerModel model, WithdrawHabit withdraw = WithdrawHabit::Model);

  // One frame of the player's attention, after the frame ran.
  void Frame(float dt);

  PlayerModel Model() const { return _model; }

 private:
  bool FollowGuide();
  // The view on top, handled as this player would; false when none is showing.
  bool HandleView(UIBase* view);
  bool HandleShop(UIBase* view);
  bool HandleWithdrawal(UIBase* view);
  // A withdrawal the screen would pay now, as tier × 100 + n; 0 when none (or not this player's).
  int PayableWithdrawal() const;
  // Opens the next screen of the player's daily round, when it is time.
  void NextRound();
  bool Casual() const { return _model >= PlayerModel::Casual; }
  bool Active() const { return _model >= PlayerModel::Active; }

  PlayerModel _model;
  WithdrawHabit _withdraw;
  float _think = 0;
  float _roundWait = 0;
  int _round = 0;
  const UIBase* _visited = nullptr;
  int _taps = 0;
  unsigned _shopTabsSeen = 0;
  // The payout asked for last, and those the server refused this session (asked again they would
  // hold the player at the screen).
  int _asked = 0;
  std::vector<int> _refused;
};
