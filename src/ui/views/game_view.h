#pragma once
// What every view of the game shares beyond the view manager's UIBase (the reward popups, the
// feature screens, the shop, the withdrawal screen): its buttons held back while a feed advert
// shows, the advert button coming back after a delay even when the feed advert never reports, an
// interstitial now and then, rewarded videos, flights from the view, and reading the opening
// arguments.
//
// A view is shown many times over the life of the scene. Everything that arrives late (a feed
// advert's follow-up, a delayed show) belongs to the showing that asked for it and is dropped once
// the view has been shown again or has gone away, so a stale follow-up never frees the buttons
// of a newer showing early.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/button.h"
#include "online/bridge/ad_types.h"
#include "core/types/reward_types.h"
#include "ui/views/ui_base.h"

class MainPage;
class PlayerData;
namespace engine {
class Component;
class Node;
}  // namespace engine

class GameView : public UIBase {
 public:
  // Reading the opening arguments: nothing when the position is missing or holds another type.
  // Whole numbers may come as int or 64-bit; a reward kind as ERewardType or its number.
  static std::optional<int> IntArg(const UIArgs& parms, size_t index);
  static std::optional<bool> BoolArg(const UIArgs& parms, size_t index);
  static std::optional<ERewardType> KindArg(const UIArgs& parms, size_t index);

  // The button takes taps exactly when enabled; its pictures turn grey while it does not.
  static void SetButtonEnable(engine::Button* button, bool enable);
  static void SetShown(engine::Component* component, bool shown);
  static void SetShown(engine::Node* node, bool shown);

 protected:
  GameView() = default;
  GameView(const GameView&) = default;

  void Awake() override;
  void OnDestroy() override;

  // Connects a button to `handler` for the life of the view.
  void Connect(engine::Button* button, std::function<void()> handler);

  // Marks the start of a new showing; call first thing in OnEnter.
  void BeginShowing();
  // `action` as it will run later: only while this showing lasts and the view exists.
  std::function<void()> ForThisShowing(std::function<void()> action) const;
  // `action` as it will run later: only while the view exists (an advert the player watched pays
  // even if the popup was closed in between).
  std::function<void()> WhileAlive(std::function<void()> action) const;

  // The feed advert: `before` at once, `after` when the advert's time is up.
  void PlayFeedAd(const std::function<void()>& before, std::function<void()> after);
  // Outside the review build: `action` after "AdFeedAdDelaySeconds".
  void StartDelayShow(std::function<void()> action);
  // `action` after `seconds` of game time, as part of this showing (stops when the view hides).
  void Delay(std::function<void()> action, float seconds);
  // With the player's interstitial chance: an interstitial after
  // "RewardViewInteractionAdDelaySeconds".
  void PlayInteractionAdByChance();
  // With the player's full-screen chance: a full-screen advert whose outcome changes nothing.
  void PlayFullScreenAdByChance();
  // A full-screen advert whose outcome changes nothing.
  static void PlayFullScreenAd();
  // A rewarded video; `onWatched` runs only when the host reports it watched.
  void PlayVideo(AdType adType, std::function<void()> onWatched);

  // Closes this view (the top of the view stack).
  static void CloseSelf();
  static PlayerData* Player();
  static MainPage* Page();
  static void Save();
  // The decorations' per-minute income of the player.
  static int PerMinuteIncome();
  // The amount a reward shows: minutes of income for time coins, the amount itself otherwise.
  static int64_t ShownAmount(ERewardType kind, int amount);
  // A flight to the counter of that kind: cash for Money, coins for Gold and time coins.
  static void FlyFrom(const engine::Node* from, ERewardType kind);

 private:

  // The number of the current showing; shared with the follow-ups that wait for it.
  std::shared_ptr<int> _showing = std::make_shared<int>(0);
  engine::ButtonConnections _connections;
};

// An amount as the popups show a gain: "+123".
std::string PlusAmount(long long amount);
