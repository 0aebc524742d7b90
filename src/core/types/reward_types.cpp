/*
 * Range-checks a table number before the cast, so only declared kinds come out.
 */
#include "core/types/reward_types.h"

#include <string>

#include "engine/log.h"

ERewardType ERewardTypeExtensions::Convert2RewardType(int type) {
  if (type >= 1 && type <= 5) return static_cast<ERewardType>(type);
  engine::Log::Error("Error rewardType: " + std::to_string(type));
  return ERewardType::Unknow;
}
