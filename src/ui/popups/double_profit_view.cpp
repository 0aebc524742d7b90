/*
 * Sells a doubling of profit for a video or for coins, depending on SDKManager::InAudit. Bind
 * fills the labels and picks the button, and both click paths check _leaveCount before they meet
 * in OnDoubled. That method changes the player record, saves, binds again and restarts the main
 * page's double-profit display, while the popup stays open for another purchase.
 */
#include "ui/popups/double_profit_view.h"

#include <string>

#include "core/tables/config.h"
#include "core/text/localization_manager.h"
#include "core/util/toast.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/saturating.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "online/bridge/sdk_manager.h"
#include "player/player_data.h"
#include "ui/main_page.h"

void DoubleProfitView::Awake() {
  GameView::Awake();
  Connect(DoubleBtn, [this] { ClickDouble(); });
  Connect(MoneyDoubleBtn, [this] { ClickMoneyDouble(); });
  Connect(CloseBtn, [this] { ClickClose(); });
}

void DoubleProfitView::Hold(bool held) {
  SetButtonEnable(DoubleBtn, !held);
  SetButtonEnable(MoneyDoubleBtn, !held);
  SetShown(CloseBtn, !held);
}

// Runs on entry and again after each doubling, so the price, the count left and the button choice
// are read afresh both times.
void DoubleProfitView::Bind() {
  _player = Player();
  _needMoney = Config::Get<int>("DoubleNeedMoney", 500);
  if (NeedMoney != nullptr) NeedMoney->SetText(std::to_string(_needMoney));
  // With the default limit of 10 and 3 used, 7 are left. Without a player record the full limit
  // shows; a count above the limit gives a negative number, which the click checks treat as none
  // left.
  _leaveCount = engine::sat::Sub(Config::Get<int>("DoubleProfitCount", 10), _player != nullptr ? _player->DoubleProfitCount : 0);
  if (LeaveCount != nullptr) LeaveCount->SetText(LocalizeFormat("leave_count", {_leaveCount}));
  if (AddTime != nullptr) AddTime->SetText(LocalizeFormat("double_profit_time", {Config::Get<int>("DoubleProfitTime", 600)}));
  const bool audit = SDKManager::InAudit();
  // The two buttons are exact opposites, so one way of paying is on offer at a time.
  SetShown(DoubleBtn, !audit);
  SetShown(MoneyDoubleBtn, audit);
}

void DoubleProfitView::OnEnter(const UIArgs& parms) {
  (void)parms;
  BeginShowing();
  Bind();
  PlayFeedAd([this] { Hold(true); }, [this] { Hold(false); });
  PlayInteractionAdByChance();
}

void DoubleProfitView::OnAfterShow() {
  StartDelayShow([this] {
    SetButtonEnable(DoubleBtn, true);
    SetButtonEnable(MoneyDoubleBtn, true);
  });
}

void DoubleProfitView::ClickDouble() {
  if (_leaveCount <= 0) {
    Toast::ShowByKey("count_not_enough");
    return;
  }
  PlayVideo(AdType::DoubleCharge, [this] { OnDoubled(); });
}

void DoubleProfitView::ClickMoneyDouble() {
  if (_leaveCount <= 0) {
    Toast::ShowByKey("count_not_enough");
    return;
  }
  _player = Player();
  if (_player == nullptr) return;
  // Having exactly the price is enough: 500 coins pay a price of 500, while 499 bring up the
  // toast. The record was checked for null first, so coins are not spent without one.
  if (_player->Gold < _needMoney) {
    Toast::ShowByKey("money_not_enough");
    return;
  }
  _player->UseGold(_needMoney);
  OnDoubled();
}

void DoubleProfitView::OnDoubled() {
  _player = Player();
  if (_player == nullptr) {
    engine::Log::Error("ui_doubleprofit: no player record to double the profit of");
    return;
  }
  _player->AddDoubleProfit();
  Save();
  // Refreshes _leaveCount after the record changed; the next click is judged by this new value.
  Bind();
  if (MainPage* page = Page()) page->RestartDoubleProfit();
}

void DoubleProfitView::ClickClose() { CloseSelf(); }

void DoubleProfitView::BindScene(engine::SceneBinder& binder) {
  binder.Ref("AddTime", AddTime);
  binder.Ref("LeaveCount", LeaveCount);
  binder.Ref("NeedMoney", NeedMoney);
  binder.Ref("DoubleBtn", DoubleBtn);
  binder.Ref("MoneyDoubleBtn", MoneyDoubleBtn);
  binder.Ref("CloseBtn", CloseBtn);
}

DH_SCENE_COMPONENT(DoubleProfitView)
