/*
 * Keeps the player's daily gold and cash items in step with the design tables. Watched videos fill
 * the items' progress, and a confirmed withdrawal empties it and uses up one of the item's
 * remaining payouts. That remaining count also determines the next withdrawal id, which is how a
 * repeated answer is told from a new one.
 */
#include "player/daily_benefits.h"

#include "core/services.h"
#include "core/tables/config.h"
#include "core/tables/table_manager.h"
#include "core/util/utils.h"
#include "engine/log.h"
#include "engine/saturating.h"
#include "player/player_data.h"

// The pointer leads into the vector, so it must not be kept across a SyncItems call, whose
// push_back may move the entries.
WithDrawVideoData* DailyBenefits::FindItem(std::vector<WithDrawVideoData>& list, int id) {
  for (WithDrawVideoData& item : list)
    if (item.Id == id) return &item;
  return nullptr;
}

bool DailyBenefits::SyncItems(std::vector<WithDrawVideoData>& list) {
  const WithDrawVideoTbl* table = TableManager::GetTable<WithDrawVideoTbl>();
  if (!table) return false;
  bool added = false;
  // Matched by id, not by position: a row inserted or removed in the middle of the table must not
  // hand one item's progress to another, nor leave a row without an entry.
  for (const WithDrawVideoConfig& row : table->list) {
    if (FindItem(list, row.id)) continue;
    WithDrawVideoData item;
    item.Id = row.id;
    item.Progress = 0;
    item.Finished = false;
    item.LeaveCount = row.number;
    list.push_back(item);
    added = true;
  }
  return added;
}

int64_t DailyBenefits::DailyGoldAmount(const PlayerData& player) {
  const int64_t minutes = Config::Get<int>("DailyGoldTime", 10);
  return minutes * player.ManageData.DecorationData.EffectValue(EDecorationEffectType::PerMinuteIncome);
}

DailyGoldGrant DailyBenefits::GetGold(PlayerData& player, int cdSeconds) {
  DailyGoldGrant grant;
  // The cool-down is tested before the count, so a player with no uses left still hears about the
  // wait first. The cast drops the fraction: 12.8 seconds left is told as 12.
  if (player.DailyGoldCountDown > 0) {
    grant.result = EDailyGoldResult::CoolingDown;
    grant.told = Notice{"withdrawvideo_cd", {static_cast<int>(player.DailyGoldCountDown)}};
    return grant;
  }
  if (player.DailyGoldCount < 1) {
    grant.result = EDailyGoldResult::NoneLeft;
    return grant;
  }
  player.DailyGoldCountDown = static_cast<float>(cdSeconds);
  grant.result = EDailyGoldResult::Granted;
  grant.gold = DailyGoldAmount(player);
  player.DailyGoldCount -= 1;
  SaveRequest::Request();
  grant.told = Notice{"withdrawvideo_rewardenergy", {static_cast<long long>(grant.gold)}};
  grant.playAd = Utils::RandomResult(Config::Get<float>("DailyGoldFSADPro", 1.0f));
  return grant;
}

void DailyBenefits::OnVideoWatched(PlayerData& player) {
  const WithDrawVideoTbl* table = TableManager::GetTable<WithDrawVideoTbl>();
  if (!table) {
    engine::Log::Error("没有每日福利表，进度未增加");
    return;
  }
  // Gives new table rows their entries first, so the lookup below finds one for each row. Each row
  // then draws its own random share.
  SyncItems(player.WithDrawVideoDataList);
  for (const WithDrawVideoConfig& row : table->list) {
    const float ratio = row.RandomResult();
    if (WithDrawVideoData* item = FindItem(player.WithDrawVideoDataList, row.id)) item->AddProgress(ratio);
  }
  SaveRequest::Request();
}

int DailyBenefits::WithDrawId(const WithDrawVideoConfig& row, const WithDrawVideoData& data) {
  using namespace engine::sat;
  // Row id 3 with number 5 and LeaveCount 3 gives 300 + 1 + 2 = 303. Ids of neighbouring rows stay
  // apart as long as number is at most 100: row 3 then ends at 400 and row 4 starts at 401.
  return Add(Add(Mul(row.id, 100), 1), Sub(row.number, data.LeaveCount));
}

bool DailyBenefits::OnWithDrawSuccess(const WithDrawVideoConfig& row, WithDrawVideoData& data, int withDrawId) {
  // The id is compared before LeaveCount drops. Once 303 is booked the next expected id is 304, so
  // a second 303 is refused.
  if (data.Id != row.id || data.LeaveCount < 1 || data.Finished || withDrawId != WithDrawId(row, data)) {
    engine::Log::Error("每日福利提现结果不是该项的下一次提现: " + std::to_string(withDrawId) + "，项 " +
                       std::to_string(data.Id) + " 剩余 " + std::to_string(data.LeaveCount));
    return false;
  }
  data.LeaveCount -= 1;
  data.Progress = 0;
  data.Finished = data.LeaveCount < 1;
  // Saved at once: the money has been paid, and a lost record would offer the same payout again.
  SaveRequest::RequestNow();
  return true;
}
