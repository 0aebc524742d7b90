#pragma once
// What a daily feature offers through the reward popup once the player claims something. The
// popup credits it; the record only says what was earned. Shared by every feature that pays out,
// so it lives below all of them.
#include <cstdint>

#include "core/types/reward_types.h"

struct FeatureRewardOffer {
  ERewardType type = ERewardType::Unknow;
  int64_t count = 0;
  EGetMoneyType moneyType = EGetMoneyType::Task;
  bool ad = false;        // the popup offers the advert (doubling) option
  bool smallGet = false;  // the popup offers the small take-without-advert option
};
