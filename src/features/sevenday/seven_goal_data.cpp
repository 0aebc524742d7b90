/*
 * Runs a seven-day event in which goals, one per day and type, gather progress, pay a reward and
 * add their score to an event total that opens a withdrawal. CurrentProgress exists twice: on a
 * goal it counts towards that goal's target, on the event it sums the scores of claimed goals.
 * CheckTask lines the stored goals up with the table, and AddTaskProgress only reaches goals that
 * are already stored. Claims and withdrawals are each split into a check that returns an offer or
 * id and a later call that records the result. NowDay both tells the day and closes the event,
 * which stops further progress.
 */
#include "features/sevenday/seven_goal_data.h"

#include <algorithm>
#include <cmath>

#include "core/services.h"
#include "core/tables/table_manager.h"
#include "core/util/utils.h"
#include "engine/clock.h"
#include "engine/log.h"
#include "engine/saturating.h"

DH_REGISTER_TABLE(SevenGoalTbl)
DH_REGISTER_TABLE(SevenGoalWithDrawItemTbl)

namespace {

// The event runs for days 1 to 7; day 8 is its end.
constexpr int kEventDays = 7;
// Payout ids of the event's items start here, above every other payout id.
constexpr int kSevenDrawIdBase = 1000000;

// Each lowercase x is a placeholder wherever it stands, so "Reach level x" with target 5 reads
// "Reach level 5"; a description can't use that letter for anything else.
std::string FillTarget(const std::string& desc, int target) {
  const std::string value = std::to_string(target);
  std::string out;
  out.reserve(desc.size() + 8);
  for (char c : desc) {
    if (c == 'x')
      out += value;
    else
      out.push_back(c);
  }
  return out;
}

// Sort key for the day's list: claimable goals on top, open ones next, claimed ones last. An
// unknown status is placed with the open ones.
int SortOf(int status) {
  switch (status) {
    case SevenGoalStatus::Claimable: return 1;
    case SevenGoalStatus::Claimed: return 3;
    default: return 2;
  }
}

}  // namespace

std::vector<const SevenGoalConfig*> SevenGoalTbl::GetSevenGoalItemByDay(int day) const {
  std::vector<const SevenGoalConfig*> out;
  for (const SevenGoalConfig& row : list)
    if (row.day == day) out.push_back(&row);
  return out;
}

const SevenGoalConfig* SevenGoalTbl::GetSevenGoalItemByDayType(int day, int type) const {
  for (const SevenGoalConfig& row : list)
    if (row.day == day && row.type == type) return &row;
  return nullptr;
}

// Moves only from InProgress to Claimable, so a claimed goal that keeps gaining progress is not
// offered a second time.
void SevenGoalItemData::CheckStatus() {
  if (Status == SevenGoalStatus::InProgress && CurrentProgress >= MaxProgress)
    Status = SevenGoalStatus::Claimable;
}

// The target comes from the table row, not from the stored goal, and a null goal shows as in
// progress at 0. Progress is cut to the target before the text is built: 12 of 10 reads "(10/10)".
SevenGoalItemContent SevenGoalItemContent::Build(const SevenGoalConfig& row, const SevenGoalItemData* goal) {
  SevenGoalItemContent c;
  c.day = row.day;
  c.type = row.type;
  c.goal = row.score;
  c.money = row.count;
  c.maxProgress = row.maxProgress;
  c.currentProgress = std::min(goal ? goal->CurrentProgress : 0, row.maxProgress);
  c.desc = FillTarget(row.desc, row.maxProgress) + "(" + std::to_string(c.currentProgress) + "/" +
           std::to_string(row.maxProgress) + ")";
  c.icon = row.icon;
  c.status = goal ? goal->Status : SevenGoalStatus::InProgress;
  c.rewardtype = row.rewardType;
  c.rewardname = row.rewardName;
  c.sort = SortOf(c.status);
  return c;
}

void SevenGoalData::Init() {
  CurrentProgress = 0;
  IsEnd = false;
  WithDraws.clear();
  StartTime = engine::FormatDate(engine::Clock::Now());
  LastDay = 1;
  // IsEnd must be false by now, as CheckTask and AddTaskProgress both return at once for an ended
  // event. The goals must also exist before the starting level is added below, or nothing would
  // receive it.
  CheckTask();
  if (const auto* items = TableManager::GetTable<SevenGoalWithDrawItemTbl>())
    for (const SevenGoalWithDrawItemConfig& row : items->list)
      WithDraws.push_back({row.id, SevenWithDrawStatus::Open});
  // Level 1 counts as reached.
  AddTaskProgress(SevenGoalType::MaxLevel, 1);
}

// Not a plain getter: it updates LastDay and may set IsEnd. It returns -1 both for an ended event
// and for an unreadable start date, but the latter doesn't end the event.
int SevenGoalData::NowDay() {
  // Ended is final: a clock set back after the end does not reopen the event.
  if (IsEnd) return -1;
  const auto start = engine::ParseDate(StartTime);
  if (!start) {
    engine::Log::Error("七日目标的开始日期无法解析: " + StartTime);
    return -1;
  }
  const double days = Utils::DateDiffDay(engine::Clock::Now(), *start);
  // A difference of 0.4 days truncates to 0 and gives day 1, 6.9 gives day 7, and 7.0 gives 8,
  // which ends the event.
  const int day = static_cast<int>(std::trunc(days)) + 1;
  if (day <= kEventDays) {
    LastDay = day;
    return day;
  }
  IsEnd = true;
  return -1;
}

void SevenGoalData::CheckTask() {
  if (IsEnd) return;
  const SevenGoalTbl* table = TableManager::GetTable<SevenGoalTbl>();
  // Without a table there is nothing to compare with; dropping every goal would lose progress.
  if (!table) {
    engine::Log::Error("没有七日目标表，目标未同步");
    return;
  }
  for (const SevenGoalConfig& row : table->list) {
    SevenGoalItemData* goal = GetByDayType(row.type, row.day);
    if (!goal) {
      // The push may move the vector's storage, so pointers from earlier lookups must not be used
      // after it.
      Goals.push_back({row.day, row.type, 0, row.maxProgress, SevenGoalStatus::InProgress});
      continue;
    }
    goal->MaxProgress = row.maxProgress;
    // The target may have changed since the goal was stored. At progress 7, a target raised from 5
    // to 10 takes a claimable goal back to in progress, and one lowered from 10 to 5 makes an open
    // goal claimable. A claimed goal stays claimed and is set to the new target.
    if (goal->Status == SevenGoalStatus::Claimable && goal->CurrentProgress < goal->MaxProgress)
      goal->Status = SevenGoalStatus::InProgress;
    else if (goal->Status == SevenGoalStatus::Claimed)
      goal->CurrentProgress = goal->MaxProgress;
    else if (goal->Status == SevenGoalStatus::InProgress && goal->CurrentProgress >= goal->MaxProgress)
      goal->Status = SevenGoalStatus::Claimable;
  }
  // Goals whose row has left the table are dropped. Going backwards keeps the index right, since
  // an erase only shifts entries already checked.
  for (size_t i = Goals.size(); i-- > 0;) {
    if (!table->GetSevenGoalItemByDayType(Goals[i].Day, Goals[i].Type))
      Goals.erase(Goals.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// The progress is an amount to add, not a new total.
void SevenGoalData::AddTaskProgress(int taskType, int progress) {
  if (IsEnd) return;
  if (progress < 0) {
    engine::Log::Error("七日目标进度不能为负: " + std::to_string(progress));
    return;
  }
  // Levels, customers and sign-ins count for every day at once; adverts and charges only for the
  // days already reached.
  const bool everyDay = taskType == SevenGoalType::MaxLevel || taskType == SevenGoalType::Customer ||
                        taskType == SevenGoalType::Sign;
  // The 0 is never compared, because the day test below is skipped for these types. For the
  // others, a -1 from NowDay keeps goals of day 1 and later from counting.
  const int today = everyDay ? 0 : NowDay();
  for (SevenGoalItemData& goal : Goals) {
    if (goal.Type != taskType) continue;
    if (!everyDay && goal.Day > today) continue;
    // The sum may run past the target; only the displayed value is cut.
    goal.CurrentProgress = engine::sat::Add(goal.CurrentProgress, progress);
    goal.CheckStatus();
  }
}

// Takes type before day, while the table's GetSevenGoalItemByDayType takes day before type. Both
// are ints, so swapped arguments compile without complaint.
SevenGoalItemData* SevenGoalData::GetByDayType(int type, int day) {
  for (SevenGoalItemData& goal : Goals)
    if (goal.Type == type && goal.Day == day) return &goal;
  return nullptr;
}

// Casts const away only to share the search; this relies on the other overload changing nothing.
const SevenGoalItemData* SevenGoalData::GetByDayType(int type, int day) const {
  return const_cast<SevenGoalData*>(this)->GetByDayType(type, day);
}

int SevenGoalData::GetTaskProgress(int taskType, int day) const {
  const SevenGoalItemData* goal = GetByDayType(taskType, day);
  return goal ? goal->CurrentProgress : 0;
}

// Counts towards the start date plus seven days: an event begun on the 1st runs out on the 8th. An
// unreadable start date gives 0.
int64_t SevenGoalData::CountDownTime() const {
  const auto start = engine::ParseDate(StartTime);
  if (!start) return 0;
  return Utils::DateDiffSecond(start->AddDays(kEventDays), engine::Clock::Now());
}

WithDrawInfo* SevenGoalData::GetWithDrawInfo(int id) {
  for (WithDrawInfo& info : WithDraws)
    if (info.Id == id) return &info;
  return nullptr;
}

const WithDrawInfo* SevenGoalData::GetWithDrawInfo(int id) const {
  return const_cast<SevenGoalData*>(this)->GetWithDrawInfo(id);
}

std::vector<SevenGoalItemContent> SevenGoalData::GetDayContents(int day) const {
  std::vector<SevenGoalItemContent> out;
  const SevenGoalTbl* table = TableManager::GetTable<SevenGoalTbl>();
  if (!table) return out;
  // Walks the table rows, so a row without a stored goal still appears. The stable sort then keeps
  // table order among goals of equal rank.
  for (const SevenGoalConfig* row : table->GetSevenGoalItemByDay(day))
    out.push_back(SevenGoalItemContent::Build(*row, GetByDayType(row->type, day)));
  std::stable_sort(out.begin(), out.end(),
                   [](const SevenGoalItemContent& a, const SevenGoalItemContent& b) { return a.sort < b.sort; });
  return out;
}

bool SevenGoalData::AnyClaimable(int day) const {
  const SevenGoalTbl* table = TableManager::GetTable<SevenGoalTbl>();
  if (!table) return false;
  for (const SevenGoalConfig* row : table->GetSevenGoalItemByDay(day))
    if (SevenGoalItemContent::Build(*row, GetByDayType(row->type, day)).status == SevenGoalStatus::Claimable)
      return true;
  return false;
}

// Only the first row of the item table is offered. An item without a stored record counts as open.
std::optional<SevenDraw> SevenGoalData::GetSevenDraw() const {
  const auto* items = TableManager::GetTable<SevenGoalWithDrawItemTbl>();
  if (!items || items->list.empty()) return std::nullopt;
  const SevenGoalWithDrawItemConfig& row = items->list.front();
  SevenDraw draw;
  draw.id = row.id;
  draw.Rmb = row.amount;
  draw.actualRmb = row.actualAmount;
  draw.currentProgress = CurrentProgress;
  draw.maxProgress = row.maxProgress;
  const WithDrawInfo* info = GetWithDrawInfo(row.id);
  draw.status = info ? info->Status : SevenWithDrawStatus::Open;
  return draw;
}

Verdict SevenGoalData::CheckCanOpen() {
  if (NowDay() != -1) return Verdict::Yes();
  return Verdict::No("seven_end");
}

// During an audit every day can be shown. Otherwise, once the event has ended, NowDay is -1 and
// even day 1 is refused.
Verdict SevenGoalData::CanShowDay(int day) {
  if (AuditState::InAudit()) return Verdict::Yes();
  if (day > NowDay()) return Verdict::No("qrmb_3");
  return Verdict::Yes();
}

std::optional<FeatureRewardOffer> SevenGoalData::ClaimOffer(int day, int type) const {
  const SevenGoalTbl* table = TableManager::GetTable<SevenGoalTbl>();
  const SevenGoalConfig* row = table ? table->GetSevenGoalItemByDayType(day, type) : nullptr;
  const SevenGoalItemData* goal = GetByDayType(type, day);
  if (!row || !goal) return std::nullopt;
  // Progress is tested against the table's target as well as the stored status, so a goal marked
  // claimable under a lower target is refused even before CheckTask has run again.
  if (goal->CurrentProgress < row->maxProgress || goal->Status != SevenGoalStatus::Claimable)
    return std::nullopt;
  FeatureRewardOffer offer;
  // In an audit the payout becomes gold whatever kind the row names, with the count unchanged.
  offer.type = AuditState::InAudit() ? ERewardType::Gold : Convert2RewardType(row->rewardType);
  offer.count = row->count;
  offer.moneyType = EGetMoneyType::Seven;
  offer.ad = false;
  offer.smallGet = false;
  return offer;
}

// Checks the status again because the offer changed nothing. A second answer finds the goal
// Claimed and fails, so its score is added once.
bool SevenGoalData::OnGoalRewardTaken(int day, int type) {
  SevenGoalItemData* goal = GetByDayType(type, day);
  if (!goal || goal->Status != SevenGoalStatus::Claimable) {
    engine::Log::Error("七日目标不可领取: 第" + std::to_string(day) + "天 类型" + std::to_string(type));
    return false;
  }
  const SevenGoalTbl* table = TableManager::GetTable<SevenGoalTbl>();
  const SevenGoalConfig* row = table ? table->GetSevenGoalItemByDayType(day, type) : nullptr;
  CurrentProgress = engine::sat::Add(CurrentProgress, row ? row->score : 0);
  goal->Status = SevenGoalStatus::Claimed;
  SaveRequest::Request();
  return true;
}

// Item 3 becomes 1000000 + 300 + 1 = 1000301.
int SevenGoalData::WithDrawId(int itemId) {
  using namespace engine::sat;
  return Add(Add(kSevenDrawIdBase, Mul(itemId, 100)), 1);
}

Outcome<int> SevenGoalData::GotoDraw(const std::function<bool()>& checkWeChat) const {
  const std::optional<SevenDraw> draw = GetSevenDraw();
  if (!draw) {
    engine::Log::Error("没有七日目标提现项");
    return std::nullopt;
  }
  if (CurrentProgress < draw->maxProgress) return Outcome<int>::No("qrmb_8");
  const WithDrawInfo* info = GetWithDrawInfo(draw->id);
  if (info && info->Status == SevenWithDrawStatus::WithDrawn) return Outcome<int>::No("withdraw_haveDone");
  const auto* items = TableManager::GetTable<SevenGoalWithDrawItemTbl>();
  const SevenGoalWithDrawItemConfig* row = items ? items->GetWithDrawItem(draw->id) : nullptr;
  if (row && CurrentProgress < row->maxProgress) return Outcome<int>::No("withdraw_processNotEnough");
  // Asked last, so the callback runs only when the withdrawal is otherwise allowed. An empty
  // callback or a false answer ends without a refusal reason. Nothing is marked here; that waits
  // for OnDrawSuccess.
  if (!checkWeChat || !checkWeChat()) return std::nullopt;
  return WithDrawId(draw->id);
}

bool SevenGoalData::OnDrawSuccess(int withDrawId) {
  const auto* items = TableManager::GetTable<SevenGoalWithDrawItemTbl>();
  const SevenGoalWithDrawItemConfig* row = nullptr;
  // Finds the item by computing each row's payout id and comparing, so WithDrawId remains the one
  // place that defines the format.
  if (items)
    for (const SevenGoalWithDrawItemConfig& r : items->list)
      if (WithDrawId(r.id) == withDrawId) row = &r;
  if (!row) {
    engine::Log::Error("七日目标提现结果不属于任何提现项: " + std::to_string(withDrawId));
    return false;
  }
  WithDrawInfo* info = GetWithDrawInfo(row->id);
  // One withdrawal per item: a second answer for it (a replay, a duplicate) pays nothing more.
  if (info && info->Status == SevenWithDrawStatus::WithDrawn) {
    engine::Log::Error("七日目标提现项已提现，结果不再记入: " + std::to_string(withDrawId));
    return false;
  }
  // An item without a stored record, such as a row added to the table after Init, gets one here so
  // that it too is remembered as withdrawn.
  if (info)
    info->Status = SevenWithDrawStatus::WithDrawn;
  else
    WithDraws.push_back({row->id, SevenWithDrawStatus::WithDrawn});
  // Saved at once: the money has gone out, and a lost mark would offer the item again.
  SaveRequest::RequestNow();
  return true;
}
