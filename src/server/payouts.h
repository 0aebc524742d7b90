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
//
// An id also says what the player must have done for it, as far as the server can see it: the
// daily benefits' videos it counted, the ordinary videos, the advert coins, the days since the
// first connect. Money and level never reach the server; the phone checks those.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cashout/withdraw_tables.h"
#include "engine/clock.h"
#include "online/network/net_messages.h"
#include "features/benefits/withdraw_video_data.h"
#include "features/sevenday/seven_goal_data.h"
#include "server/player_store.h"

inline constexpr int64_t kSevenDayIdBase = 1000000;
inline constexpr int64_t kNewPlayerIdBase = 2000000;

// The cash tables, read once from the server's table folder.
struct PayoutTables {
  WithDrawTbl withdraw;
  WithDrawVideoTbl daily;
  SevenGoalWithDrawItemTbl sevenDay;
  WithDrawNewPlayerTbl newPlayer;
  SevenGoalTbl sevenGoals;  // what the event's score can be earned with, and on which days

  // False, with the reason, when a table is there but does not parse. A table that is not there
  // stays empty (nothing of it is paid) and its name goes into `missing`.
  bool Load(const std::string& folder, std::vector<std::string>& missing, std::string& error);
  // The same from the tables of a bundle (a published one).
  bool Load(const TableJson& bundle, std::vector<std::string>& missing, std::string& error);

  // The names of the cash tables, as files and bundle items name them.
  static constexpr const char* kNames[] = {"WithDraw", "WithDrawVideo", "SevenGoalWithDrawItem", "WithDrawNewPlayer",
                                           "SevenGoal"};
};

// One payout as the tables define it.
struct PayoutOrder {
  std::string withdrawId;                 // the id in its one written form
  int64_t amount = 0;                     // ten-thousandths of a yuan
  int adCoinCost = 0;                     // advert coins the server takes for it
  std::vector<std::string> requiresPaid;  // payouts that must be in the ledger first
  std::string feature;                    // the table's feature (player_store.h's kFeature names)
  int benefitVideos = 0;                  // daily-benefit videos counted, all days together
  int adverts = 0;                        // ordinary videos counted
  // The days it may be paid on, counted from the first connect (its day is day 1); 0: any day.
  int firstDay = 0, lastDay = 0;
  bool reachable = true;                  // false: nothing in the tables ever earns it
};

// What one WeChat account may take a day; 0: no cap.
struct PayoutCaps {
  int openIdDailyPayouts = 0;
  int64_t openIdDailyAmount = 0;  // ten-thousandths of a yuan
};

// The store's request for `order` asked at `now` on the server's clock.
PayoutRequest RequestFor(const PayoutOrder& order, engine::DateTime now, const PayoutCaps& caps);

// What a store read inside the payout's transaction, besides the player's row.
struct PayoutFacts {
  bool paidBefore = false;     // the ledger holds this payout
  bool requiredPaid = true;    // and every payout it requires
  int benefitVideos = 0;       // all days together
  int openIdPayouts = 0;       // the account's payouts today
  int64_t openIdAmount = 0;    // and their amount
};

// The one set of rules every backend applies, in this order: a repeat is told its yes again, then
// the binding, the order, the days, the videos, the coins, and the account's caps of the day.
PayoutDecision DecidePayout(const StoredPlayer& player, const PayoutRequest& payout, const PayoutFacts& facts);

// The order for `withdrawId`, or nothing with the reason ("unknown_id", "ambiguous_id",
// "malformed_id") when the id cannot be placed.
std::optional<PayoutOrder> PlacePayout(const PayoutTables& tables, const std::string& withdrawId, std::string& why);

// The name a refusal is counted under (the one the request's log line gives after "refused:");
// empty for Paid and Replayed, which refuse nothing.
const char* PayoutRefusalName(PayoutDecision decision);
