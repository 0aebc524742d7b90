/*
 * Offers the waiting charge income for collection, plain or doubled after a video, and closes once
 * a choice is carried out. Both choices end in AddCharge, which leaves the crediting to Economy
 * and only animates the result.
 */
#include "ui/popups/charge_view.h"

#include <string>

#include "economy/economy.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "player/player_data.h"

void ChargeView::Awake() {
  GameView::Awake();
  Connect(GetBtn, [this] { ClickGet(); });
  Connect(DoubleGetBtn, [this] { ClickDoubleGet(); });
  Connect(CloseBtn, [this] { ClickClose(); });
}

// The double button stays visible but disabled while held; the plain and close buttons disappear.
void ChargeView::Hold(bool held) {
  SetButtonEnable(DoubleGetBtn, !held);
  SetButtonEnable(GetBtn, !held);
  SetShown(GetBtn, !held);
  SetShown(CloseBtn, !held);
}

void ChargeView::OnEnter(const UIArgs& parms) {
  (void)parms;
  BeginShowing();
  _player = Player();
  // Shows the plain amount; doubling happens only on collection.
  if (Num != nullptr) Num->SetText(PlusAmount(_player != nullptr ? _player->ManageData.ChargeIncome : 0));
  PlayFeedAd([this] { Hold(true); }, [this] { Hold(false); });
  PlayInteractionAdByChance();
}

void ChargeView::OnAfterShow() {
  StartDelayShow([this] {
    SetButtonEnable(DoubleGetBtn, true);
    SetButtonEnable(GetBtn, true);
  });
}

void ChargeView::ClickGet() {
  AddCharge(1);
  PlayFullScreenAdByChance();
}

void ChargeView::ClickDoubleGet() {
  // Nothing is credited or closed here; both wait for the video's callback.
  PlayVideo(AdType::DoubleCharge, [this] { AddCharge(2); });
}

void ChargeView::ClickClose() { CloseSelf(); }

// Every path closes the popup, even when nothing could be credited.
void ChargeView::AddCharge(int m) {
  _player = Player();
  if (_player == nullptr) {
    engine::Log::Error("ui_charge: no player record to take the charge income into");
    CloseSelf();
    return;
  }
  Economy* economy = Economy::Instance();
  if (economy == nullptr) {
    // The income stays on the counter for the next time.
    engine::Log::Error("no economy to credit the charge income");
    CloseSelf();
    return;
  }
  const int take = economy->CollectChargeIncome(m);
  // Started before closing, from the amount label or else the popup's own node.
  if (take > 0) FlyFrom(Num != nullptr ? Num->node() : node(), ERewardType::Gold);
  CloseSelf();
}

void ChargeView::BindScene(engine::SceneBinder& binder) {
  binder.Ref("Num", Num);
  binder.Ref("DoubleGetBtn", DoubleGetBtn);
  binder.Ref("GetBtn", GetBtn);
  binder.Ref("CloseBtn", CloseBtn);
}

DH_SCENE_COMPONENT(ChargeView)
