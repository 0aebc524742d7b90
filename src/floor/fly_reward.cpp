#include "floor/fly_reward.h"

#include <vector>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"

namespace {
std::function<void()>& MoneySound() {
  static std::function<void()> play;
  return play;
}
}  // namespace

void FlyReward::SetMoneySound(std::function<void()> play) { MoneySound() = std::move(play); }

void FlyReward::Init(engine::Vec3 start, engine::Vec3 target, ERewardType type,
                     std::function<void()> onFinished) {
  const char* sprite = type == ERewardType::Money ? "ui_icon_hb_2" : "ui_icon_cp_6";
  // The loader leaves out icons that did not bind; one set to none by code is dropped here.
  std::erase(Items, nullptr);
  for (engine::Image* item : Items) {
    item->SetSprite(sprite);
    item->SetNativeSize();
  }
  node()->SetWorldPosition(start);
  _target = target;
  _speed = kSpeed;
  _onFinished = std::move(onFinished);
  _waitTime = 0.0f;
  _playingTime = 0.0f;
  // Off and on again: a reused flight starts over like a new one.
  node()->SetActive(false);
  node()->SetActive(true);
  index = 0;
  _playing = true;
  _flying = true;
  for (engine::Image* item : Items) {
    item->node()->SetActive(true);
    item->node()->SetWorldPosition(start);
  }
  if (MoneySound()) MoneySound()();
}

void FlyReward::Update(float dt) {
  if (_flying) {
    _waitTime += dt;
    // One more icon leaves every tenth of a second.
    index = 0;
    while (index < 4 && _waitTime >= kLaunchGap * static_cast<float>(index + 1)) ++index;
    const int last = static_cast<int>(Items.size()) - 1;
    // With no icon to watch, the flight is over as soon as it began.
    if (last < 0) Arrived();
    const float step = dt * _speed;
    for (int i = 0; i <= index && i <= last; ++i) {
      engine::Node* icon = Items[static_cast<size_t>(i)]->node();
      const engine::Vec3 at = icon->WorldPosition();
      const engine::Vec3 d = _target - at;
      const float distance = d.Length();
      if (distance < step || distance == 0.0f) {
        icon->SetWorldPosition(_target);
        icon->SetActive(false);
        if (i == last || i == 4) Arrived();
      } else {
        icon->SetWorldPosition(at + d * (step / distance));
      }
    }
  }
  if (_playing) {
    _playingTime += dt;
    if (_playingTime >= kPlayTime) {
      _playingTime = 0.0f;
      _playing = false;
    }
  }
}

void FlyReward::Arrived() {
  _flying = false;
  // Once, for the fifth icon: an arrived icon passes this test again every frame.
  if (_onFinished) {
    std::function<void()> finished = std::move(_onFinished);
    _onFinished = nullptr;
    finished();
  }
}

void FlyReward::BindScene(engine::SceneBinder& binder) { binder.Refs("Items", Items); }

void FlyReward::RemapReferences(const engine::CloneMap& map) {
  for (engine::Image*& item : Items) item = map.Map(item);
}

DH_SCENE_COMPONENT(FlyReward)
