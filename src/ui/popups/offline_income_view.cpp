/*
 * Shows the coins earned over a number of minutes away and credits them when the popup closes.
 * OnEnter works out _gold from PerMinuteIncome and the minutes passed in. Both buttons end in
 * ClickClose: the video path first sets _double and uses up one of the day's doublings, then
 * closes the same way as the plain path.
 */
#include "ui/popups/offline_income_view.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/tables/config.h"
#include "core/text/localization_manager.h"
#include "core/util/toast.h"
#include "economy/economy.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/saturating.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "player/player_data.h"

void OfflineIncomeView::Awake() {
  GameView::Awake();
  Connect(DoubleGetBtn, [this] { ClickDoubleGet(); });
  Connect(CloseBtn, [this] { ClickClose(); });
}

void OfflineIncomeView::Hold(bool held) {
  SetButtonEnable(DoubleGetBtn, !held);
  SetShown(CloseBtn, !held);
}

void OfflineIncomeView::OnEnter(const UIArgs& parms) {
  BeginShowing();
  _player = Player();
  const std::optional<int> minutes = IntArg(parms, 0);
  if (!minutes) engine::Log::Error("ui_offlineincome opened without the minutes away");
  // A missing argument counts as 0 minutes and a negative one is raised to 0, so the time never
  // reduces the income.
  _time = std::max(0, minutes.value_or(0));
  _double = false;
  // Widened before multiplying: 100,000 a minute over 30,000 minutes is 3,000,000,000, more than a
  // 32-bit int can hold.
  _gold = static_cast<int64_t>(PerMinuteIncome()) * _time;
  if (OfflineTime != nullptr) OfflineTime->SetText(LocalizeFormat("offline_time", {_time}));
  if (GoldNum != nullptr) GoldNum->SetText(PlusAmount(_gold));
  _leaveCount = engine::sat::Sub(Config::Get<int>("OfflineIncomeDoubleCount", 10),
                                 _player != nullptr ? _player->OfflineIncomDoubleCount : 0);
  if (LeaveCount != nullptr) LeaveCount->SetText(LocalizeFormat("leave_count", {_leaveCount}));
  PlayFeedAd([this] { Hold(true); }, [this] { Hold(false); });
}

void OfflineIncomeView::OnAfterShow() {
  StartDelayShow([this] { SetButtonEnable(DoubleGetBtn, true); });
}

void OfflineIncomeView::ClickDoubleGet() {
  if (_leaveCount <= 0) {
    Toast::ShowByKey("count_not_enough");
    return;
  }
  PlayVideo(AdType::DoubleCharge, [this] {
    // _double and the count must be set before ClickClose, which reads the flag and does the
    // crediting or saving.
    _double = true;
    _player = Player();
    if (_player != nullptr) _player->OfflineIncomDoubleCount = engine::sat::Add(_player->OfflineIncomDoubleCount, 1);
    ClickClose();
  });
}

void OfflineIncomeView::ClickClose() {
  _player = Player();
  if (_gold > 0) {
    if (Economy* economy = Economy::Instance()) {
      // _gold goes in undoubled, with the flag beside it; doubling it here as well would count the
      // video twice.
      economy->CollectOfflineIncome(_gold, _double);
    } else {
      engine::Log::Error("no economy to credit the offline income");
    }
    FlyFrom(GoldNum != nullptr ? GoldNum->node() : node(), ERewardType::Gold);
  } else if (_double) {
    // Nothing to double, but the day's doubling was spent: keep that.
    Save();
  }
  // Cleared so that another call to ClickClose cannot credit the same income again.
  _gold = 0;
  CloseSelf();
}

void OfflineIncomeView::BindScene(engine::SceneBinder& binder) {
  binder.Ref("OfflineTime", OfflineTime);
  binder.Ref("GoldNum", GoldNum);
  binder.Ref("LeaveCount", LeaveCount);
  binder.Ref("DoubleGetBtn", DoubleGetBtn);
  binder.Ref("CloseBtn", CloseBtn);
}

DH_SCENE_COMPONENT(OfflineIncomeView)
