#pragma once
// How the guide's screens pay a reward: one call, so the way money moves can change in one place.
#include "features/tasks/task_data.h"

// Credits the offer (kind, amount, money source) and saves.
void CreditGuideReward(const FeatureRewardOffer& offer);
