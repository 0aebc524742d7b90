#pragma once
// The one way money moves. Every reward in the game is credited through AddReward, whoever offers
// it (a pickup on the floor, a popup, a feature screen). While the main scene runs, the economy
// also pays the per-minute charge income, refills the publicity charges over time and, at start,
// offers the offline income. It sits below the floor and the views: customers granted as a reward
// go through its customer port, the offline-income offer through the view port of core, and every
// change asks for a save through the save port.
#include <cstdint>

#include "core/types/reward_types.h"
#include "engine/routine.h"
#include "engine/singleton.h"

class PlayerData;

class Economy : public engine::SingletonBehaviour<Economy> {
 public:
  // Credits `num` of reward kind `type` (an ERewardType number) and saves, whatever the kind.
  void AddReward(int type, int num, EGetMoneyType getMoneyType);
  // Opens the offline-income offer when the player was away long enough; the offline time is
  // used up either way.
  void CheckOfflineIncome();
  // The counter's coins taken (the charge popup): `multiplier` times the charge income is credited
  // and counted for the charge tasks, and the counter starts again from 0. The coins credited.
  int CollectChargeIncome(int multiplier);
  // The offline income taken (the offline popup's close): `gold` coins, twice when doubled. The
  // counter's coins were earned in the same hours away, so they are part of it: the counter starts
  // again from 0. The coins credited; nothing changes for 0.
  int64_t CollectOfflineIncome(int64_t gold, bool doubled);
  // The main page's publicity button: with a free charge left, one is spent and one more customer
  // sent in (no save of its own: the count goes with the next one). False, nothing changed, when
  // none is left.
  bool SpendPublicity();

  // Read access for tools and tests: seconds toward the next minute of charge income.
  float ChargeIncomTime() const { return _chargeIncomTime; }

 protected:
  void Start() override;
  void Update(float dt) override;

 private:
  // The player record; taken at start, or on first use by a reward that comes earlier.
  PlayerData* Player();
  engine::Routine PublicityRoutine();

  PlayerData* _player = nullptr;
  float _chargeIncomTime = 0.0f;   // seconds toward the next minute of charge income
};
