/*
 * Fills one goal row from a content record and passes its button taps on to the screen. BindValue
 * stores the content and the view, and the handlers added in Awake read both at tap time, so
 * binding the row again also changes what its buttons send. The status decides which of the go
 * button, get button and got mark is shown.
 */
#include "ui/sevenday/seven_goal_item.h"

#include <string>

#include "core/media/atlas_manager.h"
#include "core/text/localization_manager.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "online/bridge/sdk_manager.h"
#include "ui/sevenday/seven_goal_view.h"

namespace {

void Shown(engine::Component* component, bool shown) {
  if (component != nullptr) component->node()->SetActive(shown);
}

// Without an atlas manager the plain name is used as the sprite.
std::string Sprite(const std::string& name) {
  AtlasManager* atlas = AtlasManager::Instance();
  return atlas != nullptr ? atlas->GetSprite(name) : name;
}

}  // namespace

void SevenGoalItem::Awake() {
  UIItemBase::Awake();
  if (GoBtn != nullptr)
    _connections.Add(*GoBtn, [this] {
      if (_view != nullptr) _view->OnClickGo(_content);
    });
  if (GetBtn != nullptr)
    _connections.Add(*GetBtn, [this] {
      if (_view != nullptr) _view->OnClickGet(_content);
    });
}

void SevenGoalItem::OnDestroy() { _connections.Clear(); }

void SevenGoalItem::BindValue(const SevenGoalItemContent& content, SevenGoalView* view) {
  // Kept as a copy because the row needs it at a later tap, while the screen may bind from a local
  // that ends with its call.
  _content = content;
  _view = view;
  const bool audit = SDKManager::InAudit();
  if (Icon != nullptr) Icon->SetSprite(Sprite(content.icon));
  if (GoalText != nullptr) {
    // Appended rather than "literal" + text: g++ 12 sees a false overlap in that operator.
    std::string text = "进度+";
    text += std::to_string(content.goal);
    GoalText->SetText(text);
    Shown(GoalText, !audit);
  }
  if (RewardText != nullptr)
    RewardText->SetText(audit ? content.rewardname : LocalizeFormat("qrmb_9", {content.money}));
  if (RewardIcon != nullptr) {
    // The review build pays coins wherever the live build pays cash.
    const bool gold = audit || content.rewardtype == static_cast<int>(ERewardType::Gold);
    const bool money = !audit && content.rewardtype == static_cast<int>(ERewardType::Money);
    // Any other reward type in the live build leaves the icon's picture as it is.
    if (gold || money)
      RewardIcon->SetSprite(Sprite(Localize(gold ? "reward_icon_gold_small" : "reward_icon_money_small")));
  }
  // Both counts become floats before the division, so 3 of 4 gives 0.75 and not 0. A goal whose
  // maximum is 0 or less shows a full bar instead of dividing by zero.
  if (Progress != nullptr)
    Progress->SetValueWithoutNotify(content.maxProgress > 0 ? static_cast<float>(content.currentProgress) /
                                                                  static_cast<float>(content.maxProgress)
                                                            : 1.0f);
  if (ProgressText != nullptr) ProgressText->SetText(content.desc);

  Shown(GoBtn, content.status == SevenGoalStatus::InProgress);
  Shown(GetBtn, content.status == SevenGoalStatus::Claimable);
  if (GotObj != nullptr) GotObj->SetActive(content.status == SevenGoalStatus::Claimed);
  // A later bind does not undo this picture or bring the word back, so a row that has shown an
  // advert goal may only be bound again to an advert goal, as the screen does.
  if (GoBtn != nullptr && content.type == SevenGoalType::Ad) {
    if (auto* picture = GoBtn->node()->GetComponent<engine::Image>()) picture->SetSprite("ui_btn_gk");
    Shown(GoText, false);
  }
}

void SevenGoalItem::BindScene(engine::SceneBinder& binder) {
  binder.Ref("Icon", Icon);
  binder.Ref("GoalText", GoalText);
  binder.Ref("RewardText", RewardText);
  binder.Ref("RewardIcon", RewardIcon);
  binder.Ref("Progress", Progress);
  binder.Ref("ProgressText", ProgressText);
  binder.Ref("GoBtn", GoBtn);
  binder.Ref("GoText", GoText);
  binder.Ref("GetBtn", GetBtn);
  binder.Node("GotObj", GotObj);
}

DH_SCENE_COMPONENT(SevenGoalItem)
