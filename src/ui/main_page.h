#pragma once
// The main screen's overlay: the cash and coin counters, the charge income waiting on the counter,
// the publicity gauge, the double-profit countdown, the guide-task banner and the buttons that open
// every feature. The money itself moves through the economy (src/economy/); the page shows it.
// Every coin or cash flight to the counters starts at GenerateFlyRed; the floor reaches it through
// its flight port, which the page serves while it exists.
#include <cstdint>
#include <functional>
#include <vector>

#include "core/tables/config.h"
#include "engine/button.h"
#include "engine/math.h"
#include "engine/routine.h"
#include "engine/singleton.h"
#include "core/types/reward_types.h"
#include "floor/flight_port.h"

class FlyReward;
struct GuideTaskConfig;
class LocalizationManager;
class PlayerData;
namespace engine {
class Label;
class Node;
class SceneBinder;
class Slider;
}  // namespace engine

class MainPage : public engine::SingletonBehaviour<MainPage>, public FlightPort {
 public:
  MainPage();
  ~MainPage() override;

  // Scene references.
  engine::Button* HeadBtn = nullptr;
  engine::Label* Money = nullptr;            // the player's cash, ten-thousandths of a yuan
  engine::Label* Gold = nullptr;             // the player's coins
  engine::Button* WithDrawBtn = nullptr;
  engine::Label* ChargeIncomeNum = nullptr;
  engine::Button* ChargeIncomBtn = nullptr;
  engine::Button* DailyBenefitBtn = nullptr;
  engine::Button* ClockBtn = nullptr;
  engine::Button* LevelUpBtn = nullptr;
  engine::Button* SevenGoalBtn = nullptr;
  engine::Button* TaskBtn = nullptr;
  engine::Button* DoubleProfitBtn = nullptr;
  engine::Label* DoubleProfitTxt = nullptr;
  engine::Button* RouletteBtn = nullptr;
  engine::Button* ManageBtn = nullptr;
  engine::Button* PublicityBtn = nullptr;
  engine::Button* SignBtn = nullptr;
  engine::Slider* PublicityBar = nullptr;    // charges left / "PublicityMax"
  engine::Button* GuideTaskBtn = nullptr;    // shown only while a guide task is active
  engine::Label* GuideDesc = nullptr;
  FlyReward* FlyObj = nullptr;               // template of the flight
  engine::Node* FlyContent = nullptr;        // parent of the flights
  engine::Node* FlyEndPoint1 = nullptr;      // the cash counter
  engine::Node* FlyEndPoint2 = nullptr;      // the coin counter

  // Flies icons from `start` (world position) to the counter of that kind.
  void GenerateFlyRed(engine::Vec3 start, ERewardType type, std::function<void()> onFinished) override;
  // The first flight that is no longer playing, or null.
  FlyReward* CheckFlyRed() const;
  // Starts the double-profit countdown display over; exactly one display runs afterwards.
  void RestartDoubleProfit();
  // Kept for the review build's hooks; nothing to do.
  void Audit() {}

  // Button handlers.
  void ClickHead();
  void ClickWithDraw();
  void ClickChargeIncome();
  void ClickDailyBenefit();
  void ClickClock();
  void ClickLevelUpReward();
  void ClickSevenGoal();
  void ClickTask();
  void ClickDoubleProfit();
  void ClickRoulette();
  void ClickManage();
  void ClickPublicity();
  void ClickSign();
  void ClickGuideTask();

  // Read access for tools and tests.
  const std::vector<FlyReward*>& FlyRewards() const { return _flyRewards; }
  const engine::RoutineHandle& DoubleProfitDisplay() const { return _doubleProfitRoutine; }

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;
  void Start() override;
  void Update(float dt) override;
  void OnDestroy() override;

 private:

  // The player record; taken at start, or on first use by a reward that comes earlier.
  PlayerData* Player();
  void CheckGuideTask();
  void CheckClock();
  void Connect(engine::Button* button, void (MainPage::*handler)());
  engine::Routine DoubleProfitRoutine();

  PlayerData* _player = nullptr;
  LocalizationManager* _lang = nullptr;
  std::vector<FlyReward*> _flyRewards;
  bool _reportedNoFlight = false;
  float _redPointTime = 0.0f;      // seconds toward the next 0.1-second checks
  ConfigValue<int> _publicityMax{"PublicityMax", 10};  // read every frame
  // What the guide-task banner's text was made from.
  struct GuideBanner {
    const GuideTaskConfig* task = nullptr;
    bool done = false;
    uint64_t tables = 0;
    uint64_t texts = 0;
    unsigned label = 0;
    bool operator==(const GuideBanner&) const = default;
  };
  GuideBanner _guideShown;
  engine::ButtonConnections _connections;
  engine::RoutineHandle _doubleProfitRoutine;
};
