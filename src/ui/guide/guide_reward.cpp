/*
 * Credits a guide reward through the economy, with the amount capped to the int range.
 */
#include "ui/guide/guide_reward.h"

#include "core/services.h"
#include "economy/economy.h"
#include "engine/log.h"
#include "engine/saturating.h"

void CreditGuideReward(const FeatureRewardOffer& offer) {
  Economy* economy = Economy::Instance();
  if (economy == nullptr) {
    engine::Log::Error("no economy to credit a guide reward");
    // Still requested without a payment, since callers have already run GuideTaskRules::Receive on
    // the record.
    SaveRequest::Request();
    return;
  }
  economy->AddReward(static_cast<int>(offer.type), engine::sat::Cast<int>(offer.count), offer.moneyType);
}
