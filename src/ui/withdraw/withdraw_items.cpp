/*
 * Fills the history rows and new-player tier rows that the withdrawal screen copies from
 * templates. A history row is only labels; a tier row also keeps its id and a callback, which a
 * press on its button runs through OnClick.
 */
#include "ui/withdraw/withdraw_items.h"

#include <utility>

#include "cashout/withdraw_tables.h"
#include "core/text/localization_manager.h"
#include "core/types/red_pocket_record.h"
#include "core/util/money.h"
#include "engine/label.h"
#include "engine/node.h"
#include "engine/saturating.h"
#include "engine/scene.h"
#include "ui/views/game_view.h"

void RedRecordItem::BindData(const RedPocketRecord& record) {
  if (Time != nullptr) Time->SetText(record.Time);
  // The record keeps ten-thousandths of a yuan; the row shows yuan.
  const int64_t units = engine::sat::Cast<int64_t>(record.Rmb);
  const std::string yuan = MoneyUnits::YuanText(units);
  // Only a gain gets the plus: 12500 units are 1.25 yuan and carry it, while zero or a negative
  // amount is shown as YuanText gives it.
  if (Amount != nullptr) Amount->SetText(LocalizeFormat("money_rule", {units > 0 ? "+" + yuan : yuan}));
  if (Type != nullptr) Type->SetText(Localize("redRecord_" + std::to_string(record.RedPocketType)));
}

void RedRecordItem::BindScene(engine::SceneBinder& binder) {
  binder.Ref("Time", Time);
  binder.Ref("Amount", Amount);
  binder.Ref("Type", Type);
}

DH_SCENE_COMPONENT(RedRecordItem)

void WithDrawNewPlayerItem::Awake() {
  UIItemBase::Awake();
  // Connected here and not in BindData, so binding a row again replaces _onPress without adding a
  // second listener.
  if (Button != nullptr) _connections.Add(*Button, [this] { OnClick(); });
}

void WithDrawNewPlayerItem::OnDestroy() { _connections.Clear(); }

void WithDrawNewPlayerItem::BindData(const WithDrawNewPlayerConfig& config, int playerLevel, bool taken,
                                     std::function<void()> onPress) {
  _id = config.id;
  _onPress = std::move(onPress);
  // The unlock level itself is enough: with unlockLevel 5, a level 4 player sees the lock and a
  // level 5 player does not.
  const bool locked = playerLevel < config.unlockLevel;
  if (Amount != nullptr) Amount->SetText(LocalizeFormat("money_rule", {config.amount}));
  GameView::SetShown(LockObj, locked);
  if (LockDesc != nullptr) LockDesc->SetText(LocalizeFormat("withdraw_lockdesc", {config.unlockLevel}));
  GameView::SetShown(UnlockDesc, !locked && !taken);
  if (UnlockDesc != nullptr) UnlockDesc->SetText(Localize("withdraw_unlock"));
  GameView::SetShown(DoneObj, taken);
  // The button needs both conditions, as does the unlock text. The done mark depends on taken
  // alone, so a taken tier shows it even below its level.
  GameView::SetShown(Button, !locked && !taken);
}

// Separate from whether the button is shown: the screen uses this to block presses while a payout
// is under way.
void WithDrawNewPlayerItem::SetInteractable(bool interactable) { GameView::SetButtonEnable(Button, interactable); }

void WithDrawNewPlayerItem::OnClick() {
  // Copied first: the press may rebuild the row list, this row included.
  const std::function<void()> press = _onPress;
  if (press) press();
}

void WithDrawNewPlayerItem::BindScene(engine::SceneBinder& binder) {
  binder.Ref("Amount", Amount);
  binder.Node("LockObj", LockObj);
  binder.Ref("LockDesc", LockDesc);
  binder.Ref("UnlockDesc", UnlockDesc);
  binder.Node("DoneObj", DoneObj);
  binder.Ref("Button", Button);
}

DH_SCENE_COMPONENT(WithDrawNewPlayerItem)
