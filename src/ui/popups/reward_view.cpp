/*
 * Shows what was received and credits nothing itself, so closing it by either button loses
 * nothing. OnEnter reads kind, amount and the watched flag from its arguments, picks icon and text
 * by kind, and holds the buttons for a short while. The two icon names are looked up once in Awake
 * and reused for each showing.
 */
#include "ui/popups/reward_view.h"

#include "core/tables/config.h"
#include "core/text/localization_manager.h"
#include "core/util/utils.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "online/bridge/sdk_manager.h"

void RewardView::Awake() {
  GameView::Awake();
  Connect(CloseBtn, [] { CloseSelf(); });
  Connect(SureButton, [] { CloseSelf(); });
  _moneySp = Localize("reward_icon_money_small");
  _goldSp = Localize("reward_icon_gold_small");
}

void RewardView::Hold(bool held) {
  SetButtonEnable(SureButton, !held);
  SetShown(CloseBtn, !held);
}

void RewardView::OnEnter(const UIArgs& parms) {
  BeginShowing();
  // Missing arguments fall back to Unknow, 0 and false; an Unknow kind then reaches the default
  // case below, which logs it and shows coins.
  _type = KindArg(parms, 0).value_or(ERewardType::Unknow);
  _num = IntArg(parms, 1).value_or(0);
  _ad = BoolArg(parms, 2).value_or(false);

  // Coins are the starting choice, so only the cash case has to change the icon.
  std::string icon = _goldSp;
  std::string des;
  switch (_type) {
    case ERewardType::Gold:
      des = Localize("message_des_gold");
      break;
    case ERewardType::Money:
      // The review build pays coins wherever the live build pays cash.
      icon = SDKManager::InAudit() ? _goldSp : _moneySp;
      des = Localize("message_des_money");
      break;
    default:
      engine::Log::Error("ui_reward shown for reward kind " + std::to_string(static_cast<int>(_type)) +
                         "; shown as coins");
      des = Localize("message_des_gold");
      break;
  }
  if (ItemIcon != nullptr) {
    ItemIcon->SetSprite(icon);
    ItemIcon->SetNativeSize();
  }
  if (Num != nullptr) Num->SetText(std::to_string(_num));
  if (Des != nullptr) Des->SetText(des);

  if (SDKManager::InAudit()) {
    // No feed advert in the review build, but the same short pause before the buttons work.
    Hold(true);
    // The pause lasts 2.5 seconds unless the config says otherwise. Hold(true) has to come first,
    // as this call only schedules the release.
    Delay(ForThisShowing([this] { Hold(false); }), Config::Get<float>("FeedAdDelaySeconds", 2.5f));
  } else {
    PlayFeedAd([this] { Hold(true); }, [this] { Hold(false); });
  }

  // _ad is tested first, so a player who has just watched a video for this reward gets no
  // full-screen advert here, and no chance is rolled.
  if (!_ad && Utils::RandomResult(Config::Get<float>("RewardViewFullAdPro", 0.0f)) && !SDKManager::InAudit())
    PlayFullScreenAd();
  PlayInteractionAdByChance();
}

void RewardView::BindScene(engine::SceneBinder& binder) {
  binder.Ref("CloseBtn", CloseBtn);
  binder.Ref("Des", Des);
  binder.Ref("Num", Num);
  binder.Ref("ItemIcon", ItemIcon);
  binder.Ref("SureButton", SureButton);
}

DH_SCENE_COMPONENT(RewardView)
