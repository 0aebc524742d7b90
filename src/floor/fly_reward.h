#pragma once
// Five coin or cash icons that fly, one after another, from where a reward was earned to the
// matching counter of the main page.
#include <functional>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "core/types/reward_types.h"

namespace engine {
class Image;
class SceneBinder;
}

class FlyReward : public engine::ComponentOf<FlyReward> {
 public:
  // Scene references: the flying icons, five in the template.
  std::vector<engine::Image*> Items;

  // Starts a flight from `start` to `target` (world positions). `onFinished` runs once, when the
  // last icon arrives.
  void Init(engine::Vec3 start, engine::Vec3 target, ERewardType type, std::function<void()> onFinished);
  // Busy for 1.6 seconds from the start; the pool may reuse it after that even if an icon is
  // still on its way.
  bool Playing() const { return _playing; }
  bool Flying() const { return _flying; }
  int LaunchedIndex() const { return index; }

  // The sound of money that every flight plays. The audio service installs it; until then the
  // flights are silent.
  static void SetMoneySound(std::function<void()> play);

  void BindScene(engine::SceneBinder& binder) override;
  void RemapReferences(const engine::CloneMap& map) override;

 protected:
  void Update(float dt) override;

 private:
  void Arrived();

  static constexpr float kSpeed = 1500.0f;  // scene units per second
  static constexpr float kLaunchGap = 0.1f;
  static constexpr float kPlayTime = 1.6f;

  engine::Vec3 _target;
  float _speed = kSpeed;
  std::function<void()> _onFinished;
  bool _playing = false;
  bool _flying = false;
  float _playingTime = 0.0f;
  float _waitTime = 0.0f;
  int index = 0;  // highest icon launched so far
};
