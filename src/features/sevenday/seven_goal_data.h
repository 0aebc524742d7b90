#pragma once
// Seven-day goals: from the day the record is created (day 1) to day 7 each calendar day has its
// own goals; a claimed goal adds its score to the event score, which unlocks the event's cash
// withdrawal. At 00:00 after day 7 the event ends for good.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/tables/table_class.h"
#include "core/types/feature_reward_offer.h"
#include "core/types/verdict.h"
#include "core/types/withdraw_info.h"
#include "engine/json.h"

// Goal kinds; plain numbers because the tables and the record store them as such.
class SevenGoalType {
 public:
  static constexpr int Ad = 1;
  static constexpr int MaxLevel = 2;
  static constexpr int Customer = 3;
  static constexpr int Charge = 4;
  static constexpr int Sign = 5;
};

// Goal status, as stored.
class SevenGoalStatus {
 public:
  static constexpr int InProgress = 0;
  static constexpr int Claimable = 1;
  static constexpr int Claimed = 2;
};

// Withdrawal item status, as stored.
class SevenWithDrawStatus {
 public:
  static constexpr int Open = 0;
  static constexpr int WithDrawn = 2;
};

struct SevenGoalConfig {
  int day = 0;
  int type = 0;
  std::string desc;  // every "x" stands for the target
  std::string icon;
  int maxProgress = 0;
  int score = 0;
  int rewardType = 0;
  std::string rewardName;  // shown in audit mode
  int count = 0;
};
DH_RECORD(SevenGoalConfig, day, type, desc, icon, maxProgress, score, rewardType, rewardName, count)
inline void VisitLimits(const SevenGoalConfig& row, RowLimits& limits) {
  limits.AtLeast("maxProgress", row.maxProgress, 0);
  limits.AtLeast("score", row.score, 0);
  limits.AtLeast("count", row.count, 0);
}

class SevenGoalTbl : public TableClass<SevenGoalConfig> {
  DH_TABLE_CLASS(SevenGoalTbl)
  using TableClass::GetConfig;
  // All rows of `day`, in table order.
  std::vector<const SevenGoalConfig*> GetSevenGoalItemByDay(int day) const;
  const SevenGoalConfig* GetSevenGoalItemByDayType(int day, int type) const;
};

struct SevenGoalWithDrawItemConfig {
  int id = 0;
  int maxProgress = 0;  // event score needed
  float amount = 0;     // yuan
  float actualAmount = 0;
};
DH_RECORD(SevenGoalWithDrawItemConfig, id, maxProgress, amount, actualAmount)
inline void VisitLimits(const SevenGoalWithDrawItemConfig& row, RowLimits& limits) {
  limits.AtLeast("maxProgress", row.maxProgress, 0);
  limits.AtLeast("amount", row.amount, 0);
  limits.AtLeast("actualAmount", row.actualAmount, 0);
}

class SevenGoalWithDrawItemTbl : public TableClass<SevenGoalWithDrawItemConfig> {
  DH_TABLE_CLASS(SevenGoalWithDrawItemTbl)
  using TableClass::GetConfig;
  const SevenGoalWithDrawItemConfig* GetConfig(int id) const override { return GetWithDrawItem(id); }
  const SevenGoalWithDrawItemConfig* GetWithDrawItem(int id) const {
    return FindBy(&SevenGoalWithDrawItemConfig::id, id);
  }
};

struct SevenGoalItemData {
  int Day = 0;
  int Type = 0;
  int CurrentProgress = 0;
  int MaxProgress = 0;
  int Status = SevenGoalStatus::InProgress;

  // A goal in progress that reached its target becomes claimable.
  void CheckStatus();
};
DH_RECORD(SevenGoalItemData, Day, Type, CurrentProgress, MaxProgress, Status)

// One goal row as the event screen shows it (not saved).
struct SevenGoalItemContent {
  int day = 0;
  int type = 0;
  int goal = 0;             // score added when claimed
  int money = 0;            // reward amount
  int maxProgress = 0;
  int currentProgress = 0;  // stored progress, capped at the target
  std::string desc;         // "x" filled in, then "(shown/target)"
  std::string icon;
  int status = SevenGoalStatus::InProgress;
  int rewardtype = 0;
  std::string rewardname;
  int sort = 2;  // claimable 1, in progress 2, claimed 3

  // From a table row and the stored goal of its day and kind (none counts as untouched).
  static SevenGoalItemContent Build(const SevenGoalConfig& row, const SevenGoalItemData* goal);
};

// The event's withdrawal item as shown (not saved).
struct SevenDraw {
  int id = 0;
  float Rmb = 0;
  float actualRmb = 0;
  int currentProgress = 0;  // event score
  int maxProgress = 0;      // score needed
  int status = SevenWithDrawStatus::Open;
};

struct SevenGoalData {
  bool IsEnd = false;
  std::string StartTime;  // "yyyy-MM-dd" of day 1
  int LastDay = 1;
  int CurrentProgress = 0;  // event score
  std::vector<SevenGoalItemData> Goals;
  std::vector<WithDrawInfo> WithDraws;

  // Starts the event for a new record.
  void Init();
  // Today's day number (1 to 7), or -1 once the event is over; reaching day 8 ends it for good.
  int NowDay();
  // Brings the goals in line with the table (new rows added, targets updated, dropped rows removed).
  void CheckTask();
  // Adds progress to the goals of `taskType`.
  void AddTaskProgress(int taskType, int progress);
  SevenGoalItemData* GetByDayType(int type, int day);
  const SevenGoalItemData* GetByDayType(int type, int day) const;
  int GetTaskProgress(int taskType, int day) const;
  // Seconds from now until 00:00 of the day after day 7.
  int64_t CountDownTime() const;
  WithDrawInfo* GetWithDrawInfo(int id);
  const WithDrawInfo* GetWithDrawInfo(int id) const;

  // True when some goal row of `day` is ready to be claimed (the day marker's red point).
  bool AnyClaimable(int day) const;
  // The goal rows of `day`, claimable first, then in progress, then claimed.
  std::vector<SevenGoalItemContent> GetDayContents(int day) const;
  // The event's withdrawal item (the first row of the withdrawal table), or nothing without one.
  std::optional<SevenDraw> GetSevenDraw() const;

  // The main page's button: no ("seven_end") once the event is over; the record has then marked
  // the end and wants saving.
  Verdict CheckCanOpen();
  // A tap on a day marker: a future day is refused ("qrmb_3") except in audit mode.
  Verdict CanShowDay(int day);
  // The get button of the goal (`day`, `type`): the offer the reward popup credits (always gold in
  // audit mode), or nothing unless the goal is claimable and has reached its target.
  std::optional<FeatureRewardOffer> ClaimOffer(int day, int type) const;
  // The player took the goal's reward: add its score, mark it claimed, save. False when it was not
  // claimable (nothing changes, so a repeated answer cannot add the score twice).
  bool OnGoalRewardTaken(int day, int type);
  // The withdrawal button. `checkWeChat` answers whether WeChat is bound (and starts binding when
  // not). The payout id to send once every check passed; nothing is marked until the server has
  // paid (OnDrawSuccess). Refused with the reason the player is told, or silently while binding.
  Outcome<int> GotoDraw(const std::function<bool()>& checkWeChat) const;
  // The server paid `withDrawId`: its item is marked withdrawn and saved. An id that is no open
  // item's payout (a repeated or stray answer) changes nothing and gives false.
  bool OnDrawSuccess(int withDrawId);
  // The payout id of withdrawal item `itemId`: 1000000 + id * 100 + 1, apart from the withdrawal
  // screen's tier ids and the daily benefits' item ids, which stay below a million.
  static int WithDrawId(int itemId);
};
DH_RECORD(SevenGoalData, IsEnd, StartTime, LastDay, CurrentProgress, Goals, WithDraws)
