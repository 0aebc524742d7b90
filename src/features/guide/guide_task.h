#pragma once
// Guide tasks: a chain of one-at-a-time goals (own a decoration, own a menu, unlock a staff
// level) through consecutive ids, each with a reward. The player record keeps the current id.
#include <optional>
#include <string>

#include "core/tables/table_class.h"
#include "engine/json.h"
#include "features/tasks/task_data.h"

class PlayerData;

enum class EGuideTaskType { Decoration = 1, Menu = 2, Staff = 3 };

struct GuideTaskConfig {
  int id = 0;
  int taskType = 0;  // EGuideTaskType
  int targetId = 0;  // the decoration, menu or staff id that must be unlocked
  int rewardType = 0;
  std::string rewardIcon;
  int rewardNum = 0;
};
DH_RECORD(GuideTaskConfig, id, taskType, targetId, rewardType, rewardIcon, rewardNum)

class GuideTaskTbl : public TableClass<GuideTaskConfig> {
  DH_TABLE_CLASS(GuideTaskTbl)
  using TableClass::GetConfig;
  const GuideTaskConfig* GetConfig(int id) const override { return FindBy(&GuideTaskConfig::id, id); }
};

// The rules of the chain that the main-page button and the guide-task screen share.
class GuideTaskRules {
 public:
  // The current task. A current id without a row (the chain is over) is set to 0 and saved.
  static const GuideTaskConfig* CurrentTask(PlayerData& player);
  // Name of the task's target: the staff level as text, the menu's or decoration's name; empty
  // for an unknown kind or target.
  static std::string TargetName(const GuideTaskConfig& config);
  // Localized "guide_task_title<kind>" with the id, "guide_task_desc<kind>" with the target name.
  static std::string Title(const GuideTaskConfig& config);
  static std::string Desc(const GuideTaskConfig& config);
  // The main-page button text: the description followed by "（1/1）" or "（0/1）".
  static std::string ButtonText(const PlayerData& player, const GuideTaskConfig& config);
  // The receive button: when the current task is complete, moves the chain on and gives the
  // reward to credit (money source Board). Not complete, or no current task: logged, nothing.
  static std::optional<FeatureRewardOffer> Receive(PlayerData& player);
};
