#pragma once
// Daily benefits on the player record: the free gold button (its daily count and cool-down are
// player fields, its amount comes from the decorations) and the cash-ladder items in the record's
// list. Above the feature records because the gold button needs the whole player record.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/types/verdict.h"
#include "features/benefits/withdraw_video_data.h"

class PlayerData;

// What the gold button did.
enum class EDailyGoldResult { CoolingDown, NoneLeft, Granted };

struct DailyGoldGrant {
  EDailyGoldResult result = EDailyGoldResult::NoneLeft;
  int64_t gold = 0;     // gold to credit (Granted only)
  bool playAd = false;  // an advert should follow (Granted only)
  std::optional<Notice> told;  // what the screen tells the player: the cool-down left, the gold
};

// The record operations behind the daily-benefits screen.
class DailyBenefits {
 public:
  // Makes sure every table row has its entry in the list (new rows get a fresh entry) and returns
  // true when an entry was added.
  static bool SyncItems(std::vector<WithDrawVideoData>& list);
  static WithDrawVideoData* FindItem(std::vector<WithDrawVideoData>& list, int id);
  // The gold button with a cool-down of `cdSeconds`. During the cool-down it tells
  // "withdrawvideo_cd"; after the last daily use nothing. Otherwise starts the cool-down, uses one
  // count, saves and tells "withdrawvideo_rewardenergy"; the caller credits the gold.
  static DailyGoldGrant GetGold(PlayerData& player, int cdSeconds);
  // Gold of one use: "DailyGoldTime" minutes of the decorations' per-minute income.
  static int64_t DailyGoldAmount(const PlayerData& player);
  // An advert watched from the screen: every item gets a random share, then the record is saved.
  static void OnVideoWatched(PlayerData& player);
  // The withdrawal id sent for the item's next withdrawal: id * 100 + 1 + withdrawals done.
  static int WithDrawId(const WithDrawVideoConfig& row, const WithDrawVideoData& data);
  // The server paid `withDrawId` for the item of `row`: one fewer left, the bar empties, saved.
  // An id that is not the item's next withdrawal (a repeated answer, one for another item) changes
  // nothing and gives false.
  static bool OnWithDrawSuccess(const WithDrawVideoConfig& row, WithDrawVideoData& data, int withDrawId);
};
