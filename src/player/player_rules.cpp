// The player record's rules that start in one feature and reach into the rest of the record: a
// sign-in and a spin count for tasks and goals, a withdrawal spends the balance, a decoration
// opens a dining table. The feature records below know only themselves; these join them up.
#include "player/player_data.h"

#include "cashout/withdraw_tables.h"
#include "core/services.h"
#include "core/util/money.h"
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

bool PlayerData::isCanWithDraw(int id, int count) const {
  return WithDrawData.isCanWithDraw(id, count, {Money, AdCoin, PlayerLevel});
}

void PlayerData::OnWithDrawConfirmed(const WithDrawConfig& tier) {
  UseMoney(static_cast<float>(MoneyUnits::FromYuan(tier.amount)), EGetMoneyType::WithDraw);
  WithDrawData.AddWithDraw(tier.id);
  WithDrawData.AddWithDrawRecord(tier.amount);
  SaveRequest::Request();
}

void PlayerData::UnlockDecoration(const DecorationConfig& config) {
  if (ManageData.DecorationData.Unlock(config)) OpenTableOf(config);
}

void PlayerData::OpenTableOf(const DecorationConfig& config) {
  if (config.tableIndex > 0) RestaurantData.UnlockTable(config.tableIndex - 1);
}
