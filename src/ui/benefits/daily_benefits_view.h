#pragma once
// The daily-benefits screen "ui_withDrawVideo": a free coin button (a few uses a day, a cool-down
// between them, now and then followed by an advert, full-screen and interstitial in turn), an
// advert button whose every video adds a random share to every cash item, and the ladder of cash
// items, each withdrawn to WeChat once its bar is full. The close button is held while the feed
// advert of the showing plays.
//
// A payout is the game server's: one at a time (every withdraw button is held until the answer),
// and only the answer for an item's next withdrawal books it.
//
// Without any cash item (the review build's table has none) the items' heading and the advert
// button are hidden: only the coin button is offered.
//
// Opening arguments: none. Scene values: "CloseBtn", "AdBtn", "GoldBtn", "ListTitle" (the items'
// heading), "Scroll" (the items' scroll window), "Grid" (its content), "ItemObj" (the item
// template), "Spacing".
#include <vector>

#include "engine/math.h"
#include "ui/views/game_view.h"
#include "ui/views/screen_payout.h"

class DailyBenefitsItem;
namespace engine {
class Button;
class Node;
class SceneBinder;
class ScrollView;
}  // namespace engine

class DailyBenefitsView : public engine::ComponentOf<DailyBenefitsView, GameView> {
 public:
  // Seconds after the showing starts before the items are filled and the list scrolls again.
  static constexpr float kFillDelay = 0.1f;

  engine::Button* CloseBtn = nullptr;
  engine::Button* AdBtn = nullptr;
  engine::Button* GoldBtn = nullptr;
  engine::Node* ListTitle = nullptr;
  engine::ScrollView* Scroll = nullptr;
  engine::Node* Grid = nullptr;
  DailyBenefitsItem* ItemObj = nullptr;
  engine::Vec2 Spacing{0, 12};

  // No arguments.
  void OnEnter(const UIArgs& parms) override;

  void GetGoldClickAction();
  void WatchAdsBtnClickAction();
  void withDrawBtnClickAction(int itemId);

  // The item rows, in table order.
  const std::vector<DailyBenefitsItem*>& Items() const { return _itemList; }
  bool PlayFull() const { return _playFull; }
  int DailyGoldBtnCD() const { return _dailyGoldBtnCD; }
  bool PayoutInFlight() const { return _payout.InFlight(); }

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;

 private:
  void FillItems();
  void RedrawItems();
  void RefreshGoldButton();

  int _dailyGoldBtnCD = 30;
  bool _playFull = true;
  std::vector<DailyBenefitsItem*> _itemList;
  ScreenPayout _payout;
};
