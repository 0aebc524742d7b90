// The player record's rules that start in one feature and reach into the rest of the record: a
// sign-in and a spin count for tasks and goals, a withdrawal spends the balance, a decoration
// opens a dining table. The feature records below know only themselves; these join them up.
#include "player/player_data.h"

#include <string>

#include "cashout/withdraw_tables.h"
#include "core/services.h"
#include "core/util/money.h"
#include "engine/log.h"
#include "management/manage_tables.h"

bool PlayerData::OnSignRewardTaken() {
  // A refused sign-in must not count for tasks or goals either: a popup answering twice would
  // otherwise advance them twice for one day.
  if (!SignData.Sign()) return false;
  TaskData.AddTaskCount(ETaskType::Sign, 1);
  TaskData.AddTaskCount(ETaskType::TotalSign, 1);
  SevenGoalDatas.AddTaskProgress(SevenGoalType::Sign, 1);
  SaveRequest::Request();
  return true;
}

std::optional<FeatureRewardOffer> PlayerData::GetEndReward(const RouletteConfig& result) {
  TaskData.AddTaskCount(ETaskType::Roulette, 1);
  return RouletteData::EndRewardOffer(result);
}

std::optional<FeatureRewardOffer> PlayerData::GrantRoulettePrize() {
  if (RouletteData.DuePrize() == nullptr) return std::nullopt;
  RoulettePrize& prize = RouletteData.Prize;
  if (prize.Count < 0) {
    // Only a damaged record holds one: paying it would take the player's coins.
    engine::Log::Error("转盘待领奖励的数量无效，已放弃: " + std::to_string(prize.Count));
    RouletteData.SettlePrize();
    return std::nullopt;
  }
  // Counted and its task count in one write.
  SaveRequest::Batch together;
  std::optional<FeatureRewardOffer> offer;
  if (!prize.Counted) {
    prize.Counted = true;
    offer = GetEndReward(prize.Row());
  } else {
    offer = ::RouletteData::EndRewardOffer(prize.Row());
  }
  if (!offer) RouletteData.SettlePrize();
  SaveRequest::Request();
  return offer;
}

Verdict PlayerData::isCanWithDraw(int id, int count) const {
  return WithDrawData.isCanWithDraw(id, count, {Money, AdCoin, PlayerLevel});
}

bool PlayerData::OnWithDrawConfirmed(const WithDrawConfig& tier, int withdrawId) {
  const std::vector<int> offered = WithDrawData.OfferedWithdrawals(tier);
  const int next = ::WithDrawData::WithDrawId(tier.id, tier.GetWithDrawTimes(WithDrawData));
  // A tier with nothing left to offer (a once-only tier taken, a full count) takes no more.
  if (offered.empty() || withdrawId != next) {
    engine::Log::Warn("提现确认" + std::to_string(withdrawId) + "不是档位" + std::to_string(tier.id) +
                      "的下一次提现，已忽略");
    return false;
  }
  UseMoney(static_cast<float>(MoneyUnits::FromYuan(tier.amount)), EGetMoneyType::WithDraw);
  WithDrawData.AddWithDraw(tier.id);
  WithDrawData.AddWithDrawRecord(tier.amount);
  // The money has gone out: a record that lost this would offer the same withdrawal again.
  SaveRequest::RequestNow();
  return true;
}

Verdict PlayerData::isCanNewPlayerWithDraw(const WithDrawNewPlayerConfig& tier) const {
  return WithDrawData.isCanNewPlayerWithDraw(tier, {Money, AdCoin, PlayerLevel});
}

bool PlayerData::OnNewPlayerWithDrawConfirmed(const WithDrawNewPlayerConfig& tier, int withdrawId) {
  if (withdrawId != ::WithDrawData::NewPlayerWithDrawId(tier.id) || WithDrawData.IsNewPlayerTaken(tier.id)) {
    engine::Log::Warn("新人提现确认" + std::to_string(withdrawId) + "已处理过或不属于档位" + std::to_string(tier.id) +
                      "，已忽略");
    return false;
  }
  UseMoney(static_cast<float>(MoneyUnits::FromYuan(tier.amount)), EGetMoneyType::WithDrawNewPlayer);
  WithDrawData.NewPlayerList.push_back(tier.id);
  WithDrawData.AddWithDrawRecord(tier.amount, EGetMoneyType::WithDrawNewPlayer);
  SaveRequest::RequestNow();
  return true;
}

void PlayerData::UnlockDecoration(const DecorationConfig& config) {
  if (ManageData.DecorationData.Unlock(config)) OpenTableOf(config);
}

void PlayerData::OpenTableOf(const DecorationConfig& config) {
  if (config.tableIndex > 0) RestaurantData.UnlockTable(config.tableIndex - 1);
}
