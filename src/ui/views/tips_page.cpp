/*
 * Shows a message and decides when its buttons may close it. OnEnter sets the text and then takes
 * one of three ways: a timer in audit mode, an immediate release without an SDKManager, or the two
 * callbacks of the feed advert. Outside audit mode OnAfterShow adds a second timer that frees only
 * the confirm button. Both buttons share one close handler.
 */
#include "ui/views/tips_page.h"

#include <any>
#include <string>
#include <string_view>

#include "core/media/atlas_manager.h"
#include "core/tables/config.h"
#include "core/util/utils.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "online/bridge/sdk_manager.h"
#include "ui/views/ui_manager.h"

namespace {

// The message as whatever kind of text the caller had at hand.
bool ReadText(const std::any& value, std::string& out) {
  // The pointer form of any_cast gives null on another type instead of throwing, so the kinds can
  // be tried in turn. The match is on the exact stored type: a plain char* is not taken for a
  // const char*.
  if (const auto* s = std::any_cast<std::string>(&value)) {
    out = *s;
  } else if (const auto* c = std::any_cast<const char*>(&value)) {
    // A null C string counts as an empty message, since building a std::string from null is
    // undefined.
    out = *c != nullptr ? std::string(*c) : std::string();
  } else if (const auto* v = std::any_cast<std::string_view>(&value)) {
    out = std::string(*v);
  } else {
    return false;
  }
  return true;
}

}  // namespace

void TipsPage::BindScene(engine::SceneBinder& binder) {
  binder.Ref("SureBtn", SureBtn);
  binder.Ref("CloseBtn", CloseBtn);
  binder.Ref("DesLabel", DesLabel);
}

void TipsPage::Awake() {
  UIBase::Awake();
  // A copy of the popup gets its own token, or the original's teardown would orphan the copy.
  _alive = std::make_shared<bool>(true);
  if (SureBtn != nullptr) _sureListener = SureBtn->AddListener([this] { OnClickSureBtn(); });
  if (CloseBtn != nullptr) _closeListener = CloseBtn->AddListener([this] { OnClickSureBtn(); });
  if (SureBtn == nullptr || CloseBtn == nullptr || DesLabel == nullptr)
    engine::Log::Error("TipsPage " + node()->Name() + " lacks its SureBtn, CloseBtn or DesLabel");
}

void TipsPage::OnDestroy() {
  *_alive = false;
  if (SureBtn != nullptr && _sureListener != 0) SureBtn->RemoveListener(_sureListener);
  if (CloseBtn != nullptr && _closeListener != 0) CloseBtn->RemoveListener(_closeListener);
  _sureListener = 0;
  _closeListener = 0;
}

void TipsPage::OnClickSureBtn() {
  if (UIManager* ui = UIManager::Instance()) {
    ui->CloseUI(nullptr);
  } else {
    engine::Log::Error("TipsPage: no UIManager to close it");
  }
}

void TipsPage::HoldButtons() {
  if (SureBtn != nullptr) AtlasManager::SetButtonEnable(SureBtn, false);
  if (CloseBtn != nullptr) CloseBtn->node()->SetActive(false);
}

void TipsPage::ReleaseButtons() {
  EnableSure();
  if (CloseBtn != nullptr) CloseBtn->node()->SetActive(true);
}

// Separate from ReleaseButtons so the fallback timer can free the confirm button and leave the
// close button hidden.
void TipsPage::EnableSure() {
  if (SureBtn != nullptr) AtlasManager::SetButtonEnable(SureBtn, true);
}

void TipsPage::OnEnter(const UIArgs& obj) {
  std::string text;
  // The empty test must come first, as it guards obj[0]. ReadText leaves the text untouched when
  // it fails, so the label is cleared of any earlier message.
  if (obj.empty() || !ReadText(obj[0], text))
    engine::Log::Error("ui_tipsView wants its message text as the first argument; shown empty");
  if (DesLabel != nullptr) DesLabel->SetText(text);

  if (SDKManager::InAudit()) {
    HoldButtons();
    // The 2.5 is the fallback for the config value; when the delay ends both buttons come back
    // together.
    const float delay = Config::Get<float>("FeedAdDelaySeconds", 2.5f);
    StartRoutine(Utils::DelayInvoke([this] { ReleaseButtons(); }, delay));
    return;
  }
  SDKManager* sdk = SDKManager::Instance();
  if (sdk == nullptr) {
    // No advert to wait for: nothing to hold the buttons for either.
    engine::Log::Error("TipsPage: no SDKManager for the feed advert");
    // The buttons keep their state between showings, so this also undoes a hold left by an earlier
    // one.
    ReleaseButtons();
    return;
  }
  // Held weakly so that the callback does not keep the token itself alive.
  std::weak_ptr<bool> alive = _alive;
  sdk->PlayFeedAd([this] { HoldButtons(); },
                  [this, alive] {
                    // Two checks for two moments: the lock fails once the popup is freed, and the
                    // false value covers the time between OnDestroy and the freeing. Only then may
                    // the captured popup be used.
                    if (auto token = alive.lock(); token && *token) ReleaseButtons();
                  });
}

// Skipped in audit mode because OnEnter's own timer already frees both buttons there, and this one
// could free the confirm button sooner.
void TipsPage::OnAfterShow() {
  if (SDKManager::InAudit()) return;
  StartRoutine(DelayShow());
}

// Counts from the showing, not from the start of the advert. Enabling a button that was already
// released changes nothing, so the order of the two does not matter.
engine::Routine TipsPage::DelayShow() {
  co_await engine::Wait(Config::Get<float>("AdFeedAdDelaySeconds", 2.5f));
  EnableSure();
}

DH_SCENE_COMPONENT(TipsPage)
