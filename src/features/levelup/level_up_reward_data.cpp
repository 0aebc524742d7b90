/*
 * Turns the level table and the list of taken levels into what a reward list and its button show.
 * A claim takes two steps: ClaimOffer checks a level and describes its payout without changing
 * anything, and OnRewardTaken then records the level and asks for a save. Until that second call
 * the same level can be offered again.
 */
#include "features/levelup/level_up_reward_data.h"

#include <algorithm>

#include "core/services.h"
#include "core/tables/table_manager.h"
#include "engine/log.h"
#include "core/tables/level_up_table.h"
#include "engine/saturating.h"

DH_REGISTER_TABLE(LevelUpRewardTbl)

bool LevelUpRewardData::IsRewarded(int level) const {
  return std::find(RewardRecords.begin(), RewardRecords.end(), level) != RewardRecords.end();
}

std::vector<const LevelUpConfig*> LevelUpRewardData::RewardLevels() {
  std::vector<const LevelUpConfig*> out;
  const LevelUpTbl* table = TableManager::GetTable<LevelUpTbl>();
  if (!table) return out;
  // The pointers lead into the table's own rows, so they hold only as long as the table's list is
  // left unchanged.
  for (const LevelUpConfig& row : table->list)
    if (row.LevelUpRewardType > 0) out.push_back(&row);
  return out;
}

std::vector<const LevelUpConfig*> LevelUpRewardData::ListOrder() const {
  std::vector<const LevelUpConfig*> rows = RewardLevels();
  // Stable, so table order survives inside both groups: levels 2, 3, 5 with 2 taken come out as 3,
  // 5, 2.
  std::stable_partition(rows.begin(), rows.end(),
                        [this](const LevelUpConfig* row) { return !IsRewarded(row->Level); });
  return rows;
}

LevelUpRewardProgress LevelUpRewardData::Progress(int level, int totalExp) {
  LevelUpRewardProgress p;
  const LevelUpTbl* table = TableManager::GetTable<LevelUpTbl>();
  p.need = table ? table->GetTotalNeedExp(level) : 0;
  p.total = totalExp;
  p.missing = std::max(engine::sat::Sub(p.need, p.total), 0);
  // With need 200 and total 50, missing is 150 and ratio 0.25. A need of 0, which is also what a
  // missing table gives, skips the division and shows a full bar.
  p.ratio = p.need > 0 ? std::min(static_cast<float>(p.total) / static_cast<float>(p.need), 1.0f) : 1.0f;
  p.ratio = std::max(p.ratio, 0.0f);
  return p;
}

Outcome<FeatureRewardOffer> LevelUpRewardData::ClaimOffer(int level, int playerLevel) const {
  if (playerLevel < level) return Outcome<FeatureRewardOffer>::No("levelupreward_cannotreward");
  if (IsRewarded(level)) return Outcome<FeatureRewardOffer>::No("levelupreward_rewarded");
  const LevelUpTbl* table = TableManager::GetTable<LevelUpTbl>();
  const LevelUpConfig* row = table ? table->GetLevel(level) : nullptr;
  if (!row || row->LevelUpRewardType <= 0) {
    engine::Log::Error("该等级没有升级奖励: " + std::to_string(level));
    return std::nullopt;
  }
  const ERewardType type = Convert2RewardType(row->LevelUpRewardType);
  // Only coins and cash are paid out here; any other kind stays on the list, never taken.
  if (type != ERewardType::Money && type != ERewardType::Gold) return std::nullopt;
  FeatureRewardOffer offer;
  offer.type = type;
  offer.count = row->LevelUpRewardCount;
  offer.moneyType = EGetMoneyType::LevelUp;
  offer.ad = false;
  offer.smallGet = false;
  return offer;
}

bool LevelUpRewardData::OnRewardTaken(int level) {
  // A popup that answers twice must not leave the level in the list twice.
  if (IsRewarded(level)) return false;
  RewardRecords.push_back(level);
  SaveRequest::Request();
  return true;
}
