#pragma once
// What a "withdraw" id names, read against the cash tables the server ships. The id ranges (see
// docs/withdraw-ids.md) are one per table:
//
//   withdrawal screen   tier × 100 + n                 (tier 1–9, n = the tier's n-th withdrawal)
//   daily benefits      item × 100 + 1 + k             (item 10–9999, k = withdrawals already made)
//   seven-day goals     1000000 + item × 100 + 1       (item 0–9999, once)
//   new-player tiers    2000000 + tier × 100 + 1       (tier 0–9999, once)
//
// Each table claims the ids its own rows produce; an id no table claims, or one that two tables
// claim (data that wandered out of its range), is refused rather than guessed at.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cashout/withdraw_tables.h"
#include "features/benefits/withdraw_video_data.h"
#include "features/sevenday/seven_goal_data.h"

inline constexpr int64_t kSevenDayIdBase = 1000000;
inline constexpr int64_t kNewPlayerIdBase = 2000000;

// The cash tables, read once from the server's table folder.
struct PayoutTables {
  WithDrawTbl withdraw;
  WithDrawVideoTbl daily;
  SevenGoalWithDrawItemTbl sevenDay;
  WithDrawNewPlayerTbl newPlayer;

  // False, with the reason, when a table is there but does not parse. A table that is not there
  // stays empty (nothing of it is paid) and its name goes into `missing`.
  bool Load(const std::string& folder, std::vector<std::string>& missing, std::string& error);
};

// One payout as the tables define it.
struct PayoutOrder {
  std::string withdrawId;                 // the id in its one written form
  const char* feature = "";               // whose payout: "withdraw", "daily_benefit", "seven_day", "new_player"
  int64_t amount = 0;                     // ten-thousandths of a yuan
  int adCoinCost = 0;                     // advert coins the server takes for it
  std::vector<std::string> requiresPaid;  // payouts that must be in the ledger first
};

// The order for `withdrawId`, or nothing with the reason ("unknown_id", "ambiguous_id",
// "malformed_id") when the id cannot be placed.
std::optional<PayoutOrder> PlacePayout(const PayoutTables& tables, const std::string& withdrawId, std::string& why);
