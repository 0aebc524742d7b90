/*
 * Credits rewards to the player record and runs the timed income around it. Start offers the
 * offline income and launches the refill routine, Update turns play time into charge income, and
 * the collect methods empty the counter and pay out through AddReward. They share one cached
 * record pointer, filled by Player. AddReward ends in a save request, so the collect methods make
 * none themselves.
 */
#include "economy/economy.h"

#include <algorithm>
#include <string>

#include "core/services.h"
#include "core/tables/config.h"
#include "economy/customer_port.h"
#include "engine/log.h"
#include "engine/saturating.h"
#include "engine/scene.h"
#include "features/tasks/task_data.h"
#include "management/manage_types.h"
#include "player/data_manager.h"
#include "player/player_data.h"

namespace {

constexpr float kChargePeriod = 60.0f;     // seconds of play per minute of charge income

// TimeGold rewards multiply by this, while Update only logs it and leaves the crediting to
// AddChargeIncome.
int PerMinuteIncome(const PlayerData& player) {
  return player.ManageData.DecorationData.EffectValue(EDecorationEffectType::PerMinuteIncome);
}

}  // namespace

void Economy::Start() {
  _player = Player();
  if (_player == nullptr) {
    engine::Log::Error("the economy started before the player record was loaded");
    return;
  }
  CheckOfflineIncome();
  StartRoutine(PublicityRoutine());
}

// Keeps looking until the data manager has a record, then holds that pointer for good, so the
// record must outlive this component.
PlayerData* Economy::Player() {
  if (_player == nullptr) {
    if (DataManager* data = DataManager::Instance()) _player = data->PlayerData();
  }
  return _player;
}

void Economy::CheckOfflineIncome() {
  PlayerData* player = Player();
  if (player == nullptr) return;
  // Whole minutes only, so 119 seconds count as 1; a negative time counts as 0.
  const int64_t minutes = std::max<int64_t>(0, player->OfflineTime / 60);
  engine::Log::Info("离线时间为: " + std::to_string(minutes));
  if (minutes >= Config::Get<int>("MinOfflineTime", 1)) {
    // The cap is an int, so the cast below cannot overflow. With the default of 300, an absence of
    // 500 minutes is offered as 300.
    const int64_t capped = std::min<int64_t>(minutes, Config::Get<int>("MaxOfflineTime", 300));
    ViewRequests::Open("ui_offlineincome", {static_cast<int>(capped)});
  }
  player->OfflineTime = 0;
  SaveRequest::Request();
}

void Economy::Update(float dt) {
  if (_player == nullptr) return;
  // Every whole minute counts, also the ones a long frame (the game paused in the background)
  // carried in one go.
  _chargeIncomTime += dt;
  while (_chargeIncomTime >= kChargePeriod) {
    engine::Log::Info("增加充值收入: " + std::to_string(PerMinuteIncome(*_player)));
    // Subtracting keeps the remainder: 150 seconds pay two minutes and leave 30 toward the next.
    _chargeIncomTime -= kChargePeriod;
    _player->ManageData.AddChargeIncome();
    SaveRequest::Request();
  }
}

int Economy::CollectChargeIncome(int multiplier) {
  PlayerData* player = Player();
  if (player == nullptr) {
    engine::Log::Error("no player record to take the charge income into");
    return 0;
  }
  // A doubled take is doubled once: the coins and the task count both get twice the income.
  const int take = engine::sat::Mul(player->ManageData.ChargeIncome, multiplier);
  player->TaskData.AddTaskCount(ETaskType::Charge, take);
  // Cleared only after take is worked out: 40 coins at multiplier 2 still pay 80.
  player->ManageData.ChargeIncome = 0;
  AddReward(static_cast<int>(ERewardType::Gold), take, EGetMoneyType::Board);
  return take;
}

int64_t Economy::CollectOfflineIncome(int64_t gold, bool doubled) {
  PlayerData* player = Player();
  if (player == nullptr) {
    engine::Log::Error("no player record to take the offline income into");
    return 0;
  }
  if (gold <= 0) return 0;
  const int64_t take = engine::sat::Mul(gold, int64_t{doubled ? 2 : 1});
  player->ManageData.ChargeIncome = 0;
  AddReward(static_cast<int>(ERewardType::Gold), engine::sat::Cast<int>(take), EGetMoneyType::Board);
  return take;
}

bool Economy::SpendPublicity() {
  PlayerData* player = Player();
  if (player == nullptr || player->PublicityLeaveCount <= 0) return false;
  player->PublicityLeaveCount -= 1;
  if (CustomerPort* floor = CustomerPort::Current()) {
    floor->AddCustomer(1);
  } else {
    engine::Log::Error("publicity used with no restaurant floor to send a customer to");
  }
  return true;
}

// Waits before it adds, so the first refill comes one full period after Start. The wait also hands
// control back to the frame loop on each pass.
engine::Routine Economy::PublicityRoutine() {
  for (;;) {
    // Read every cycle, so a retuned table takes effect with the next refill.
    co_await engine::Wait(static_cast<float>(Config::Get<int>("PublicityTime", 60)));
    if (PlayerData* player = Player()) {
      player->AddPublicityCount(Config::Get<int>("PublicityTimeAddCount", 1));
      SaveRequest::Request();
    }
  }
}

void Economy::AddReward(int type, int num, EGetMoneyType getMoneyType) {
  engine::Log::Info("获得奖励: " + std::to_string(type) + " 数量: " + std::to_string(num));
  const ERewardType kind = Convert2RewardType(type);
  PlayerData* player = Player();
  if (player == nullptr) {
    engine::Log::Error("a reward cannot be credited without the player record");
    return;
  }
  switch (kind) {
    case ERewardType::Money:
      player->AddMoney(num, getMoneyType);
      break;
    case ERewardType::Gold:
      player->AddGold(num);
      break;
    // Widening num first keeps the product from overflowing an int: 30 minutes at 200 a minute add
    // 6000 gold.
    case ERewardType::TimeGold:
      // num minutes of the decorations' income.
      player->AddGold(engine::sat::Mul(int64_t{num}, PerMinuteIncome(*player)));
      break;
    case ERewardType::Customer:
      if (CustomerPort* floor = CustomerPort::Current()) {
        floor->AddCustomer(num);
      } else {
        engine::Log::Error("customers granted with no restaurant floor to send them to");
      }
      break;
    // These kinds credit nothing here but still reach the save request below.
    case ERewardType::RMB:
    case ERewardType::Unknow:
      break;
  }
  SaveRequest::Request();
}

DH_SCENE_COMPONENT(Economy)
