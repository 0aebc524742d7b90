/*
 * Keeps the main screen in step with the player record and turns button taps into opened screens.
 * Start fetches the record, logs in and starts the double-profit countdown. From then on Update
 * copies the counters to their labels each frame and runs the guide-task and clock-in checks on a
 * slower timer, while a routine drives the countdown by itself. Reward flights arrive through the
 * flight port, reuse idle flight objects and take the caller's callback with them. Update does
 * nothing until the record pointer is set; Player() looks for it again whenever a caller needs it.
 */
#include "ui/main_page.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/services.h"
#include "economy/economy.h"
#include "player/data_manager.h"
#include "core/tables/config.h"
#include "core/tables/table_manager.h"
#include "core/text/localization_manager.h"
#include "core/util/toast.h"
#include "core/util/utils.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "player/guide_task_rules.h"
#include "floor/fly_reward.h"
#include "online/bridge/sdk_manager.h"
#include "player/player_data.h"
#include "ui/roulette/roulette_view.h"
#include "ui/views/ui_manager.h"

namespace {

constexpr float kCheckPeriod = 0.1f;       // seconds between the guide-task and clock-in checks
constexpr float kCountdownStep = 0.5f;     // seconds between refreshes of the double-profit text
constexpr const char* kNoDoubleProfit = "收益翻倍";

// A counter's digits, written on the stack: the counters are set every frame and mostly unchanged.
class WholeNumber {
 public:
  // The longest int64_t, -9223372036854775808, takes 20 characters, so the 24-byte buffer always
  // suffices and the conversion's error code needs no check.
  explicit WholeNumber(int64_t value) { _end = std::to_chars(_digits, _digits + sizeof _digits, value).ptr; }
  // The view points into this object and has no terminating zero. It is valid while the object
  // lives; a temporary passed straight to SetText lasts until that call returns.
  std::string_view Text() const { return {_digits, static_cast<size_t>(_end - _digits)}; }

 private:
  char _digits[24];
  char* _end;
};

void Open(const std::string& viewName) {
  UIManager* ui = UIManager::Instance();
  if (ui == nullptr) {
    engine::Log::Error("no UIManager in the scene to open " + viewName);
    return;
  }
  ui->ShowUI(viewName, {});
}

}  // namespace

MainPage::MainPage() {
  // A page that is not the singleton instance leaves the port alone, so a duplicate cannot take
  // flights away from the first page.
  if (Instance() == this) FlightPort::Install(this);
}

MainPage::~MainPage() {
  // Clears the port only if it still points here; another page's installation is left in place.
  if (FlightPort::Current() == this) FlightPort::Install(nullptr);
}

void MainPage::Awake() {
  // Clicks of the page's own buttons reach the host's statistics under the page's name.
  UIManager::AddEventButton(node(), node()->Name());
  // The list holds plain pointers to flight copies and starts empty; GenerateFlyRed fills it on
  // demand.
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
  // A missing button costs a warning and its own click, and the remaining buttons are still
  // connected.
  if (button == nullptr) {
    engine::Log::Warn("the main page is missing one of its buttons");
    return;
  }
  _connections.Add(*button, [this, handler] { (this->*handler)(); });
}

void MainPage::OnDestroy() {
  // Each connected handler captures this page, so none may stay connected after it is destroyed.
  _connections.Clear();
}

void MainPage::Start() {
  SDKManager::GameEntrance();
  // Fetched before the login, which needs the record's GUID. If it is null, Start ends below, and
  // with it the login, the switch to review texts, the countdown and the due prize.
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
  RestartDoubleProfit();
  RouletteView::OfferDuePrize();
}

// Only a found record is cached. A null result is looked up again on the next call, so a reward
// that arrives later can still set _player, and Update begins to work from then on.
PlayerData* MainPage::Player() {
  if (_player == nullptr) {
    if (DataManager* data = DataManager::Instance()) _player = data->PlayerData();
  }
  return _player;
}

void MainPage::Update(float dt) {
  if (_player == nullptr) return;

  if (Money != nullptr) Money->SetText(WholeNumber(_player->Money).Text());
  if (Gold != nullptr) Gold->SetText(WholeNumber(_player->Gold).Text());
  if (ChargeIncomeNum != nullptr) ChargeIncomeNum->SetText(WholeNumber(_player->ManageData.ChargeIncome).Text());

  // With frames of 0.04 s the sum goes 0.04, 0.08, 0.12, so the checks run on the third frame. The
  // 0.02 s left over is dropped, not carried into the next period.
  _redPointTime += dt;
  if (_redPointTime >= kCheckPeriod) {
    // At most once per period, however long the frame was.
    _redPointTime = 0.0f;
    CheckGuideTask();
    CheckClock();
  }

  if (PublicityBar != nullptr) {
    const int max = _publicityMax.Get();
    // A maximum of zero or less shows an empty bar instead of dividing by it. With 3 charges left
    // and a maximum of 10 the value is 0.3.
    PublicityBar->SetValue(max > 0 ? static_cast<float>(_player->PublicityLeaveCount) / static_cast<float>(max)
                                   : 0.0f);
  }
}

void MainPage::CheckGuideTask() {
  const GuideTaskConfig* task = GuideTaskRules::CurrentTask(*_player);
  // No current task hides the banner but leaves _guideShown as it is; the comparison below notices
  // when the next task differs.
  if (task == nullptr) {
    if (GuideTaskBtn != nullptr) GuideTaskBtn->node()->SetActive(false);
    return;
  }
  const bool done = _player->CheckGuideTaskComplete(*task);
  if (GuideDesc != nullptr) {
    // Made again only when what it says can have changed: another task or its completion, other
    // tables or texts, or the label set by someone else since.
    const LocalizationManager* texts = LocalizationManager::Instance();
    const GuideBanner now{task, done, TableManager::Revision(), texts != nullptr ? texts->Revision() : 0,
                          GuideDesc->revision()};
    if (!(now == _guideShown)) {
      GuideDesc->SetText(GuideTaskRules::ButtonText(*task, done));
      _guideShown = now;
      // Read again after the write, since SetText may itself change the label's revision. With the
      // older value kept, the page's own write would look like someone else's and the text would
      // be made again at the next check.
      _guideShown.label = GuideDesc->revision();
    }
  }
  if (GuideTaskBtn != nullptr) GuideTaskBtn->node()->SetActive(true);
}

void MainPage::CheckClock() {
  // Clock-in needs no tap: it happens as soon as today's adverts are enough.
  _player->ClockData.TryAutoClock(_player->DailyAdCoin);
}

void MainPage::RestartDoubleProfit() {
  // The old routine is stopped first, otherwise two loops would write to the same label.
  StopRoutine(_doubleProfitRoutine);
  _doubleProfitRoutine = StartRoutine(DoubleProfitRoutine());
}

engine::Routine MainPage::DoubleProfitRoutine() {
  // Each pass asks the record for the time left instead of counting down itself, so a late wake-up
  // adds no error and time added while it runs is picked up. At zero the routine ends for good; a
  // later double-profit period needs RestartDoubleProfit to be shown.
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

// Each early exit below calls onFinished at once, so a caller that waits for it carries on even
// when nothing flies. Otherwise the callback is moved into the flight.
void MainPage::GenerateFlyRed(engine::Vec3 start, ERewardType type, std::function<void()> onFinished) {
  // Cash is not shown in audit mode.
  if (SDKManager::InAudit() && type == ERewardType::Money) {
    if (onFinished) onFinished();
    return;
  }
  // An idle flight is reused before a new one is copied, so the list grows to the number that
  // overlapped: after three at once, a later single flight takes one of those three.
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
  // Every kind other than Money goes to the coin counter. If the end point is missing, the target
  // is the start position, so the flight still runs and still receives the callback.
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
  const Verdict open = player->SevenGoalDatas.CheckCanOpen();
  // An event found over has just been marked ended on the record.
  if (!open) SaveRequest::Request();
  // Comes after the save request above, because this return would otherwise skip it and the ended
  // mark would not be queued for saving.
  if (Toast::Declined(open)) return;
  Open("ui_sevengoal");
}

void MainPage::ClickTask() { Open("ui_task"); }
void MainPage::ClickDoubleProfit() { Open("ui_doubleprofit"); }
void MainPage::ClickRoulette() { Open("ui_roulette"); }
void MainPage::ClickManage() { Open("ui_manage"); }

void MainPage::ClickPublicity() {
  PlayerData* player = Player();
  if (player == nullptr) return;
  Economy* economy = Economy::Instance();
  if (economy == nullptr) {
    engine::Log::Error("publicity button with no economy to spend the charge");
    return;
  }
  // A charge is spent first, and success ends the click without opening anything. Only a failed
  // spend leads on: to a toast in the review build, to the publicity screen elsewhere.
  if (economy->SpendPublicity()) return;
  if (SDKManager::InAudit()) {
    Toast::ShowByKey("nopublicity");
    return;
  }
  Open("ui_publicity");
}

void MainPage::ClickSign() { Open("ui_sign"); }
void MainPage::ClickGuideTask() { Open("ui_guidetask"); }

// The strings are the keys the scene uses, so a key changed here must change in the scene too. Ref
// binds components such as buttons and labels; Node binds bare nodes.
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
