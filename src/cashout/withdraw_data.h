#pragma once
// The withdrawal record: how often each cash tier has been taken and the history of payouts, plus
// the rule that decides whether the next withdrawal of a tier may go ahead.
#include <cstdint>
#include <vector>

#include "engine/json.h"
#include "core/types/red_pocket_record.h"

struct WithDrawConfig;

// One tier that has been taken at least once.
struct WithDrawLimitItem {
  int id = 0;     // tier id
  int count = 0;  // withdrawals of that tier completed so far
};
DH_RECORD(WithDrawLimitItem, id, count)

// What the rule needs to know about the player's balances.
struct WithDrawWallet {
  int64_t Money = 0;  // ten-thousandths of a yuan
  int AdCoin = 0;
  int PlayerLevel = 1;
};

struct WithDrawData {
  // Payout history kept after the daily trim.
  static constexpr size_t kMaxRecords = 50;

  std::vector<WithDrawLimitItem> WithDrawList;
  std::vector<RedPocketRecord> WithDrawRecordList;  // oldest first

  // A new player: both lists empty.
  void Init();
  // Keeps only the newest kMaxRecords payout records. Runs at every load.
  void CheckDate();
  // One more completed withdrawal of tier `id`.
  void AddWithDraw(int id);
  // The entry of tier `id`, or nullptr when it was never taken.
  const WithDrawLimitItem* GetLimitItem(int id) const;

  // Whether the count-th (1-based) withdrawal of tier `id` may go ahead with these balances. A
  // refusal has already shown the player its reason. PlayerData::isCanWithDraw passes the
  // player's own.
  bool isCanWithDraw(int id, int count, const WithDrawWallet& wallet) const;

  // Appends the payout record of a confirmed withdrawal of `amount` yuan. A confirmed withdrawal
  // also spends the player's money: PlayerData::OnWithDrawConfirmed does all of it.
  void AddWithDrawRecord(float amount);
};
DH_RECORD(WithDrawData, WithDrawList, WithDrawRecordList)
