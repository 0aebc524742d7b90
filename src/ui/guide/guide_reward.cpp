#include "ui/guide/guide_reward.h"

#include "core/services.h"
#include "engine/log.h"
#include "engine/saturating.h"
#include "ui/main_page.h"

void CreditGuideReward(const FeatureRewardOffer& offer) {
  MainPage* page = MainPage::Instance();
  if (page == nullptr) {
    engine::Log::Error("no main page to credit a guide reward");
    SaveRequest::Request();
    return;
  }
  page->AddReward(static_cast<int>(offer.type), engine::sat::Cast<int>(offer.count), offer.moneyType);
}
