#pragma once
// The message popup ("ui_tipsView"): one text and a confirm and a close button, both closing it.
// While the feed advert under it plays the buttons are held: the close button comes back when the
// advert's hold is over, the confirm button at the latest after "AdFeedAdDelaySeconds" even if the
// advert never reports back. In audit mode no advert plays and a plain timer
// ("FeedAdDelaySeconds") holds both.
//
// Opened as ShowUI("ui_tipsView", {message text}). Scene values: "SureBtn", "CloseBtn", "DesLabel".
#include <memory>

#include "engine/routine.h"
#include "ui/views/ui_base.h"

namespace engine {
class Button;
class Label;
class SceneBinder;
}  // namespace engine

class TipsPage : public engine::ComponentOf<TipsPage, UIBase> {
 public:
  engine::Button* SureBtn = nullptr;
  engine::Button* CloseBtn = nullptr;
  engine::Label* DesLabel = nullptr;

  void OnEnter(const UIArgs& obj) override;
  void OnAfterShow() override;
  void OnClickSureBtn();

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  engine::Routine DelayShow();
  // Locks or frees the buttons: the confirm button greys out, the close button goes away.
  void HoldButtons();
  void ReleaseButtons();
  void EnableSure();

  int _sureListener = 0;
  int _closeListener = 0;
  // The advert's follow-up runs on the bridge, which may outlive this popup.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
