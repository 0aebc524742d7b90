#include "cashout/withdraw_data.h"

#include "cashout/withdraw_tables.h"
#include "core/tables/table_manager.h"
#include "core/util/money.h"
#include "core/util/toast.h"
#include "engine/clock.h"
#include "engine/log.h"
#include "core/types/reward_types.h"
#include "engine/saturating.h"

namespace {

bool Refuse(const char* key) {
  Toast::ShowByKey(key);
  return false;
}

}  // namespace

void WithDrawData::Init() {
  WithDrawList.clear();
  WithDrawRecordList.clear();
}

void WithDrawData::CheckDate() {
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

const WithDrawLimitItem* WithDrawData::GetLimitItem(int id) const {
  for (const WithDrawLimitItem& item : WithDrawList)
    if (item.id == id) return &item;
  return nullptr;
}

bool WithDrawData::isCanWithDraw(int id, int count, const WithDrawWallet& wallet) const {
  const WithDrawTbl* table = TableManager::GetTable<WithDrawTbl>();
  const WithDrawConfig* tier = table ? table->GetDrawItemById(id) : nullptr;
  if (!tier) {
    engine::Log::Error("不存在的提现档位: " + std::to_string(id));
    return false;
  }
  if (count < 1) {
    engine::Log::Error("错误的提现次数: " + std::to_string(count));
    return false;
  }
  if (tier->maxCount == 0) return false;

  // Tiers open in order: every lower tier must have been taken as often as it allows, and the
  // tier's own withdrawals must come one after the other.
  for (const WithDrawConfig& row : table->list) {
    const WithDrawLimitItem* entry = GetLimitItem(row.id);
    if (row.id < id) {
      // A disabled tier can never be taken; it must not lock every tier above it.
      if (row.maxCount == 0) continue;
      if (!entry) return Refuse("withDraw_tips3");
      if (row.maxCount != -1 && entry->count < row.maxCount) return Refuse("withDraw_tips3");
    } else if (row.id == id) {
      const int next = entry ? engine::sat::Add(entry->count, 1) : 1;
      if (count > next) return Refuse("withDraw_tips3");
    }
  }

  const WithDrawLimitItem* own = GetLimitItem(id);
  if (own && own->count >= table->GetMaxCountById(id)) return Refuse("withdraw_CountNotEnough");
  if (wallet.Money < MoneyUnits::FromYuan(tier->amount)) return Refuse("not_sufficient_funds");
  if (wallet.AdCoin < tier->GetCostAdCoin(*this)) return Refuse("withdraw_adCoinNotEnough");

  const std::vector<int>& levels = tier->SongList();
  const size_t index = static_cast<size_t>(count - 1);
  if (index >= levels.size()) {
    // Without a level for this withdrawal the tier is not open to anyone.
    engine::Log::Error("提现档位" + std::to_string(id) + "没有第" + std::to_string(count) + "次的等级要求");
    return Refuse("withdraw_levelNotEnough");
  }
  if (wallet.PlayerLevel < levels[index]) return Refuse("withdraw_levelNotEnough");
  return true;
}

void WithDrawData::AddWithDrawRecord(float amount) {
  RedPocketRecord record;
  record.Time = engine::FormatDateTime(engine::Clock::Now());
  record.Rmb = -static_cast<float>(MoneyUnits::FromYuan(amount));
  record.RedPocketType = static_cast<int>(EGetMoneyType::WithDraw);
  WithDrawRecordList.push_back(record);
}
