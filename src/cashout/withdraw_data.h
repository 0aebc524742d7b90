#pragma once
// The withdrawal record: how often each cash tier has been taken and the history of payouts, plus
// the rule that decides whether the next withdrawal of a tier may go ahead.
#include <cstdint>
#include <vector>

#include "core/types/verdict.h"
#include "engine/json.h"
#include "core/types/red_pocket_record.h"
#include "core/types/reward_types.h"

struct WithDrawConfig;
struct WithDrawNewPlayerConfig;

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
  std::vector<int> NewPlayerList;                   // new-player tiers taken (each once)

  // The payout id of the n-th withdrawal of a tier, and of a new-player tier (docs/withdraw-ids.md).
  static int WithDrawId(int tier, int n);
  static int NewPlayerWithDrawId(int id);

  // A new player: both lists empty.
  void Init();
  // Keeps only the newest kMaxRecords payout records. Runs at every load.
  void CheckDate();
  // One more completed withdrawal of tier `id`.
  void AddWithDraw(int id);
  // The entry of tier `id`, or nullptr when it was never taken.
  const WithDrawLimitItem* GetLimitItem(int id) const;

  // Whether the tiers below `id` and the tier's own earlier withdrawals allow its count-th one:
  // the order rule, on its own and silent. The screen's hint and the refusal both read it, so
  // they never disagree.
  bool IsOpenInOrder(int id, int count) const;
  // The 1-based numbers of the tier's withdrawals still to come: none for a disabled tier or a
  // once-only tier already taken; never more than the tier's count limit or its level list.
  std::vector<int> OfferedWithdrawals(const WithDrawConfig& tier) const;

  // Whether the count-th (1-based) withdrawal of tier `id` may go ahead with these balances; a
  // refusal carries the reason the player is told. PlayerData::isCanWithDraw passes the player's
  // own.
  Verdict isCanWithDraw(int id, int count, const WithDrawWallet& wallet) const;

  // Appends the payout record of a confirmed withdrawal of `amount` yuan. A confirmed withdrawal
  // also spends the player's money: PlayerData::OnWithDrawConfirmed does all of it.
  void AddWithDrawRecord(float amount, EGetMoneyType type = EGetMoneyType::WithDraw);

  // New-player tiers: each taken once, for its advert coins, from its level on.
  bool IsNewPlayerTaken(int id) const;
  // The same order of refusals as a tier's: taken already, money, advert coins, level.
  Verdict isCanNewPlayerWithDraw(const WithDrawNewPlayerConfig& tier, const WithDrawWallet& wallet) const;
};
DH_RECORD(WithDrawData, WithDrawList, WithDrawRecordList, NewPlayerList)
