#include "ui/roulette/roulette_view.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "core/media/audio_manager.h"
#include "core/services.h"
#include "core/tables/table_manager.h"
#include "core/util/toast.h"
#include "engine/clock.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/saturating.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "online/bridge/sdk_manager.h"
#include "player/player_data.h"
#include "ui/popups/get_reward_param.h"
#include "ui/roulette/roulette_item.h"
#include "ui/views/ui_manager.h"

namespace {

constexpr float kGoLabelAdX = 18.0f;
constexpr float kGoLabelX = 3.0f;

}  // namespace

void RouletteView::Init() {
  if (!(MinSpeed > 0.0f)) {
    // The wheel would slow to a halt short of its stop angle and the mask would never lift.
    engine::Log::Error("转盘最小速度必须大于0: " + std::to_string(MinSpeed) + "，改用默认值 " +
                       std::to_string(kDefaultMinSpeed));
    MinSpeed = kDefaultMinSpeed;
  }
  if (!(MaxSpeed >= MinSpeed)) {
    engine::Log::Error("转盘最大速度小于最小速度: " + std::to_string(MaxSpeed) + "，改用默认值");
    MaxSpeed = std::max(kDefaultMaxSpeed, MinSpeed);
  }
  _acceleration = Acceleration;
  _deceleration = Deceleration;
  SetShown(Mask, false);
  Connect(BackBtn, [] { CloseSelf(); });
  Connect(GoBtn, [this] { OnGo(); });
}

void RouletteView::OnEnter(const UIArgs& parms) {
  (void)parms;
  BeginShowing();
  PlayerData* player = Player();
  _data = player != nullptr ? &player->RouletteData : nullptr;
  if (_data == nullptr) engine::Log::Error("ui_roulette: no player record");
  // A spin cut short by another view keeps turning when the wheel comes back: its count is
  // already spent and its prize still due.
  if (_state == State::Stop) SetWheelRotation(0.0f);
  const RouletteTbl* table = TableManager::GetTable<RouletteTbl>();
  for (size_t i = 0; i < Items.size(); ++i) {
    if (Items[i] == nullptr) continue;
    // Segment i shows the row of index i, where the wheel stops for it: a row the table left out
    // leaves its own segment empty rather than moving every later prize onto its neighbour's place.
    const RouletteConfig* row = table != nullptr ? table->GetConfig(static_cast<int>(i)) : nullptr;
    if (row != nullptr) {
      SetShown(Items[i], true);
      Items[i]->Bind(*row);
    } else {
      engine::Log::Error("转盘表缺少第 " + std::to_string(i) + " 格");
      SetShown(Items[i], false);
    }
  }
  BindValue();
  SDKManager::PlayBannerAd();
}

void RouletteView::BindValue() {
  // The wheel on screen is where a new period is noticed and shown.
  if (_data != nullptr && _data->CheckReset(engine::Clock::Now().Hour())) SaveRequest::Request();
  const int leave = _data != nullptr ? _data->LeaveCount() : 0;
  if (LeaveCountLabel != nullptr) LeaveCountLabel->SetText(std::to_string(leave));
  SetButtonEnable(GoBtn, leave > 0);
  const bool ad = _data != nullptr && _data->IsAdRoulette();
  if (GoLabel != nullptr) {
    const engine::Vec3 at = GoLabel->LocalPosition();
    GoLabel->SetLocalPosition({ad ? kGoLabelAdX : kGoLabelX, at.y, 0.0f});
  }
  SetShown(AdIcon, ad);
}

void RouletteView::OnGo() {
  if (_state != State::Stop || _data == nullptr) return;
  if (_data->DuePrize() != nullptr) {
    // The last spin's prize went unanswered (its popup closed some other way): it comes first,
    // so a new spin never takes its place.
    GetEndReward();
    return;
  }
  if (_data->CheckReset(engine::Clock::Now().Hour())) SaveRequest::Request();
  if (Toast::Declined(_data->CanSpin())) return;
  if (!_data->IsAdRoulette()) {
    StartRoulette();
    return;
  }
  PlayVideo(AdType::Roulette, [this] {
    // Only a wheel on screen and at rest starts; a late answer finds none and costs nothing.
    if (!IsActiveAndEnabled() || _state != State::Stop) {
      engine::Log::Error("转盘广告回来时转盘不在等待中，不开始");
      return;
    }
    StartRoulette();
  });
}

void RouletteView::StartRoulette() {
  SetShown(Mask, true);
  std::optional<RouletteConfig> result = _data != nullptr ? _data->StartRoulette(engine::Clock::Now().Hour()) : std::nullopt;
  if (!result) {
    // No spin was taken (nothing left, nothing to win): nothing turns, the screen stays usable.
    SetShown(Mask, false);
    BindValue();
    return;
  }
  if (LeaveCountLabel != nullptr) LeaveCountLabel->SetText(std::to_string(_data->LeaveCount()));
  _index = result->index;
  // The table's order and indices must match the wheel's art; a stray one stops between prizes.
  if (_index < 0 || static_cast<size_t>(_index) >= Items.size())
    engine::Log::Error("转盘结果不在转盘的格子上: " + std::to_string(_index));
  _state = State::Start;
  const float current = Wheel != nullptr ? std::fmod(Wheel->LocalRotation(), 360.0f) : 0.0f;
  _rotationZ = current < 0.0f ? current + 360.0f : current;
  if (AudioManager* audio = AudioManager::Instance()) {
    audio->Roulette();
  } else {
    engine::Log::Error("no AudioManager for the roulette's sound");
  }
}

void RouletteView::Update(float dt) {
  if (_state == State::Stop) return;
  const float target = static_cast<float>(_index) * kSegmentDegrees;
  if (_state == State::Start) {
    _speed = std::clamp(_speed + _acceleration * dt, MinSpeed, MaxSpeed);
    _rotationZ += _speed * dt;
    SetWheelRotation(_rotationZ);
    if (_rotationZ >= target + kStartDegrees) _state = State::End;
    return;
  }
  _speed = std::clamp(_speed - _deceleration * dt, MinSpeed, MaxSpeed);
  _rotationZ += _speed * dt;
  SetWheelRotation(_rotationZ);
  if (_rotationZ < target + kEndDegrees) return;
  // At rest with the drawn segment under the pointer, whatever the last frame's overshoot.
  SetWheelRotation(target + kEndDegrees);
  _rotationZ = 0.0f;
  _state = State::Stop;
  GetEndReward();
}

void RouletteView::GetEndReward() {
  SetShown(Mask, false);
  PlayerData* player = Player();
  if (player == nullptr) {
    engine::Log::Error("ui_roulette: no player record to grant the prize to");
    BindValue();
    return;
  }
  // Counts the spin for tasks whatever the prize; only cash and coins are offered. The prize is the
  // one the record keeps with the spin, the same one the wheel was sent to.
  if (std::optional<FeatureRewardOffer> offer = player->GrantRoulettePrize()) OfferPrize(*offer);
  BindValue();
}

void RouletteView::OfferDuePrize() {
  PlayerData* player = Player();
  if (player == nullptr) return;
  const RoulettePrize* due = player->RouletteData.DuePrize();
  if (due == nullptr) return;
  engine::Log::Info("上次的转盘奖励还没有领取，再次发放: 类型 " + std::to_string(due->RewardType) + " 数量 " +
                    std::to_string(due->Count));
  if (std::optional<FeatureRewardOffer> offer = player->GrantRoulettePrize()) OfferPrize(*offer);
}

void RouletteView::OfferPrize(const FeatureRewardOffer& offer) {
  UIManager* ui = UIManager::Instance();
  if (ui == nullptr) {
    engine::Log::Error("no UIManager to offer the roulette's prize; it stays owed");
    return;
  }
  // Taken or turned down, the prize is owed no more; the popup stores a take's credit and this in
  // one write.
  auto settle = [] {
    if (PlayerData* player = Player()) player->RouletteData.SettlePrize();
  };
  ui->ShowUI("ui_getreward", {GetRewardParam(offer.ad, engine::sat::Cast<int>(offer.count), offer.type,
                                             offer.moneyType, settle, offer.smallGet, settle)});
}

void RouletteView::SetWheelRotation(float degrees) {
  if (Wheel != nullptr) Wheel->SetLocalRotation(degrees);
}

void RouletteView::BindScene(engine::SceneBinder& binder) {
  binder.Node("Wheel", Wheel);
  binder.Refs("Items", Items, engine::SceneBinder::ListKind::Numbered);
  binder.Ref("BackBtn", BackBtn);
  binder.Ref("GoBtn", GoBtn);
  binder.Node("GoLabel", GoLabel);
  binder.Node("AdIcon", AdIcon);
  binder.Ref("LeaveCountLabel", LeaveCountLabel);
  binder.Node("Mask", Mask);
  binder.Value("Acceleration", Acceleration);
  binder.Value("Deceleration", Deceleration);
  binder.Value("MaxSpeed", MaxSpeed);
  binder.Value("MinSpeed", MinSpeed);
}

DH_SCENE_COMPONENT(RouletteView)
