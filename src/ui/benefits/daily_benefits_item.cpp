/*
 * Draws one cash row and hands its button's taps to the callback given at binding. The button is
 * connected once, in Awake, and looks up the callback and the item id at the moment of the tap, so
 * a row can be bound again without reconnecting. InitializeItemProgress has to come before
 * updateItemProgress, whose progress line uses the amount stored there.
 */
#include "ui/benefits/daily_benefits_item.h"

#include <utility>

#include "core/media/atlas_manager.h"
#include "core/text/localization_manager.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"

void DailyBenefitsItem::Awake() {
  UIItemBase::Awake();
  if (WithDrawBtn != nullptr)
    _connections.Add(*WithDrawBtn, [this] {
      if (_onWithDraw) _onWithDraw(_config.id);
    });
}

// The connected lambda holds `this`, so it must not outlive the row.
void DailyBenefitsItem::OnDestroy() { _connections.Clear(); }

void DailyBenefitsItem::InitializeItemProgress(const WithDrawVideoConfig& config, const WithDrawVideoData& data,
                                               std::function<void(int id)> onWithDraw) {
  _config = config;
  _onWithDraw = std::move(onWithDraw);
  if (PriceText != nullptr) PriceText->SetText(LocalizeFormat("withdrawvideo_price", {config.amount}));
  // Draws as if no payout were waiting; the view redraws its rows after binding them, which puts a
  // real wait back.
  updateItemProgress(data, false);
}

void DailyBenefitsItem::updateItemProgress(const WithDrawVideoData& data, bool payoutWaiting) {
  if (ProgressBar != nullptr) ProgressBar->SetValueWithoutNotify(data.Progress);
  if (FilObj != nullptr) FilObj->SetActive(data.Progress > 0.0f);
  if (ProgressText != nullptr)
    ProgressText->SetText(data.Finished ? Localize("withdrawvideo_done")
                                        : LocalizeFormat("withdrawvideo_showProgressText", {_config.amount}));
  if (WithDrawBtn != nullptr) {
    // A waiting payout only disables the button, while a finished item hides it altogether.
    AtlasManager::SetButtonEnable(WithDrawBtn, data.CanWithDraw() && !payoutWaiting);
    WithDrawBtn->node()->SetActive(!data.Finished);
  }
  if (DoneObj != nullptr) DoneObj->SetActive(data.Finished);
}

void DailyBenefitsItem::BindScene(engine::SceneBinder& binder) {
  binder.Ref("PriceText", PriceText);
  binder.Ref("ProgressText", ProgressText);
  binder.Ref("ProgressBar", ProgressBar);
  binder.Node("FilObj", FilObj);
  binder.Ref("WithDrawBtn", WithDrawBtn);
  binder.Node("DoneObj", DoneObj);
}

DH_SCENE_COMPONENT(DailyBenefitsItem)
