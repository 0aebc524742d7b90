#pragma once
// The clean-table popup "ui_cleantable": a watched video cleans a dirty table at once, and then a
// random reward from the clean-table table waits to be taken.
#include <optional>

#include "player/restaurant_data.h"
#include "ui/views/game_view.h"

class PlayerData;
class Table;
namespace engine {
class Button;
class Image;
class Label;
class Node;
class SceneBinder;
}  // namespace engine

class CleanTableView : public engine::ComponentOf<CleanTableView, GameView> {
 public:
  // Scene references.
  engine::Node* CleanObj = nullptr;    // the offer to clean
  engine::Node* RewardObj = nullptr;   // the reward after cleaning
  engine::Label* RewardNum = nullptr;
  engine::Image* RewardIcon = nullptr;
  engine::Image* Table = nullptr;      // the table's picture
  engine::Button* CleanBtn = nullptr;
  engine::Button* GetBtn = nullptr;
  engine::Button* CloseBtn = nullptr;

  // [the Table]
  void OnEnter(const UIArgs& parms) override;
  void OnAfterShow() override;

  void ClickClean();
  void ClickGet();
  void ClickClose();

  // Read access for tools and tests.
  const CleanTableConfig* DrawnReward() const { return _config ? &*_config : nullptr; }
  int RewardAmount() const { return _rewardNum; }

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;

 private:
  void Hold(bool held);
  // The video was watched: the table is clean, and the reward is drawn.
  void OnCleaned();

  ::Table* _table = nullptr;
  int _rewardNum = 0;
  std::optional<CleanTableConfig> _config;
  PlayerData* _player = nullptr;
  bool _cleaned = false;
};
