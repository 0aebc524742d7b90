/*
 * Books a paid withdrawal by finding the live player record, then the table row or list entry
 * where that kind of payout has one, and letting the record's own confirm method decide. No state
 * is kept here, so a repeated answer can be recognised only by that method, whose bool is passed
 * straight back. When a lookup comes up empty, the failure is logged and false returned before
 * anything is changed.
 */
#include "online/wechat/payout_booking.h"

#include <string>

#include "cashout/withdraw_tables.h"
#include "core/tables/table_manager.h"
#include "engine/log.h"
#include "player/daily_benefits.h"
#include "player/data_manager.h"
#include "player/player_data.h"

namespace {

PlayerData* Record() {
  DataManager* data = DataManager::Instance();
  return data != nullptr ? data->PlayerData() : nullptr;
}

}  // namespace

namespace PayoutBooking {

bool Tier(int tier, int withdrawId) {
  PlayerData* player = Record();
  const WithDrawTbl* table = TableManager::GetTable<WithDrawTbl>();
  // A missing table leaves the row null too, so the single check below covers both.
  const WithDrawConfig* row = table != nullptr ? table->GetDrawItemById(tier) : nullptr;
  if (player == nullptr || row == nullptr) {
    engine::Log::Error("提现" + std::to_string(withdrawId) + "已到账，但没有存档或档位可记");
    return false;
  }
  return player->OnWithDrawConfirmed(*row, withdrawId);
}

bool NewPlayer(int id, int withdrawId) {
  PlayerData* player = Record();
  const auto* table = TableManager::GetTable<WithDrawNewPlayerTbl>();
  const WithDrawNewPlayerConfig* row = table != nullptr ? table->GetConfig(id) : nullptr;
  if (player == nullptr || row == nullptr) {
    engine::Log::Error("新人提现" + std::to_string(withdrawId) + "已到账，但没有存档或档位可记");
    return false;
  }
  return player->OnNewPlayerWithDrawConfirmed(*row, withdrawId);
}

bool DailyBenefit(int itemId, int withdrawId) {
  PlayerData* player = Record();
  const WithDrawVideoTbl* table = TableManager::GetTable<WithDrawVideoTbl>();
  const WithDrawVideoConfig* row = table != nullptr ? table->GetConfig(itemId) : nullptr;
  // Only looked up, not created: an item without an entry in the list is logged as not found. A
  // non-null item also proves there is a record, so the check below needs no test of player.
  WithDrawVideoData* item = player != nullptr ? DailyBenefits::FindItem(player->WithDrawVideoDataList, itemId) : nullptr;
  if (row == nullptr || item == nullptr) {
    engine::Log::Error("每日福利提现成功，但找不到提现项 " + std::to_string(itemId));
    return false;
  }
  return DailyBenefits::OnWithDrawSuccess(*row, *item, withdrawId);
}

bool SevenDay(int withdrawId) {
  PlayerData* player = Record();
  if (player == nullptr) {
    engine::Log::Error("七日目标提现" + std::to_string(withdrawId) + "已到账，但没有存档可记");
    return false;
  }
  return player->SevenGoalDatas.OnDrawSuccess(withdrawId);
}

}  // namespace PayoutBooking
