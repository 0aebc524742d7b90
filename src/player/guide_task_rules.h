#pragma once
// The guide-task chain's rules: they read the current id and what the player owns (the
// management records), so they sit with the player record.
#include <optional>
#include <string>

#include "core/types/feature_reward_offer.h"
#include "features/guide/guide_task.h"

class PlayerData;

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
  // The same for a task whose completion the caller has checked already.
  static std::string ButtonText(const GuideTaskConfig& config, bool done);
  // The receive button: when the current task is complete, moves the chain on and gives the
  // reward to credit (money source Board). Not complete, or no current task: logged, nothing.
  static std::optional<FeatureRewardOffer> Receive(PlayerData& player);
};
