/*
 * Changes and queries the player record: its creation, the daily reset, balances, experience,
 * timed bonuses and advert chances. A new record goes through CreatePlayerData and then Init,
 * while a loaded one skips both; either way DailyRefresh follows, and UpdateTime then runs with
 * each update of the owner. The methods here change fields without asking for a save, so the
 * caller has to request one. Most balances and counters use saturating arithmetic, which stops at
 * the type's limits instead of wrapping.
 */
#include "player/player_data.h"

#include <algorithm>

#include "core/services.h"
#include "core/tables/config.h"
#include "core/tables/table_manager.h"
#include "core/util/utils.h"
#include "engine/device.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/saturating.h"
#include "features/guide/guide_task.h"
#include "management/manage_tables.h"
#include "player/red_pocket_log.h"
#include "core/tables/level_up_table.h"

namespace {

// Advert coins that watching adverts can earn in one day.
constexpr int kDailyAdCoinMax = 50;
// Double profit never reaches further ahead than this.
constexpr int64_t kDoubleProfitCapSeconds = 60 * 60;

engine::DateTime Now() { return engine::Clock::Now(); }

}  // namespace

PlayerData PlayerData::CreatePlayerData() {
  PlayerData p;
  p.IsNewPlayer = true;
  p.PlayerLevel = 1;
  p.Money = Config::Get<int>("InitMoney", 1000);
  // Enough for the first-play guide's purchase, so the guide never takes what the player lacks.
  p.Gold = Config::Get<int>("InitGold", 200);
  // Ranges exclude their upper bound, as the ids and names have always been drawn.
  p.NickName = "游客" + std::to_string(Utils::RandomRange(10000, 99999 - 1));
  p.Id = std::to_string(Utils::RandomRange(100000000, 999999999 - 1));
  p.HeadName = "icon_head_" + std::to_string(Utils::RandomRange(1, 16 - 1));
  p.WithDrawVideoDataList.clear();
  p.LoginDateTime = engine::FormatDateTime(Now());
  p.InGuide = true;
  p.GuideStep = 1;
  if (auto* guide = TableManager::GetTable<GuideTaskTbl>(); guide && !guide->list.empty())
    p.GuideTaskId = guide->list.front().id;
  p.GUID = engine::Random::NewGuid();
  p.BindWeChat = false;
  p.RedRecordList.clear();
  // The host knows the player under this first GUID; the game server under the one below.
  if (HostReports* host = HostReports::Current()) host->SDKRegister(p.GUID);
  const std::string device = engine::Device::UniqueIdentifier();
  // A device id of 64 characters or more is cut to its first 64, so a new record on the same
  // device gets the same GUID again. A shorter one, say 36 characters, is not used and a random
  // GUID takes its place.
  p.GUID = device.size() >= 64 ? device.substr(0, 64) : engine::Random::NewGuid();
  p.AdCoin = p.AdConut = p.TotalADCount = p.DailyAdCoin = 0;
  return p;
}

// For new records only: on a loaded one it would wipe progress such as the sign-in count.
// ManageData.Init has to come before the loop, which reads the unlocked decorations; ids without a
// table row are skipped.
void PlayerData::Init() {
  WithDrawData.Init();
  SignData.SignCount = 0;
  SevenGoalDatas.Init();
  RestaurantData.Init();
  ManageData.Init();
  // The init decorations come with their dining tables.
  for (int id : ManageData.DecorationData.Unlocked)
    if (const auto* row = TableManager::GetConfig<DecorationTbl, DecorationConfig>(id)) OpenTableOf(*row);
  ClockData.Init();
  PublicityLeaveCount = Config::Get<int>("PublicityInitCount", 10);
  DailyGoldCount = Config::Get<int>("DailyGoldCount", 50);
}

void PlayerData::DailyRefresh() {
  RedPocketLog::Tidy(RedRecordList, Now());
  SevenGoalDatas.NowDay();
  SevenGoalDatas.CheckTask();
  WithDrawData.CheckDate();

  // The steps above run at every load, those below only on the first load of a day. The login date
  // is moved to now together with the counters, so the next call is measured against this refresh.
  if (!TimeUtils::IsDailyFirst(getLoginDataTime().Ticks())) return;
  TodayOnlineTime = 0;
  setLoginDataTime(Now());
  TaskData.ResetDailyTask();
  DailyAdCoin = 0;
  SignData.CheckNewMonth();
  ClockData.CheckReset();
  RouletteData.NewDay();
  EventCount = 0;
  DoubleProfitCount = 0;
  OfflineIncomDoubleCount = 0;
  PublicityLeaveCount = Config::Get<int>("PublicityInitCount", 10);
  PublicityAdCount = 0;
  DailyGoldCount = Config::Get<int>("DailyGoldCount", 50);
}

void PlayerData::UpdateTime(float deltaTime) {
  TodayOnlineTime += deltaTime;
  TotalOnlineTime += deltaTime;
  // The last step can overshoot, for example from 0.01 to just below zero, and the value then
  // stays there. Readers must therefore test for greater than zero, as GetGold does, and not for
  // equality.
  if (DailyGoldCountDown > 0) DailyGoldCountDown -= deltaTime;
}

engine::DateTime PlayerData::getLoginDataTime() const {
  if (auto moment = engine::ParseDateTime(LoginDateTime)) return *moment;
  // An unreadable date counts as long ago: the day is treated as new and the text rewritten.
  engine::Log::Error("LoginDateTime 格式错误: " + LoginDateTime);
  return engine::DateTime();
}

void PlayerData::setLoginDataTime(engine::DateTime moment) { LoginDateTime = engine::FormatDateTime(moment); }

// A negative amount is refused and the unchanged balance returned. The log and the host receive a
// float, which holds every whole number only up to 16,777,216; the balance itself is added as an
// integer.
int64_t PlayerData::AddMoney(int64_t addMoney, EGetMoneyType type) {
  if (addMoney < 0) return Money;
  RedPocketLog::AddCredit(RedRecordList, Now(), static_cast<float>(addMoney), static_cast<int>(type));
  Money = engine::sat::Add(Money, addMoney);
  if (HostReports* host = HostReports::Current()) host->GetRedPocket(static_cast<float>(addMoney));
  return Money;
}

// The balance is not checked here: spending 150 from 100 leaves -50, so the caller must first make
// sure the player can pay. The returned float may be rounded for large balances; Money holds the
// exact value.
float PlayerData::UseMoney(float useMoney, EGetMoneyType type) {
  RedPocketLog::AddSpend(RedRecordList, Now(), useMoney, static_cast<int>(type));
  Money = engine::sat::Sub(Money, engine::sat::Cast<int64_t>(useMoney));
  return static_cast<float>(Money);
}

// Balances stop at the 64-bit limits: a record edited to the top must not wrap to a debt.
void PlayerData::AddGold(int64_t gold) { Gold = engine::sat::Add(Gold, gold); }
void PlayerData::UseGold(int64_t gold) { Gold = engine::sat::Sub(Gold, gold); }

void PlayerData::AddAdCount() {
  // After the 50th coin of a day further adverts still raise both advert counters below, but earn
  // no coin until DailyRefresh clears DailyAdCoin.
  if (DailyAdCoin < kDailyAdCoinMax) {
    ++DailyAdCoin;
    AdCoin = engine::sat::Add(AdCoin, 1);
  }
  AdConut = engine::sat::Add(AdConut, 1);
  TotalADCount = engine::sat::Add(TotalADCount, 1);
}

// Exp holds only what has been gathered since the last level-up, and the next level's row gives
// the price. At level 1 with 80, adding 150 makes 230; if level 2 costs 100 and level 3 costs 200,
// the player ends at level 2 with 130. Without a level table the experience is kept, and a later
// positive call can turn it into levels.
int PlayerData::AddExp(int exp) {
  if (exp <= 0) return Exp;
  Exp = engine::sat::Add(Exp, exp);
  auto* levels = TableManager::GetTable<LevelUpTbl>();
  if (!levels) return Exp;
  const LevelUpConfig* next = levels->GetLevel(engine::sat::Add(PlayerLevel, 1));
  if (!next) return Exp;
  while (Exp >= next->LevelUpExp) {
    // The number of rows serves as the top level; there Exp goes on growing without being spent.
    if (PlayerLevel >= static_cast<int>(levels->list.size())) break;
    Exp = engine::sat::Sub(Exp, next->LevelUpExp);
    ++PlayerLevel;
    if (HostReports* host = HostReports::Current()) host->LevelUp(PlayerLevel);
    SevenGoalDatas.AddTaskProgress(SevenGoalType::MaxLevel, 1);
    next = levels->GetLevel(engine::sat::Add(PlayerLevel, 1));
    if (!next) return Exp;
  }
  return Exp;
}

int PlayerData::TotalExp() const {
  auto* levels = TableManager::GetTable<LevelUpTbl>();
  return engine::sat::Add(Exp, levels ? levels->GetTotalNeedExp(PlayerLevel) : 0);
}

// Whole seconds, rounded toward zero, and negative once the end is well past. A result of 0 can
// mean just before or just after the end, which is why AddDoubleProfit asks for at least 1.
int64_t PlayerData::DoubleProfitTimeLeft() const {
  return engine::sat::Sub(DoubleProfitTime, Now().Ticks()) / engine::kTicksPerSecond;
}

void PlayerData::AddDoubleProfit() {
  using engine::sat::Add;
  const int64_t d = engine::sat::Mul(int64_t{Config::Get<int>("DoubleProfitTime", 600)}, engine::kTicksPerSecond);
  const int64_t now = Now().Ticks();
  // Time still running is extended, otherwise the count starts from now, since adding to an old
  // end could give a bonus already over. With 600 seconds per use, 200 left becomes 800, while
  // 3300 left would become 3900 and is cut to 3600 below.
  int64_t end = DoubleProfitTimeLeft() >= 1 ? Add(DoubleProfitTime, d) : Add(now, d);
  end = std::min(end, Add(now, kDoubleProfitCapSeconds * engine::kTicksPerSecond));
  DoubleProfitTime = end;
  DoubleProfitCount = Add(DoubleProfitCount, 1);
  TaskData.AddTaskCount(ETaskType::DoubleProfit, 1);
}

void PlayerData::AddPublicityCount(int count) {
  PublicityLeaveCount = std::min(engine::sat::Add(PublicityLeaveCount, count), Config::Get<int>("PublicityMax", 10));
}

// Takes the last element and not the highest id, so it depends on Unlocked being kept in the order
// of unlocking.
const MenuConfig* PlayerData::LastUnlockedMenu() const {
  const std::vector<int>& unlocked = ManageData.MenuData.Unlocked;
  if (unlocked.empty()) return nullptr;
  return TableManager::GetConfig<MenuTbl, MenuConfig>(unlocked.back());
}

bool PlayerData::InterAd() const {
  const MenuConfig* menu = LastUnlockedMenu();
  return menu && Utils::RandomResult(menu->interAdPro);
}

bool PlayerData::FullAd() const {
  const MenuConfig* menu = LastUnlockedMenu();
  return menu && Utils::RandomResult(menu->fullAdPro);
}

// Asks what the player owns now and stores no progress, so a target unlocked before its task came
// up counts as complete at once.
bool PlayerData::CheckGuideTaskComplete(const GuideTaskConfig& config) const {
  switch (config.taskType) {
    case static_cast<int>(EGuideTaskType::Decoration): return ManageData.DecorationData.IsUnlock(config.targetId);
    case static_cast<int>(EGuideTaskType::Menu): return ManageData.MenuData.IsUnlock(config.targetId);
    case static_cast<int>(EGuideTaskType::Staff): return ManageData.StaffData.IsUnlock(config.targetId);
    default:
      engine::Log::Error("未知的引导类型: " + std::to_string(config.taskType));
      return false;
  }
}

bool PlayerData::ShowSevenDayRedPoint(int day) const { return SevenGoalDatas.AnyClaimable(day); }
