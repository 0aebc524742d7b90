/*
 * Presents one reward handed over in a GetRewardParam and credits it when taken. OnEnter copies
 * the offer into fields and Bind chooses the buttons from _ad and _showSmallGet; ClickGet and
 * ClickAdGet then both go through Take, which credits, closes, opens "ui_reward" and saves. An
 * offer that cannot be shown sets _refused and closes at once, and OnAfterShow then does nothing.
 */
#include "ui/popups/get_reward_view.h"

#include <string>

#include "core/services.h"
#include "core/text/localization_manager.h"
#include "economy/economy.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "online/bridge/sdk_manager.h"
#include "ui/popups/get_reward_param.h"
#include "ui/views/ui_manager.h"

void GetRewardView::Awake() {
  GameView::Awake();
  // The small button and the normal one share a handler: both take the plain amount without a
  // video.
  Connect(SmallGetBtn, [this] { ClickGet(); });
  Connect(GetBtn, [this] { ClickGet(); });
  Connect(AdGetBtn, [this] { ClickAdGet(); });
  Connect(CloseBtn, [this] { ClickClose(); });
  _lang = LocalizationManager::Instance();
}

void GetRewardView::OnEnter(const UIArgs& parms) {
  BeginShowing();
  _refused = false;
  const GetRewardParam* p = nullptr;
  if (!parms.empty()) {
    // any_cast needs the exact type, so the offer is tried as a value, then as a pointer, then as
    // a pointer to const. A null pointer ends up in the same refusal as a missing argument.
    p = std::any_cast<GetRewardParam>(&parms[0]);
    if (p == nullptr) {
      if (auto* const* ptr = std::any_cast<GetRewardParam*>(&parms[0])) p = *ptr;
    }
    if (p == nullptr) {
      if (auto* const* ptr = std::any_cast<const GetRewardParam*>(&parms[0])) p = *ptr;
    }
  }
  if (p == nullptr) {
    engine::Log::Error("ui_getreward opened without a GetRewardParam; nothing offered");
    _refused = true;
    CloseSelf();
    return;
  }
  // Copied field by field because p may point to an object of the caller's, which need not live as
  // long as the popup.
  _ad = p->Ad;
  _rewardNum = p->RewradNum;
  _rewardType = p->RewardType;
  _moneyType = p->MoneyType;
  _showSmallGet = p->ShowSmallGet;
  _onGet = p->OnGet;
  _onClose = p->OnClose;
  _player = Player();
  Bind();
}

void GetRewardView::Bind() {
  if (RewardNum != nullptr) RewardNum->SetText(PlusAmount(_rewardNum));
  if (_rewardType != ERewardType::Money && _rewardType != ERewardType::Gold) {
    // Only cash and coins can be offered here; anything else would credit nothing visible.
    engine::Log::Error("ui_getreward cannot offer reward kind " + std::to_string(static_cast<int>(_rewardType)));
    _refused = true;
    CloseSelf();
    return;
  }
  if (RewardIcon != nullptr) {
    RewardIcon->SetSprite(Localize(_rewardType == ERewardType::Money ? "reward_icon_money_big" : "reward_icon_gold_big"));
    RewardIcon->SetNativeSize();
  }

  // Both start hidden, whatever the offer, and appear only when the hold is released.
  SetShown(SmallGetBtn, false);
  SetShown(CloseBtn, false);
  if (_ad) {
    SetShown(GetBtn, false);
    SetShown(AdGetBtn, true);
  } else {
    SetShown(GetBtn, true);
    SetButtonEnable(GetBtn, false);
    SetShown(AdGetBtn, false);
  }

  // What the player may press once the hold is over.
  auto release = [this] {
    if (_ad) {
      SetButtonEnable(AdGetBtn, true);
      SetShown(CloseBtn, true);
    } else {
      SetShown(CloseBtn, true);
      SetButtonEnable(GetBtn, true);
    }
  };
  // With the feed advert, the buttons are released by its second callback, and only there can the
  // small button appear. In audit, release runs at once and the small button stays hidden.
  if (!SDKManager::InAudit()) {
    PlayFeedAd(
        [this] {
          SetButtonEnable(AdGetBtn, false);
          SetButtonEnable(SmallGetBtn, false);
        },
        [this, release] {
          release();
          SetShown(SmallGetBtn, _showSmallGet);
          SetButtonEnable(SmallGetBtn, _showSmallGet);
        });
  } else {
    release();
  }

  PlayInteractionAdByChance();
}

void GetRewardView::OnAfterShow() {
  if (_refused) return;
  StartDelayShow([this] {
    if (_ad) SetButtonEnable(AdGetBtn, true);
  });
}

void GetRewardView::ClickGet() {
  // The credit and what the offer marks after it (a task rewarded, a prize paid) are one write.
  SaveRequest::Batch together;
  // Copied before Take closes the popup, because a new offer opened in its place would overwrite
  // _onGet.
  const std::function<void()> onGet = _onGet;
  Take(_rewardNum, false);
  if (onGet) onGet();
}

void GetRewardView::ClickAdGet() {
  PlayVideo(AdType::ADMoney, [this] {
    SaveRequest::Batch together;
    // The video doubles only when a plain take was offered beside it: 50 becomes 100 with the
    // small button and stays 50 when the video is the only way to take it.
    if (_ad && _showSmallGet) _rewardNum *= 2;
    const std::function<void()> onGet = _onGet;
    Take(_rewardNum, true);
    if (onGet) onGet();
  });
}

void GetRewardView::ClickClose() {
  // Kept before closing: the view beneath may open this one again and replace it.
  std::function<void()> onClose = _onClose;
  CloseSelf();
  if (onClose) onClose();
}

void GetRewardView::Take(int amount, bool watched) {
  // Kept in a local because it is needed again after CloseSelf, when the field may already belong
  // to another offer.
  const ERewardType kind = _rewardType;
  if (Economy* economy = Economy::Instance()) {
    economy->AddReward(static_cast<int>(kind), amount, _moneyType);
  } else {
    engine::Log::Error("no economy to credit the reward of ui_getreward");
  }
  CloseSelf();
  // The order of these arguments is what RewardView::OnEnter reads: kind, amount, watched. The
  // last one keeps that popup from adding a full-screen advert after a video, as the check below
  // does here.
  if (UIManager* ui = UIManager::Instance()) ui->ShowUI("ui_reward", {kind, amount, watched});
  Save();
  if (!watched) PlayFullScreenAdByChance();
}

void GetRewardView::BindScene(engine::SceneBinder& binder) {
  binder.Ref("RewardNum", RewardNum);
  binder.Ref("RewardIcon", RewardIcon);
  binder.Ref("CloseBtn", CloseBtn);
  binder.Ref("GetBtn", GetBtn);
  binder.Ref("AdGetBtn", AdGetBtn);
  binder.Ref("SmallGetBtn", SmallGetBtn);
}

DH_SCENE_COMPONENT(GetRewardView)
