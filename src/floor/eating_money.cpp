/*
 * Pays out the money lying on a table when it is tapped. A tap copies the dish and the position
 * first, then pays through the static Credit, either at once or from the callback of a full-screen
 * advert. Switching the node off is what frees the pickup for CheckEatingMoneyPool to hand out
 * again.
 */
#include "floor/eating_money.h"

#include "core/types/reward_types.h"
#include "core/util/utils.h"
#include "economy/economy.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/saturating.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "floor/flight_port.h"
#include "online/bridge/sdk_manager.h"
#include "player/data_manager.h"
#include "player/player_data.h"

void EatingMoney::Awake() {
  if (Btn == nullptr) Btn = node()->GetComponent<engine::Button>();
  if (Btn != nullptr) _listener = Btn->AddListener([this] { OnClick(); });
}

void EatingMoney::OnDestroy() {
  if (Btn != nullptr && _listener != 0) Btn->RemoveListener(_listener);
  _listener = 0;
}

void EatingMoney::OnClick() {
  const MenuConfig menu = _menu;
  const engine::Vec3 from = node()->WorldPosition();
  SDKManager* sdk = SDKManager::Instance();
  // Half of fullAdPro goes into the draw, so 40 is passed on as 20. The second draw, with
  // interAdPro, happens only when this one fails.
  if (Utils::RandomResult(menu.fullAdPro / 2)) {
    if (sdk != nullptr) {
      // Watched or skipped, the player is paid once the advert is over.
      sdk->PlayFullScreenAd([menu, from](bool) { Credit(menu, from); });
    } else {
      engine::Log::Error("no SDKManager for the full-screen advert; paying at once");
      Credit(menu, from);
    }
  } else {
    if (Utils::RandomResult(menu.interAdPro / 2)) {
      if (sdk != nullptr) sdk->PlayInteractionAd();
    }
    Credit(menu, from);
  }
  // Comes last, after the dish and position were copied; from here on AddEatingMoney may refill
  // this object.
  node()->SetActive(false);
}

// Pays without an advert and leaves the node active, unlike OnClick.
void EatingMoney::GetReward() { Credit(_menu, node()->WorldPosition()); }

void EatingMoney::Credit(const MenuConfig& menu, engine::Vec3 from) {
  Economy* economy = Economy::Instance();
  DataManager* data = DataManager::Instance();
  PlayerData* player = data != nullptr ? data->PlayerData() : nullptr;
  if (economy == nullptr || player == nullptr) {
    engine::Log::Error("a money pickup cannot be paid without the economy and the player record");
    return;
  }
  // Read when the payment is made, not at the tap. With time left, 30 gold is credited as 60.
  const int m = player->DoubleProfitTimeLeft() > 0 ? 2 : 1;
  if (menu.gold > 0) {
    economy->AddReward(static_cast<int>(ERewardType::Gold), engine::sat::Mul(menu.gold, m), EGetMoneyType::Board);
    FlightPort::Fly(from, ERewardType::Gold, nullptr);
  }
  if (menu.money > 0) {
    economy->AddReward(static_cast<int>(ERewardType::Money), engine::sat::Mul(menu.money, m), EGetMoneyType::Eating);
    FlightPort::Fly(from, ERewardType::Money, nullptr);
  }
}

void EatingMoney::BindScene(engine::SceneBinder& binder) { binder.Ref("Btn", Btn); }

void EatingMoney::RemapReferences(const engine::CloneMap& map) { Btn = map.Map(Btn); }

DH_SCENE_COMPONENT(EatingMoney)
