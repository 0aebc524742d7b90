/*
 * Shows one withdrawal as a selectable choice and passes taps to the withdrawal view. BindData
 * gives it an id and the view; a tap only asks the view to Switch to that id, and the view then
 * calls SetIsOn on every choice, which keeps the selection single.
 */
#include "ui/withdraw/withdraw_toggle.h"

#include "cashout/withdraw_data.h"
#include "cashout/withdraw_tables.h"
#include "core/text/localization_manager.h"
#include "engine/label.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "ui/withdraw/withdraw_view.h"

void WithDrawToggle::Awake() {
  UIItemBase::Awake();
  if (Button != nullptr) _connections.Add(*Button, [this] { OnClick(); });
}

void WithDrawToggle::OnDestroy() { _connections.Clear(); }

void WithDrawToggle::BindData(const WithDrawConfig& withDrawItem, WithDrawView* view, int song, int count) {
  _view = view;
  _canClick = true;
  // Tier 3, withdrawal 2 gives 302, which the view's Switch splits back into 3 and 2.
  _id = WithDrawData::WithDrawId(withDrawItem.id, count);
  const std::string amount = LocalizeFormat("money_rule2", {withDrawItem.amount});
  if (Amount != nullptr) Amount->SetText(amount);
  if (ActiveAmount != nullptr) ActiveAmount->SetText(amount);
  if (NeedLevel != nullptr) NeedLevel->SetText(LocalizeFormat("withdraw_level", {song}));
  // The looks follow the flag from the first call on.
  _isOn = true;
  // SetIsOn skips an unchanged value, so the flag is set to true first to force both looks to be
  // written.
  SetIsOn(false);
}

void WithDrawToggle::SetIsOn(bool value) {
  if (value == _isOn) return;
  _isOn = value;
  if (Active != nullptr) Active->SetActive(value);
  if (UnActive != nullptr) UnActive->SetActive(!value);
}

void WithDrawToggle::OnClick() {
  if (_canClick && _view != nullptr) _view->Switch(_id);
}

void WithDrawToggle::BindScene(engine::SceneBinder& binder) {
  binder.Ref("Button", Button);
  binder.Node("Active", Active);
  binder.Node("UnActive", UnActive);
  binder.Ref("Amount", Amount);
  binder.Ref("ActiveAmount", ActiveAmount);
  binder.Ref("NeedLevel", NeedLevel);
}

DH_SCENE_COMPONENT(WithDrawToggle)
