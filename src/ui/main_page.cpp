#include "ui/main_page.h"

#include <algorithm>
#include <string>

#include "player/data_manager.h"
#include "core/tables/config.h"
#include "core/text/localization_manager.h"
#include "core/util/toast.h"
#include "core/util/utils.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/saturating.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "features/guide/guide_task.h"
#include "floor/fly_reward.h"
#include "floor/restaurant_manager.h"
#include "management/manage_types.h"
#include "online/bridge/sdk_manager.h"
#include "player/player_data.h"
#include "ui/views/ui_manager.h"

namespace {

constexpr float kCheckPeriod = 0.1f;       // seconds between the guide-task and clock-in checks
constexpr float kChargePeriod = 60.0f;     // seconds of play per minute of charge income
constexpr float kCountdownStep = 0.5f;     // seconds between refreshes of the double-profit text
constexpr const char* kNoDoubleProfit = "收益翻倍";

void Open(const std::string& viewName) {
  UIManager* ui = UIManager::Instance();
  if (ui == nullptr) {
    engine::Log::Error("no UIManager in the scene to open " + viewName);
    return;
  }
  ui->ShowUI(viewName, {});
}

int PerMinuteIncome(const PlayerData& player) {
  return player.ManageData.DecorationData.EffectValue(EDecorationEffectType::PerMinuteIncome);
}

}  // namespace

void MainPage::Awake() {
  // Clicks of the page's own buttons reach the host's statistics under the page's name.
  UIManager::AddEventButton(node(), node()->Name());
  _flyRewards.clear();
  Connect(HeadBtn, &MainPage::ClickHead);
  Connect(WithDrawBtn, &MainPage::ClickWithDraw);
  Connect(ChargeIncomBtn, &MainPage::ClickChargeIncome);
  Connect(DailyBenefitBtn, &MainPage::ClickDailyBenefit);
  Connect(ClockBtn, &MainPage::ClickClock);
  Connect(LevelUpBtn, &MainPage::ClickLevelUpReward);
  Connect(SevenGoalBtn, &MainPage::ClickSevenGoal);
  Connect(TaskBtn, &MainPage::ClickTask);
  Connect(DoubleProfitBtn, &MainPage::ClickDoubleProfit);
  Connect(RouletteBtn, &MainPage::ClickRoulette);
  Connect(ManageBtn, &MainPage::ClickManage);
  Connect(PublicityBtn, &MainPage::ClickPublicity);
  Connect(SignBtn, &MainPage::ClickSign);
  Connect(GuideTaskBtn, &MainPage::ClickGuideTask);
}

void MainPage::Connect(engine::Button* button, void (MainPage::*handler)()) {
  if (button == nullptr) {
    engine::Log::Warn("the main page is missing one of its buttons");
    return;
  }
  _connections.push_back({button, button->AddListener([this, handler] { (this->*handler)(); })});
}

void MainPage::OnDestroy() {
  for (const Connection& c : _connections) c.button->RemoveListener(c.id);
  _connections.clear();
}

void MainPage::Start() {
  SDKManager::GameEntrance();
  _player = Player();
  _lang = LocalizationManager::Instance();
  if (_player == nullptr) {
    engine::Log::Error("the main page started before the player record was loaded");
    return;
  }
  SDKManager::SDKLogin(_player->GUID);
  if (SDKManager::InAudit()) {
    if (_lang != nullptr) {
      _lang->SwitchAudit();
    } else {
      engine::Log::Error("no text service to switch to the review texts");
    }
  }
  CheckOfflineIncome();
  RestartDoubleProfit();
  StartRoutine(PublicityRoutine());
}

PlayerData* MainPage::Player() {
  if (_player == nullptr) {
    if (DataManager* data = DataManager::Instance()) _player = data->PlayerData();
  }
  return _player;
}

void MainPage::Save() {
  SaveRequest::Request();
}

void MainPage::CheckOfflineIncome() {
  PlayerData* player = Player();
  if (player == nullptr) return;
  const int64_t minutes = std::max<int64_t>(0, player->OfflineTime / 60);
  engine::Log::Info("离线时间为: " + std::to_string(minutes));
  if (minutes >= Config::Get<int>("MinOfflineTime", 1)) {
    const int64_t capped = std::min<int64_t>(minutes, Config::Get<int>("MaxOfflineTime", 300));
    if (UIManager* ui = UIManager::Instance()) {
      ui->ShowUI("ui_offlineincome", {static_cast<int>(capped)});
    } else {
      engine::Log::Error("no UIManager in the scene to open ui_offlineincome");
    }
  }
  player->OfflineTime = 0;
  Save();
}

void MainPage::Update(float dt) {
  if (_player == nullptr) return;

  if (Money != nullptr) Money->SetText(std::to_string(_player->Money));
  if (Gold != nullptr) Gold->SetText(std::to_string(_player->Gold));
  if (ChargeIncomeNum != nullptr) ChargeIncomeNum->SetText(std::to_string(_player->ManageData.ChargeIncome));

  _redPointTime += dt;
  if (_redPointTime >= kCheckPeriod) {
    // At most once per period, however long the frame was.
    _redPointTime = 0.0f;
    CheckGuideTask();
    CheckClock();
  }

  // Every whole minute counts, also the ones a long frame (the game paused in the background)
  // carried in one go.
  _chargeIncomTime += dt;
  while (_chargeIncomTime >= kChargePeriod) {
    engine::Log::Info("增加充值收入: " + std::to_string(PerMinuteIncome(*_player)));
    _chargeIncomTime -= kChargePeriod;
    _player->ManageData.AddChargeIncome();
    Save();
  }

  if (PublicityBar != nullptr) {
    const int max = Config::Get<int>("PublicityMax", 10);
    PublicityBar->SetValue(max > 0 ? static_cast<float>(_player->PublicityLeaveCount) / static_cast<float>(max)
                                   : 0.0f);
  }
}

void MainPage::CheckGuideTask() {
  const GuideTaskConfig* task = GuideTaskRules::CurrentTask(*_player);
  if (task == nullptr) {
    if (GuideTaskBtn != nullptr) GuideTaskBtn->node()->SetActive(false);
    return;
  }
  if (GuideDesc != nullptr) GuideDesc->SetText(GuideTaskRules::ButtonText(*_player, *task));
  if (GuideTaskBtn != nullptr) GuideTaskBtn->node()->SetActive(true);
}

void MainPage::CheckClock() {
  // Clock-in needs no tap: it happens as soon as today's adverts are enough.
  _player->ClockData.TryAutoClock(_player->DailyAdCoin);
}

engine::Routine MainPage::PublicityRoutine() {
  for (;;) {
    // Read every cycle, so a retuned table takes effect with the next refill.
    co_await engine::Wait(static_cast<float>(Config::Get<int>("PublicityTime", 60)));
    if (PlayerData* player = Player()) {
      player->AddPublicityCount(Config::Get<int>("PublicityTimeAddCount", 1));
      Save();
    }
  }
}

void MainPage::RestartDoubleProfit() {
  StopRoutine(_doubleProfitRoutine);
  _doubleProfitRoutine = StartRoutine(DoubleProfitRoutine());
}

engine::Routine MainPage::DoubleProfitRoutine() {
  for (;;) {
    PlayerData* player = Player();
    const int64_t left = player != nullptr ? player->DoubleProfitTimeLeft() : 0;
    if (left <= 0) {
      if (DoubleProfitTxt != nullptr) DoubleProfitTxt->SetText(kNoDoubleProfit);
      co_return;
    }
    if (DoubleProfitTxt != nullptr) DoubleProfitTxt->SetText(TimeUtils::GetCountDownTimeNoHour(static_cast<int>(left)));
    co_await engine::Wait(kCountdownStep);
  }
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
      player->AddGold(engine::sat::Mul(int64_t{num}, PerMinuteIncome(*player)));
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
  Save();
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
      // Once: every pickup would say it again.
      if (!_reportedNoFlight) engine::Log::Warn("the main page has no flight template or container; rewards do not fly");
      _reportedNoFlight = true;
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

void MainPage::ClickHead() { Open("ui_usercenter"); }

void MainPage::ClickWithDraw() {
  // The review build has no cash-out.
  if (SDKManager::InAudit()) return;
  Open("ui_withdraw");
}

void MainPage::ClickChargeIncome() { Open("ui_charge"); }
void MainPage::ClickDailyBenefit() { Open("ui_withDrawVideo"); }
void MainPage::ClickClock() { Open("ui_clock"); }
void MainPage::ClickLevelUpReward() { Open("ui_levelupreward"); }

void MainPage::ClickSevenGoal() {
  PlayerData* player = Player();
  if (player == nullptr) return;
  // Once the seven days are over the button only says so.
  if (!player->SevenGoalDatas.CheckCanOpen()) return;
  Open("ui_sevengoal");
}

void MainPage::ClickTask() { Open("ui_task"); }
void MainPage::ClickDoubleProfit() { Open("ui_doubleprofit"); }
void MainPage::ClickRoulette() { Open("ui_roulette"); }
void MainPage::ClickManage() { Open("ui_manage"); }

void MainPage::ClickPublicity() {
  PlayerData* player = Player();
  if (player == nullptr) return;
  if (player->PublicityLeaveCount > 0) {
    // A free charge brings one more customer in; the count is saved with the next change.
    player->PublicityLeaveCount -= 1;
    if (RestaurantManager* floor = RestaurantManager::Instance()) {
      floor->AddCustomer(1);
    } else {
      engine::Log::Error("publicity used with no restaurant floor to send a customer to");
    }
    return;
  }
  if (SDKManager::InAudit()) {
    Toast::ShowByKey("nopublicity");
    return;
  }
  Open("ui_publicity");
}

void MainPage::ClickSign() { Open("ui_sign"); }
void MainPage::ClickGuideTask() { Open("ui_guidetask"); }

void MainPage::BindScene(engine::SceneBinder& binder) {
  binder.Ref("HeadBtn", HeadBtn);
  binder.Ref("Money", Money);
  binder.Ref("Gold", Gold);
  binder.Ref("WithDrawBtn", WithDrawBtn);
  binder.Ref("ChargeIncomeNum", ChargeIncomeNum);
  binder.Ref("ChargeIncomBtn", ChargeIncomBtn);
  binder.Ref("DailyBenefitBtn", DailyBenefitBtn);
  binder.Ref("ClockBtn", ClockBtn);
  binder.Ref("LevelUpBtn", LevelUpBtn);
  binder.Ref("SevenGoalBtn", SevenGoalBtn);
  binder.Ref("TaskBtn", TaskBtn);
  binder.Ref("DoubleProfitBtn", DoubleProfitBtn);
  binder.Ref("DoubleProfitTxt", DoubleProfitTxt);
  binder.Ref("RouletteBtn", RouletteBtn);
  binder.Ref("ManageBtn", ManageBtn);
  binder.Ref("PublicityBtn", PublicityBtn);
  binder.Ref("SignBtn", SignBtn);
  binder.Ref("PublicityBar", PublicityBar);
  binder.Ref("GuideTaskBtn", GuideTaskBtn);
  binder.Ref("GuideDesc", GuideDesc);
  binder.Ref("FlyObj", FlyObj);
  binder.Node("FlyContent", FlyContent);
  binder.Node("FlyEndPoint1", FlyEndPoint1);
  binder.Node("FlyEndPoint2", FlyEndPoint2);
}

DH_SCENE_COMPONENT(MainPage)
