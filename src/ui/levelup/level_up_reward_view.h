#pragma once
// The level-up reward screen "ui_levelupreward": one row per level that carries a reward, with the
// experience still missing and the reward button. The rows are made and ordered once (rewards not
// yet taken first, then the taken ones); afterwards they are only refreshed where they stand, so a
// reward taken keeps its place and shows its mark there.
//
// Scene values: LevelUpRewardView "CloseBtn", "Content" (the list's content node, inside a scroll
// window), "ItemObj" (the row template), "Spacing"; LevelUpRewardItem "Level", "RewardNum",
// "RewardIcon", "Desc", "ProgressText", "Progress" (bar), "Finished", "GetBtn".
#include <functional>
#include <vector>

#include "core/media/ui_item_base.h"
#include "core/tables/level_up_table.h"
#include "engine/button.h"
#include "engine/math.h"
#include "ui/views/game_view.h"

namespace engine {
class Image;
class Label;
class Node;
class SceneBinder;
class Slider;
}  // namespace engine

class LevelUpRewardItem : public engine::ComponentOf<LevelUpRewardItem, UIItemBase> {
 public:
  engine::Label* Level = nullptr;
  engine::Label* RewardNum = nullptr;
  engine::Image* RewardIcon = nullptr;
  engine::Label* Desc = nullptr;
  engine::Label* ProgressText = nullptr;
  engine::Slider* Progress = nullptr;
  engine::Node* Finished = nullptr;
  engine::Button* GetBtn = nullptr;

  // The row of one reward level; `refreshAll` refreshes every row of the screen.
  void Init(const LevelUpConfig& config, std::function<void()> refreshAll);
  void Refresh();
  void OnClickGetAward();

  const LevelUpConfig& Config() const { return _config; }

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  LevelUpConfig _config;
  std::function<void()> _refreshAll;
  engine::ButtonConnections _connections;
};

class LevelUpRewardView : public engine::ComponentOf<LevelUpRewardView, GameView> {
 public:
  engine::Button* CloseBtn = nullptr;
  engine::Node* Content = nullptr;
  LevelUpRewardItem* ItemObj = nullptr;
  engine::Vec2 Spacing{0, 12};

  // No arguments.
  void OnEnter(const UIArgs& parms) override;

  // The rows, top to bottom.
  const std::vector<LevelUpRewardItem*>& Items() const { return _items; }

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;

 private:
  // Makes the rows the first time, refreshes them every time.
  void FillList();
  void RefreshAll();

  bool _built = false;
  std::vector<LevelUpRewardItem*> _items;
};
