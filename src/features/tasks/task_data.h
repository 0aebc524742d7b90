#pragma once
// Tasks: counters with targets in three tabs. Game events add to every task of their kind; a
// finished task is claimed once. Within a kind, tasks chain through a prerequisite and the list
// shows only the furthest unlocked link of each chain.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/tables/table_class.h"
#include "core/types/feature_reward_offer.h"
#include "core/types/verdict.h"
#include "core/types/reward_types.h"
#include "engine/json.h"

enum class ETaskType {
  DailyTask = 1,
  Customer = 2,
  DoubleProfit = 3,
  Charge = 4,
  Roulette = 5,
  Sign = 6,
  TotalSign = 7,
};

enum class ETaskTabType { DailyTask = 1, Archivement = 2, Bonus = 3 };

struct TaskConfig {
  std::string taskId;
  std::string preTaskId;
  int tabType = 0;
  int taskType = 0;
  int needCount = 0;
  std::string desc;
  int rewardType = 0;
  int rewardCount = 0;
  std::string rewardIcon;
  std::string rewardName;
  std::string window;
  int sort = 0;
};
DH_RECORD(TaskConfig, taskId, preTaskId, tabType, taskType, needCount, desc, rewardType,
          rewardCount, rewardIcon, rewardName, window, sort)
inline void VisitLimits(const TaskConfig& row, RowLimits& limits) {
  limits.AtLeast("needCount", row.needCount, 0);
  limits.AtLeast("rewardCount", row.rewardCount, 0);
}

class TaskTbl : public TableClass<TaskConfig> {
  DH_TABLE_CLASS(TaskTbl)
  using TableClass::GetConfig;
  const TaskConfig* GetConfig(const std::string& id) const override {
    return FindBy(&TaskConfig::taskId, id);
  }
};

struct TaskItemData {
  std::string TaskId;
  int Count = 0;
  bool Rewarded = false;

  // The table row of this entry; nullptr when the table has no such task. Looked up on every
  // call rather than kept: a table refresh from the server replaces the rows.
  const TaskConfig* Config() const;
  // Count reached the row's target; an entry without a row is never finished.
  bool Finished() const;
  void Reset();
};
DH_RECORD(TaskItemData, TaskId, Count, Rewarded)

struct TaskData {
  std::vector<TaskItemData> Tasks;

  // The entry with that id, appended (count 0, not rewarded) when there is none yet. The
  // reference is valid until the next entry is appended.
  TaskItemData& GetTask(const std::string& taskId);
  // Adds `count` to every unfinished task of the kind, in every tab, capped at the target; saves.
  void AddTaskCount(ETaskType taskType, int count);
  // Daily-tab entries start over; achievements and bonus tasks keep their state.
  void ResetDailyTask();

  // Entries for every table row, in table order (creates the missing ones).
  void EnsureAllTasks();
  // Task ids the list shows for a tab, in display order: per kind the furthest link of a chain
  // whose predecessor is finished and rewarded; then unclaimed before claimed, finished before
  // unfinished, `sort` ascending.
  std::vector<std::string> ShownTasks(ETaskTabType tab);
  // Some entry of the tab is finished and not yet rewarded.
  bool HasRewardReady(ETaskTabType tab) const;
  // The get button: refused with the reason when unfinished or already rewarded; otherwise the
  // popup offer for money or gold rewards (nothing for other kinds). An id the table does not
  // know is refused (logged) and leaves the record as it was.
  Outcome<FeatureRewardOffer> ClaimOffer(const std::string& taskId);
  // The player took the reward: a daily-tab task advances the `DailyTask` kind, then the entry
  // is marked rewarded and the record saved. False when it was not claimable.
  bool OnRewardTaken(const std::string& taskId);
};
DH_RECORD(TaskData, Tasks)
