#include "ui/signin/sign_day_item.h"

#include <string>

#include "core/media/atlas_manager.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "online/bridge/sdk_manager.h"

void SignDayItem::Awake() {
  UIItemBase::Awake();
  // Nothing is picked out until the calendar says which day is today's.
  if (SelectBg != nullptr) SelectBg->SetActive(false);
}

void SignDayItem::BindValue(const SignConfig& config) {
  _config = config;
  if (SelectBg != nullptr) SelectBg->SetActive(false);
  if (DayNum != nullptr) DayNum->SetText(std::to_string(config.day));
  if (DayReward != nullptr) DayReward->SetText(std::to_string(config.rewardCount));
  if (Icon != nullptr && SDKManager::InAudit()) {
    // The review build pays coins only, so the calendar shows each day's own coin picture; the
    // live build keeps the cell's gift.
    Icon->SetSprite(config.rewardIcon);
    Icon->SetNativeSize();
  }
}

void SignDayItem::SetStatus(ESignStatus status) {
  _status = status;
  // Background and icon included: every picture of the cell.
  AtlasManager::SetGray(node(), status == ESignStatus::Signed);
  if (SelectBg != nullptr) SelectBg->SetActive(status == ESignStatus::TodayCanSign);
}

void SignDayItem::BindScene(engine::SceneBinder& binder) {
  binder.Ref("Bg", Bg);
  binder.Ref("Icon", Icon);
  binder.Node("SelectBg", SelectBg);
  binder.Ref("DayNum", DayNum);
  binder.Ref("DayReward", DayReward);
}

DH_SCENE_COMPONENT(SignDayItem)
