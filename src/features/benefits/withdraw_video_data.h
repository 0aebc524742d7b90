#pragma once
// Daily benefits: a free gold button with a daily count and a cool-down, and a ladder of small
// cash items that fill up with every advert watched from the screen.
#include <cstdint>
#include <vector>

#include "core/tables/table_class.h"
#include "engine/json.h"

class PlayerData;

struct WithDrawVideoConfig {
  int id = 0;
  float amount = 0;          // yuan per withdrawal
  float randomRatioMin = 0;  // share of a full bar added per advert
  float randomRatioMax = 0;
  int number = 0;            // withdrawals the item allows

  // A share drawn uniformly from [randomRatioMin, randomRatioMax].
  float RandomResult() const;
};
DH_RECORD(WithDrawVideoConfig, id, amount, randomRatioMin, randomRatioMax, number)

class WithDrawVideoTbl : public TableClass<WithDrawVideoConfig> {
  DH_TABLE_CLASS(WithDrawVideoTbl)
  using TableClass::GetConfig;
  const WithDrawVideoConfig* GetConfig(int id) const override {
    return FindBy(&WithDrawVideoConfig::id, id);
  }
};

struct WithDrawVideoData {
  int Id = 0;
  float Progress = 0;  // 1.0 or more allows a withdrawal
  bool Finished = false;
  int LeaveCount = 0;  // withdrawals left

  // Unless finished: adds `ratio`; an item with no withdrawals left never fills (held below 1).
  void AddProgress(float ratio);
  bool CanWithDraw() const;
};
DH_RECORD(WithDrawVideoData, Id, Progress, Finished, LeaveCount)

// What the gold button did.
enum class EDailyGoldResult { CoolingDown, NoneLeft, Granted };

struct DailyGoldGrant {
  EDailyGoldResult result = EDailyGoldResult::NoneLeft;
  int64_t gold = 0;     // gold to credit (Granted only)
  bool playAd = false;  // an advert should follow (Granted only)
};

// The record operations behind the daily-benefits screen.
class DailyBenefits {
 public:
  // Makes sure every table row has its entry in the list (new rows get a fresh entry) and returns
  // true when an entry was added.
  static bool SyncItems(std::vector<WithDrawVideoData>& list);
  static WithDrawVideoData* FindItem(std::vector<WithDrawVideoData>& list, int id);
  // The gold button with a cool-down of `cdSeconds`. During the cool-down the "withdrawvideo_cd"
  // toast; after the last daily use nothing. Otherwise starts the cool-down, uses one count,
  // saves and toasts "withdrawvideo_rewardenergy"; the caller credits the gold.
  static DailyGoldGrant GetGold(PlayerData& player, int cdSeconds);
  // Gold of one use: "DailyGoldTime" minutes of the decorations' per-minute income.
  static int64_t DailyGoldAmount(const PlayerData& player);
  // An advert watched from the screen: every item gets a random share, then the record is saved.
  static void OnVideoWatched(PlayerData& player);
  // The withdrawal id sent for the item's next withdrawal: id * 100 + 1 + withdrawals done.
  static int WithDrawId(const WithDrawVideoConfig& row, const WithDrawVideoData& data);
  // The payout of an item went through: one fewer left, the bar empties, saved.
  static void OnWithDrawSuccess(WithDrawVideoData& data);
};
