/*
 * Drives one calendar marker through scene references that are each tested before use, so a marker
 * without a label or red point still works. Awake hooks up the tap, and Init supplies the day and
 * the callback that the tap reads.
 */
#include "ui/sevenday/seven_day_item.h"

#include <utility>

#include "core/text/localization_manager.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"

void DayItem::Awake() {
  UIItemBase::Awake();
  if (Button != nullptr)
    _connections.Add(*Button, [this] {
      // Both members are read at tap time, so a tap before Init finds an empty function and does
      // nothing.
      if (_onClick) _onClick(_day);
    });
}

void DayItem::OnDestroy() { _connections.Clear(); }

void DayItem::Init(int day, std::function<void(int day)> onClick) {
  _day = day;
  _onClick = std::move(onClick);
  const std::string text = LocalizeFormat("day", {day});
  if (DayText != nullptr) DayText->SetText(text);
  if (SelectDayText != nullptr) SelectDayText->SetText(text);
  // A new marker starts plain, whatever state its template was saved in.
  SetSelected(false);
  SetRedPoint(false);
}

void DayItem::SetSelected(bool selected) {
  if (SelectObj != nullptr) SelectObj->SetActive(selected);
}

void DayItem::SetRedPoint(bool shown) {
  if (RedPoint != nullptr) RedPoint->SetActive(shown);
}

bool DayItem::Selected() const { return SelectObj != nullptr && SelectObj->ActiveSelf(); }

bool DayItem::RedPointShown() const { return RedPoint != nullptr && RedPoint->ActiveSelf(); }

void DayItem::BindScene(engine::SceneBinder& binder) {
  binder.Ref("Button", Button);
  binder.Ref("DayText", DayText);
  binder.Node("SelectObj", SelectObj);
  binder.Ref("SelectDayText", SelectDayText);
  binder.Node("RedPoint", RedPoint);
}

DH_SCENE_COMPONENT(DayItem)
