/*
 * Keeps a counter and a claimed flag per task id and joins them with the table rows on demand, so
 * targets and rewards come from the table. Events raise the counters through AddTaskCount, and
 * ShownTasks picks and orders what a tab lists. A claim goes through ClaimOffer first and
 * OnRewardTaken afterwards, which checks the conditions again. GetTask creates missing entries and
 * can thereby move the list, so references into it must not be held across such a call.
 */
#include "features/tasks/task_data.h"

#include <algorithm>

#include "core/services.h"
#include "core/tables/table_manager.h"
#include "engine/log.h"
#include "engine/saturating.h"

DH_REGISTER_TABLE(TaskTbl)

namespace {

const TaskTbl* Table() { return TableManager::GetTable<TaskTbl>(); }

// Shared by ClaimOffer and OnRewardTaken, so a reward kind that gets no offer cannot be marked as
// taken either.
bool IsTakeable(ERewardType type) { return type == ERewardType::Money || type == ERewardType::Gold; }

}  // namespace

const TaskConfig* TaskItemData::Config() const {
  const TaskTbl* table = Table();
  return table ? table->GetConfig(TaskId) : nullptr;
}

bool TaskItemData::Finished() const {
  const TaskConfig* row = Config();
  // A target of 0 is met at Count 0, so such a task is finished from the start.
  return row && Count >= row->needCount;
}

void TaskItemData::Reset() {
  Count = 0;
  Rewarded = false;
}

TaskItemData& TaskData::GetTask(const std::string& taskId) {
  for (TaskItemData& item : Tasks)
    if (item.TaskId == taskId) return item;
  TaskItemData& item = Tasks.emplace_back();
  item.TaskId = taskId;
  return item;
}

void TaskData::AddTaskCount(ETaskType taskType, int count) {
  if (count < 0) {
    // Progress only ever grows; a negative amount is a caller's mistake, not a penalty.
    engine::Log::Error("任务进度增加值不能为负数: " + std::to_string(count));
    return;
  }
  if (const TaskTbl* table = Table()) {
    for (const TaskConfig& row : table->list) {
      if (row.taskType != static_cast<int>(taskType)) continue;
      TaskItemData& item = GetTask(row.taskId);
      // An entry at or past its target is left alone, so lowering a target from 10 to 5 does not
      // cut a stored 8. Below the target the sum is capped: 8 plus 5 with a target of 10 stores
      // 10.
      if (item.Count >= row.needCount) continue;
      // A huge charge income must not wrap the counter.
      item.Count = std::min(engine::sat::Add(item.Count, count), row.needCount);
    }
  }
  SaveRequest::Request();
}

void TaskData::ResetDailyTask() {
  for (TaskItemData& item : Tasks) {
    const TaskConfig* row = item.Config();
    if (row && row->tabType == static_cast<int>(ETaskTabType::DailyTask)) item.Reset();
  }
}

void TaskData::EnsureAllTasks() {
  const TaskTbl* table = Table();
  if (!table) return;
  for (const TaskConfig& row : table->list) GetTask(row.taskId);
}

std::vector<std::string> TaskData::ShownTasks(ETaskTabType tab) {
  std::vector<std::string> shownIds;
  const TaskTbl* table = Table();
  if (!table) return shownIds;
  // Must run before the lookups: it gives each row an entry, so the item pointers in `all` are not
  // null when the display sort reads them.
  EnsureAllTasks();

  // No entries are appended below, so pointers into Tasks stay valid.
  auto find = [this](const std::string& id) -> const TaskItemData* {
    for (const TaskItemData& item : Tasks)
      if (item.TaskId == id) return &item;
    return nullptr;
  };
  struct Entry {
    const TaskItemData* item;
    const TaskConfig* row;
  };
  std::vector<Entry> all;
  for (const TaskConfig& row : table->list) all.push_back({find(row.taskId), &row});
  // Highest `sort` first, so the first unlocked task met for a kind is the one shown. With A, B, C
  // chained at sort 1, 2, 3 and only A claimed, C is locked, B is taken, and A is then dropped
  // because its kind is present.
  std::stable_sort(all.begin(), all.end(),
                   [](const Entry& a, const Entry& b) { return a.row->sort > b.row->sort; });

  std::vector<Entry> shown;
  for (const Entry& entry : all) {
    if (entry.row->tabType != static_cast<int>(tab)) continue;
    const bool kindTaken = std::any_of(shown.begin(), shown.end(), [&](const Entry& s) {
      return s.row->taskType == entry.row->taskType;
    });
    if (kindTaken) continue;
    if (!entry.row->preTaskId.empty()) {
      const TaskItemData* pre = find(entry.row->preTaskId);
      if (!pre) {
        engine::Log::Error("前置任务不存在: " + entry.row->preTaskId);
        continue;
      }
      // Finished is asked as well as Rewarded: raising the target of a claimed predecessor locks
      // its successor until the count catches up.
      if (!pre->Finished() || !pre->Rewarded) continue;
    }
    shown.push_back(entry);
  }

  std::stable_sort(shown.begin(), shown.end(), [](const Entry& a, const Entry& b) {
    if (a.item->Rewarded != b.item->Rewarded) return !a.item->Rewarded;
    const bool aDone = a.item->Count >= a.row->needCount;
    const bool bDone = b.item->Count >= b.row->needCount;
    if (aDone != bDone) return aDone;
    return a.row->sort < b.row->sort;
  });
  for (const Entry& entry : shown) shownIds.push_back(entry.item->TaskId);
  return shownIds;
}

// Searches the entries directly instead of calling GetTask, which may append and so cannot be used
// in a const method.
bool TaskData::HasRewardReady(ETaskTabType tab) const {
  const TaskTbl* table = Table();
  if (!table) return false;
  for (const TaskConfig& row : table->list) {
    if (row.tabType != static_cast<int>(tab)) continue;
    // A task never looked up counts as an entry at 0 that is not rewarded.
    int count = 0;
    bool rewarded = false;
    for (const TaskItemData& item : Tasks) {
      if (item.TaskId == row.taskId) {
        count = item.Count;
        rewarded = item.Rewarded;
        break;
      }
    }
    if (count >= row.needCount && !rewarded) return true;
  }
  return false;
}

Outcome<FeatureRewardOffer> TaskData::ClaimOffer(const std::string& taskId) {
  const TaskTbl* table = Table();
  if (table == nullptr || table->GetConfig(taskId) == nullptr) {
    // Looking it up would append an entry for a task that does not exist, and the next save
    // would keep it for ever.
    engine::Log::Error("不存在的任务不能领取: " + taskId);
    return std::nullopt;
  }
  const TaskItemData& item = GetTask(taskId);
  if (!item.Finished()) return Outcome<FeatureRewardOffer>::No("task_cannotreward");
  if (item.Rewarded) return Outcome<FeatureRewardOffer>::No("task_rewarded");
  // Not null here: Finished is true only when the row was found.
  const TaskConfig* row = item.Config();
  const ERewardType type = Convert2RewardType(row->rewardType);
  if (!IsTakeable(type)) return std::nullopt;
  FeatureRewardOffer offer;
  offer.type = type;
  offer.count = row->rewardCount;
  offer.moneyType = EGetMoneyType::Task;
  offer.ad = !AuditState::InAudit();
  offer.smallGet = true;
  return offer;
}

bool TaskData::OnRewardTaken(const std::string& taskId) {
  const TaskItemData* item = nullptr;
  for (const TaskItemData& candidate : Tasks)
    if (candidate.TaskId == taskId) item = &candidate;
  const TaskConfig* row = item ? item->Config() : nullptr;
  // Only what the get button would have offered may be marked: a popup answering twice must not
  // pay or count twice.
  if (!row || !item->Finished() || item->Rewarded ||
      !IsTakeable(Convert2RewardType(row->rewardType))) {
    engine::Log::Error("任务奖励不可领取: " + taskId);
    return false;
  }
  const bool daily = row->tabType == static_cast<int>(ETaskTabType::DailyTask);
  // May append entries, so `item` must not be used after this call. A claimed task that is itself
  // of the DailyTask kind is already at its target and does not advance.
  if (daily) AddTaskCount(ETaskType::DailyTask, 1);
  // Looked up again: counting may have appended entries and moved the list.
  GetTask(taskId).Rewarded = true;
  SaveRequest::Request();
  return true;
}
