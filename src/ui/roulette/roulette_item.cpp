/*
 * Fills one wheel segment from a roulette table row, sizing the icon by the kind of prize.
 */
#include "ui/roulette/roulette_item.h"

#include "core/media/atlas_manager.h"
#include "core/types/reward_types.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "features/roulette/roulette_data.h"

namespace {

constexpr float kFixedIconSize = 126.0f;

}  // namespace

void RouletteItem::Bind(const RouletteConfig& config) {
  if (Icon != nullptr) {
    AtlasManager* atlas = AtlasManager::Instance();
    // Without an atlas the icon's name from the row is used directly.
    Icon->SetSprite(atlas != nullptr ? atlas->GetSprite(config.icon) : config.icon);
    const ERewardType kind = Convert2RewardType(config.rewardType);
    if (kind == ERewardType::TimeGold || kind == ERewardType::Customer) {
      // Both branches set a size, so binding another row leaves none behind from the previous one.
      Icon->node()->SetSize({kFixedIconSize, kFixedIconSize});
    } else {
      Icon->SetNativeSize();
    }
  }
  if (Name != nullptr) Name->SetText(config.rewardName);
}

void RouletteItem::BindScene(engine::SceneBinder& binder) {
  binder.Ref("Icon", Icon);
  binder.Ref("Name", Name);
}

DH_SCENE_COMPONENT(RouletteItem)
