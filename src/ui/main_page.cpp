#include "ui/main_page.h"

#include <string>

#include "core/storage/data_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "floor/fly_reward.h"
#include "floor/restaurant_manager.h"
#include "management/manage_types.h"
#include "online/bridge/sdk_manager.h"
#include "player/player_data.h"

void MainPage::Start() {
  if (DataManager* data = DataManager::Instance()) _player = data->PlayerData();
  if (_player == nullptr) engine::Log::Error("the main page started before the player record was loaded");
}

PlayerData* MainPage::Player() {
  if (_player == nullptr) {
    if (DataManager* data = DataManager::Instance()) _player = data->PlayerData();
  }
  return _player;
}

void MainPage::AddReward(int type, int num, EGetMoneyType getMoneyType) {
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
    case ERewardType::TimeGold:
      // num minutes of the decorations' income.
      player->AddGold(static_cast<int64_t>(num) *
                      player->ManageData.DecorationData.EffectValue(EDecorationEffectType::PerMinuteIncome));
      break;
    case ERewardType::Customer:
      if (RestaurantManager* floor = RestaurantManager::Instance()) {
        floor->AddCustomer(num);
      } else {
        engine::Log::Error("customers granted with no restaurant floor to send them to");
      }
      break;
    case ERewardType::RMB:
    case ERewardType::Unknow:
      break;
  }
  if (DataManager* data = DataManager::Instance()) data->SavePlayerData();
}

void MainPage::GenerateFlyRed(engine::Vec3 start, ERewardType type, std::function<void()> onFinished) {
  // Cash is not shown in audit mode.
  if (SDKManager::InAudit() && type == ERewardType::Money) {
    if (onFinished) onFinished();
    return;
  }
  FlyReward* fly = CheckFlyRed();
  if (fly == nullptr) {
    if (FlyObj == nullptr || FlyContent == nullptr) {
      engine::Log::Error("the main page has no flight template or container");
      if (onFinished) onFinished();
      return;
    }
    engine::Node* copy = engine::Instantiate(*FlyObj->node(), FlyContent);
    fly = copy->GetComponent<FlyReward>();
    if (fly == nullptr) {
      engine::Log::Error("the flight template lost its FlyReward when copied");
      if (onFinished) onFinished();
      return;
    }
    _flyRewards.push_back(fly);
  }
  engine::Node* end = type == ERewardType::Money ? FlyEndPoint1 : FlyEndPoint2;
  const engine::Vec3 target = end != nullptr ? end->WorldPosition() : start;
  fly->Init(start, target, type, std::move(onFinished));
}

FlyReward* MainPage::CheckFlyRed() const {
  for (FlyReward* fly : _flyRewards)
    if (!fly->Playing()) return fly;
  return nullptr;
}

void MainPage::BindScene(engine::SceneBinder& binder) {
  binder.Ref("FlyObj", FlyObj);
  binder.Node("FlyContent", FlyContent);
  binder.Node("FlyEndPoint1", FlyEndPoint1);
  binder.Node("FlyEndPoint2", FlyEndPoint2);
}

DH_SCENE_COMPONENT(MainPage)
