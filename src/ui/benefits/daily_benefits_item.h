#pragma once
// One cash item of the daily-benefits screen: its price, the line saying what a full bar pays, the
// progress bar with its fill decoration, and the withdraw button. The button takes taps only
// while the item can be withdrawn and no payout of the screen is waiting for its answer. An item
// whose withdrawals are all used shows the done mark in the button's place and says so in its
// line ("withdrawvideo_done"), so it no longer looks like an empty one.
//
// Scene values: "PriceText", "ProgressText", "ProgressBar", "FilObj", "WithDrawBtn", "DoneObj".
#include <functional>

#include "core/media/ui_item_base.h"
#include "engine/button.h"
#include "features/benefits/withdraw_video_data.h"

namespace engine {
class Label;
class Node;
class SceneBinder;
class Slider;
}  // namespace engine

class DailyBenefitsItem : public engine::ComponentOf<DailyBenefitsItem, UIItemBase> {
 public:
  engine::Label* PriceText = nullptr;
  engine::Label* ProgressText = nullptr;
  engine::Slider* ProgressBar = nullptr;
  engine::Node* FilObj = nullptr;
  engine::Button* WithDrawBtn = nullptr;
  engine::Node* DoneObj = nullptr;

  // Binds the row to table row `config` and its entry; `onWithDraw` hears the item id on a tap.
  void InitializeItemProgress(const WithDrawVideoConfig& config, const WithDrawVideoData& data,
                              std::function<void(int id)> onWithDraw);
  // Redraws the progress of `data`; `payoutWaiting` holds the withdraw button.
  void updateItemProgress(const WithDrawVideoData& data, bool payoutWaiting);

  int Id() const { return _config.id; }

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  WithDrawVideoConfig _config;
  std::function<void(int)> _onWithDraw;
  engine::ButtonConnections _connections;
};
