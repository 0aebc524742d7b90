/*
 * Builds the reward offer that GetRewardView::OnEnter unpacks.
 */
#include "ui/popups/get_reward_param.h"

#include <utility>

#include "online/bridge/sdk_manager.h"

// In audit mode any kind passed in becomes Gold. A default-constructed offer with its fields set
// by hand skips this and the small-button rule.
GetRewardParam::GetRewardParam(bool ad, int rewardNum, ERewardType rewardType, EGetMoneyType moneyType,
                               std::function<void()> onGet, bool showSmallGet,
                               std::function<void()> onClose)
    : Ad(ad),
      RewradNum(rewardNum),
      RewardType(SDKManager::InAudit() ? ERewardType::Gold : rewardType),
      MoneyType(moneyType),
      OnGet(std::move(onGet)),
      ShowSmallGet(ad && showSmallGet),
      OnClose(std::move(onClose)) {}
