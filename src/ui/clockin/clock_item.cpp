/*
 * Binds one clock-in milestone to its row and forwards the get tap to the view. BindValue works
 * out what is shown from the config, the streak and the record, and latches _finished and _taken,
 * which ClickGet reads to decide whether a tap counts. Payment is left to ClockView, which asks
 * the record again.
 */
#include "ui/clockin/clock_item.h"

#include <algorithm>
#include <string>

#include "core/text/localization_manager.h"
#include "core/text/string_format.h"
#include "core/media/atlas_manager.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "ui/clockin/clock_view.h"

void ClockItem::Awake() {
  UIItemBase::Awake();
  if (GetBtn != nullptr) _connections.Add(*GetBtn, [this] { ClickGet(); });
}

void ClockItem::OnDestroy() {
  _connections.Clear();
}

void ClockItem::BindValue(const ClockConfig& config, int clockCount, bool current, const ClockData& data,
                          ClockView* view) {
  // _config still holds the previous binding here, so this comparison must come before the
  // assignment below.
  if (config.id != _config.id) {
    // A refreshed table put another milestone on this row: its flags start afresh.
    _finished = false;
    _taken = false;
  }
  _config = config;
  _view = view;
  const int day = config.day;
  // Capped at the goal: for a 7-day milestone, a streak of 9 reads 7/7 and a streak of 3 reads
  // 3/7.
  const int reached = std::min(day, clockCount);
  if (Desc != nullptr) Desc->SetText(LocalizeFormat("clock_item_desc", {day}));
  if (Amount != nullptr) Amount->SetText(FormatValue(config.amount, ""));
  if (Progress != nullptr) Progress->SetText(std::to_string(reached) + "/" + std::to_string(day));
  // A goal of 0 days gives a full bar instead of a division by zero.
  if (ProgressBar != nullptr)
    ProgressBar->SetValueWithoutNotify(day > 0 ? static_cast<float>(reached) / static_cast<float>(day) : 1.0f);
  if (DoingObj != nullptr) DoingObj->SetActive(current);

  if (reached >= day) _finished = true;
  // A milestone counts as taken only on a finished row, so _finished has to be settled first.
  if (_finished && data.MilestoneTaken(config.id)) _taken = true;

  if (GetBtn != nullptr) {
    GetBtn->node()->SetActive(!_taken);
    AtlasManager::SetButtonEnable(GetBtn, _finished && !_taken);
  }
  if (GotObj != nullptr) GotObj->SetActive(_taken);
}

void ClockItem::ClickGet() {
  // An unfinished or taken milestone offers nothing.
  if (!_finished || _taken || _view == nullptr) return;
  _view->ClickGet(_config.id);
}

void ClockItem::BindScene(engine::SceneBinder& binder) {
  binder.Ref("Desc", Desc);
  binder.Ref("Amount", Amount);
  binder.Ref("Progress", Progress);
  binder.Ref("ProgressBar", ProgressBar);
  binder.Node("DoingObj", DoingObj);
  binder.Ref("GetBtn", GetBtn);
  binder.Node("GotObj", GotObj);
}

DH_SCENE_COMPONENT(ClockItem)
