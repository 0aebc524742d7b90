/*
 * Keeps a player's withdrawal history and judges new withdrawals against it, changing nothing
 * while it judges. Completed withdrawals are counted per tier in WithDrawList, and the order rule,
 * the offered numbers and the count limit read those counts back. The two verdict functions take
 * balances from the caller's wallet and stop at the first failed condition, so the order of their
 * checks decides which reason is reported. Counting a withdrawal and appending its payout record
 * are separate calls, and neither one checks the rule or spends money.
 */
#include "cashout/withdraw_data.h"

#include <algorithm>

#include "cashout/withdraw_tables.h"
#include "core/tables/table_manager.h"
#include "core/util/money.h"
#include "engine/clock.h"
#include "engine/log.h"
#include "core/types/reward_types.h"
#include "engine/saturating.h"

// Tier 3's second withdrawal gets 302; sums too large for an int saturate instead of wrapping.
int WithDrawData::WithDrawId(int tier, int n) { return engine::sat::Add(engine::sat::Mul(tier, 100), n); }

int WithDrawData::NewPlayerWithDrawId(int id) {
  return engine::sat::Add(2000000, engine::sat::Add(engine::sat::Mul(id, 100), 1));
}

bool WithDrawData::IsOpenInOrder(int id, int count) const {
  const WithDrawTbl* table = TableManager::GetTable<WithDrawTbl>();
  if (table == nullptr) return false;
  // Tiers open in order: every lower tier must have been taken as often as it allows, and the
  // tier's own withdrawals must come one after the other.
  for (const WithDrawConfig& row : table->list) {
    const WithDrawLimitItem* entry = GetLimitItem(row.id);
    if (row.id < id) {
      // A disabled tier can never be taken; it must not lock every tier above it.
      if (row.maxCount == 0) continue;
      if (!entry) return false;
      // A lower tier with maxCount 3 and count 2 still blocks. With -1, having an entry is enough.
      if (row.maxCount != -1 && entry->count < row.maxCount) return false;
    } else if (row.id == id) {
      const int next = entry ? engine::sat::Add(entry->count, 1) : 1;
      // With two withdrawals completed, next is 3, so a count of 4 is refused.
      if (count > next) return false;
    }
  }
  return true;
}

std::vector<int> WithDrawData::OfferedWithdrawals(const WithDrawConfig& tier) const {
  if (tier.maxCount == 0) return {};
  const WithDrawLimitItem* entry = GetLimitItem(tier.id);
  if (tier.maxCount == -1 && entry != nullptr) return {};
  const int levels = static_cast<int>(tier.SongList().size());
  // With five levels, maxCount 3 and one withdrawal completed, the result is {2, 3}; once the next
  // number passes the limit it is empty.
  const int limit = std::min(levels, tier.maxCount == -1 ? 1 : tier.maxCount);
  std::vector<int> out;
  for (int n = tier.GetWithDrawTimes(*this); n <= limit; ++n) out.push_back(n);
  return out;
}

bool WithDrawData::IsNewPlayerTaken(int id) const {
  return std::find(NewPlayerList.begin(), NewPlayerList.end(), id) != NewPlayerList.end();
}

Verdict WithDrawData::isCanNewPlayerWithDraw(const WithDrawNewPlayerConfig& tier, const WithDrawWallet& wallet) const {
  if (IsNewPlayerTaken(tier.id)) return Verdict::No("withdraw_CountNotEnough");
  if (wallet.Money < MoneyUnits::FromYuan(tier.amount)) return Verdict::No("not_sufficient_funds");
  if (wallet.AdCoin < tier.withDrawCoin) return Verdict::No("withdraw_adCoinNotEnough");
  if (wallet.PlayerLevel < tier.unlockLevel) return Verdict::No("withdraw_levelNotEnough");
  return Verdict::Yes();
}

void WithDrawData::Init() {
  WithDrawList.clear();
  WithDrawRecordList.clear();
  NewPlayerList.clear();
}

void WithDrawData::CheckDate() {
  // This guard also keeps the subtraction below from reaching before begin(). With 53 records, the
  // first three are erased.
  if (WithDrawRecordList.size() <= kMaxRecords) return;
  WithDrawRecordList.erase(WithDrawRecordList.begin(),
                           WithDrawRecordList.end() - static_cast<std::ptrdiff_t>(kMaxRecords));
}

void WithDrawData::AddWithDraw(int id) {
  for (WithDrawLimitItem& item : WithDrawList) {
    if (item.id == id) {
      item.count = engine::sat::Add(item.count, 1);
      return;
    }
  }
  WithDrawList.push_back({id, 1});
}

// The pointer refers into WithDrawList, so adding a tier or clearing the list can invalidate it.
const WithDrawLimitItem* WithDrawData::GetLimitItem(int id) const {
  for (const WithDrawLimitItem& item : WithDrawList)
    if (item.id == id) return &item;
  return nullptr;
}

Verdict WithDrawData::isCanWithDraw(int id, int count, const WithDrawWallet& wallet) const {
  const WithDrawTbl* table = TableManager::GetTable<WithDrawTbl>();
  const WithDrawConfig* tier = table ? table->GetDrawItemById(id) : nullptr;
  if (!tier) {
    engine::Log::Error("不存在的提现档位: " + std::to_string(id));
    return Verdict::Silent();
  }
  if (count < 1) {
    engine::Log::Error("错误的提现次数: " + std::to_string(count));
    return Verdict::Silent();
  }
  if (tier->maxCount == 0) return Verdict::Silent();

  if (!IsOpenInOrder(id, count)) return Verdict::No("withDraw_tips3");

  const WithDrawLimitItem* own = GetLimitItem(id);
  // A maxCount of -1 needs no case of its own: any recorded count is above -1, so one entry
  // already refuses a second withdrawal.
  if (own && own->count >= table->GetMaxCountById(id)) return Verdict::No("withdraw_CountNotEnough");
  if (wallet.Money < MoneyUnits::FromYuan(tier->amount)) return Verdict::No("not_sufficient_funds");
  if (wallet.AdCoin < tier->GetCostAdCoin(*this)) return Verdict::No("withdraw_adCoinNotEnough");

  const std::vector<int>& levels = tier->SongList();
  // The check for count below 1 keeps this from going negative; the second withdrawal reads
  // levels[1].
  const size_t index = static_cast<size_t>(count - 1);
  if (index >= levels.size()) {
    // Without a level for this withdrawal the tier is not open to anyone.
    engine::Log::Error("提现档位" + std::to_string(id) + "没有第" + std::to_string(count) + "次的等级要求");
    return Verdict::No("withdraw_levelNotEnough");
  }
  if (wallet.PlayerLevel < levels[index]) return Verdict::No("withdraw_levelNotEnough");
  return Verdict::Yes();
}

void WithDrawData::AddWithDrawRecord(float amount, EGetMoneyType type) {
  RedPocketRecord record;
  record.Time = engine::FormatDateTime(engine::Clock::Now());
  // Payouts are stored negative, in the wallet's units: 5 yuan becomes -50000.
  record.Rmb = -static_cast<float>(MoneyUnits::FromYuan(amount));
  record.RedPocketType = static_cast<int>(type);
  WithDrawRecordList.push_back(record);
}
