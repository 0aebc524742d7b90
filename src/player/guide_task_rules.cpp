/*
 * Leads the player along a chain of guide tasks held in a table, with GuideTaskId as the only
 * progress it changes. CurrentTask finds the row, the text methods build the wording from it, and
 * Receive checks completion for itself, advances the id and returns the reward for the caller to
 * credit. The end of the chain is noticed not in Receive but by the next CurrentTask, which finds
 * no row and stores 0.
 */
#include "player/guide_task_rules.h"

#include "core/services.h"
#include "core/tables/table_manager.h"
#include "core/text/localization_manager.h"
#include "core/text/string_format.h"
#include "engine/log.h"
#include "engine/saturating.h"
#include "management/manage_tables.h"
#include "player/player_data.h"

namespace {

const GuideTaskConfig* FindTask(int id) {
  const GuideTaskTbl* table = TableManager::GetTable<GuideTaskTbl>();
  return table ? table->GetConfig(id) : nullptr;
}

}  // namespace

const GuideTaskConfig* GuideTaskRules::CurrentTask(PlayerData& player) {
  if (player.GuideTaskId <= 0) return nullptr;
  const GuideTaskConfig* task = FindTask(player.GuideTaskId);
  if (task) return task;
  // Past the last link of the chain: the guide tasks are over for good.
  player.GuideTaskId = 0;
  SaveRequest::Request();
  return nullptr;
}

std::string GuideTaskRules::TargetName(const GuideTaskConfig& config) {
  switch (config.taskType) {
    case static_cast<int>(EGuideTaskType::Decoration): {
      const auto* table = TableManager::GetTable<DecorationTbl>();
      const DecorationConfig* row = table ? table->GetConfig(config.targetId) : nullptr;
      return row ? row->name : std::string();
    }
    case static_cast<int>(EGuideTaskType::Menu): {
      const auto* table = TableManager::GetTable<MenuTbl>();
      const MenuConfig* row = table ? table->GetConfig(config.targetId) : nullptr;
      return row ? row->name : std::string();
    }
    case static_cast<int>(EGuideTaskType::Staff): {
      const auto* table = TableManager::GetTable<StaffTbl>();
      const StaffConfig* row = table ? table->GetConfig(config.targetId) : nullptr;
      // Staff tasks put a level number into the description where the other kinds put a name, so
      // the localized text of each kind must be worded to match.
      return row ? std::to_string(row->level) : std::string();
    }
    default:
      return std::string();
  }
}

std::string GuideTaskRules::Title(const GuideTaskConfig& config) {
  return LocalizeFormat("guide_task_title" + std::to_string(config.taskType), {config.id});
}

std::string GuideTaskRules::Desc(const GuideTaskConfig& config) {
  return LocalizeFormat("guide_task_desc" + std::to_string(config.taskType), {TargetName(config)});
}

std::string GuideTaskRules::ButtonText(const PlayerData& player, const GuideTaskConfig& config) {
  return ButtonText(config, player.CheckGuideTaskComplete(config));
}

std::string GuideTaskRules::ButtonText(const GuideTaskConfig& config, bool done) {
  return Desc(config) + StringFormat("（{0}/1）", {done ? 1 : 0});
}

std::optional<FeatureRewardOffer> GuideTaskRules::Receive(PlayerData& player) {
  const GuideTaskConfig* task = FindTask(player.GuideTaskId);
  if (!task) {
    engine::Log::Error("不存在的引导任务: " + std::to_string(player.GuideTaskId));
    return std::nullopt;
  }
  if (!player.CheckGuideTaskComplete(*task)) {
    engine::Log::Error("该引导任务未完成: " + std::to_string(task->id));
    return std::nullopt;
  }
  // Ids must follow each other without gaps: with rows 1 to 20, receiving task 20 stores 21, and a
  // gap would end the chain in the same way. The reward below is still that of the finished task,
  // because task points at its table row and not at the new id.
  player.GuideTaskId = engine::sat::Add(player.GuideTaskId, 1);
  SaveRequest::Request();
  FeatureRewardOffer offer;
  offer.type = Convert2RewardType(task->rewardType);
  offer.count = task->rewardNum;
  offer.moneyType = EGetMoneyType::Board;
  offer.ad = false;
  offer.smallGet = false;
  return offer;
}
