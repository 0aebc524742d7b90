#pragma once
// The main screen's overlay. Every reward in the game is credited through AddReward, and every coin
// or cash flight to the counters starts at GenerateFlyRed.
#include <functional>
#include <vector>

#include "engine/math.h"
#include "engine/singleton.h"
#include "player/reward_types.h"

class FlyReward;
class PlayerData;
namespace engine {
class Node;
class SceneBinder;
}

class MainPage : public engine::SingletonBehaviour<MainPage> {
 public:
  // Scene references.
  FlyReward* FlyObj = nullptr;             // template of the flight
  engine::Node* FlyContent = nullptr;      // parent of the flights
  engine::Node* FlyEndPoint1 = nullptr;    // the cash counter
  engine::Node* FlyEndPoint2 = nullptr;    // the coin counter

  // Credits `num` of reward kind `type` (an ERewardType number) and saves.
  void AddReward(int type, int num, EGetMoneyType getMoneyType);
  // Flies icons from `start` (world position) to the counter of that kind.
  void GenerateFlyRed(engine::Vec3 start, ERewardType type, std::function<void()> onFinished);
  // The first flight that is no longer playing, or null.
  FlyReward* CheckFlyRed() const;

  const std::vector<FlyReward*>& FlyRewards() const { return _flyRewards; }

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Start() override;

 private:
  // The player record; taken at start, or on first use by a reward that comes earlier.
  PlayerData* Player();

  PlayerData* _player = nullptr;
  std::vector<FlyReward*> _flyRewards;
};
