#pragma once
// The special visitor's popup "ui_event": a random reward from the event table for a watched
// video. However it closes, the visitor who opened it then walks out.
#include <functional>
#include <optional>

#include "core/tables/event_table.h"
#include "ui/views/game_view.h"

class PlayerData;
namespace engine {
class Button;
class Image;
class Label;
class SceneBinder;
}  // namespace engine

class EventView : public engine::ComponentOf<EventView, GameView> {
 public:
  // Scene references.
  engine::Label* Title = nullptr;
  engine::Label* LeaveCount = nullptr;
  engine::Label* RewardNum = nullptr;
  engine::Image* TitleBg = nullptr;
  engine::Image* RewardIcon = nullptr;
  engine::Button* GetBtn = nullptr;
  engine::Button* CloseBtn = nullptr;

  // [the action that sends the visitor out]
  void OnEnter(const UIArgs& parms) override;
  void OnAfterShow() override;

  void ClickGet();
  void ClickClose();

  // Read access for tools and tests.
  const EventConfig* DrawnReward() const { return _config ? &*_config : nullptr; }
  int RewardAmount() const { return _rewardNum; }

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;

 private:
  void Hold(bool held);
  void OnWatched();
  // Closes the popup, then lets the visitor go.
  void Finish();

  int _rewardNum = 0;
  std::optional<EventConfig> _config;
  PlayerData* _player = nullptr;
  std::function<void()> _fun;
};
