#include "features/benefits/withdraw_video_data.h"

#include <algorithm>

#include "core/tables/table_manager.h"
#include "engine/random.h"

DH_REGISTER_TABLE(WithDrawVideoTbl)

namespace {

// A bar that can no longer be withdrawn stops just short of full.
constexpr float kLockedProgressMax = 0.99f;

}  // namespace

float WithDrawVideoConfig::RandomResult() const { return engine::Random::RangeF(randomRatioMin, randomRatioMax); }

void WithDrawVideoData::AddProgress(float ratio) {
  if (Finished) return;
  Progress += ratio;
  if (LeaveCount < 1) Progress = std::clamp(Progress, 0.0f, kLockedProgressMax);
}

bool WithDrawVideoData::CanWithDraw() const { return LeaveCount > 0 && !Finished && Progress >= 1.0f; }
