#include "ui/guide/guide_manager.h"

#include <string>

#include "core/tables/table_manager.h"
#include "core/util/toast.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/saturating.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "features/guide/guide_task.h"
#include "floor/restaurant_manager.h"
#include "management/manage_tables.h"
#include "online/bridge/sdk_manager.h"
#include "player/data_manager.h"
#include "player/guide_task_rules.h"
#include "player/player_data.h"
#include "ui/guide/guide_reward.h"
#include "ui/views/ui_manager.h"

void GuideManager::Awake() {
  Connect(GuideTaskBtn, &GuideManager::NextStep);
  Connect(GotoBuy, &GuideManager::NextStep);
  Connect(BuyBtn, &GuideManager::OnClickBuy);
  Connect(ReceiveBtn, &GuideManager::OnClickReceive);
  Connect(WithDrawBtn, &GuideManager::OnClickDrawGuide);
}

void GuideManager::Connect(engine::Button* button, void (GuideManager::*handler)()) {
  if (button == nullptr) {
    engine::Log::Warn("the guide is missing one of its buttons");
    return;
  }
  _connections.Add(*button, [this, handler] { (this->*handler)(); });
}

void GuideManager::OnDestroy() {
  _connections.Clear();
}

void GuideManager::Start() {
  _player = Player();
  if (_player == nullptr) {
    engine::Log::Error("the guide started before the player record was loaded");
    node()->SetActive(false);
    return;
  }
  if (!_player->InGuide) {
    node()->SetActive(false);
    return;
  }
  int step = _player->GuideStep;
  if (step < 1) {
    // A stored step from nowhere: the guide starts over rather than never showing.
    engine::Log::Error("引导步骤无效: " + std::to_string(step));
    step = 1;
  }
  StartGuide(step);
}

PlayerData* GuideManager::Player() {
  if (_player == nullptr) {
    if (DataManager* data = DataManager::Instance()) _player = data->PlayerData();
  }
  return _player;
}

void GuideManager::Save() {
  if (DataManager* data = DataManager::Instance()) {
    data->SavePlayerData();
  } else {
    engine::Log::Error("no record owner to save the guide step");
  }
}

void GuideManager::Remember() {
  if (PlayerData* player = Player(); player != nullptr && _guideStep > 0) player->GuideStep = _guideStep;
}

void GuideManager::StartGuide(int guideStep) {
  _guideStep = guideStep;
  Remember();
  Save();
  SDKManager::Guide(guideStep);
  ShowStep();
}

void GuideManager::ShowStep() {
  if (_guideStep == -1 || _guideStep > static_cast<int>(Steps.size())) {
    StopGuide();
    return;
  }
  for (size_t i = 0; i < Steps.size(); ++i) {
    if (Steps[i] != nullptr) Steps[i]->SetActive(static_cast<int>(i) + 1 == _guideStep);
  }
}

void GuideManager::NextStep() {
  if (_guideStep == -1) return;
  _guideStep = engine::sat::Add(_guideStep, 1);
  // Saved before the next overlay shows, so a restart resumes here and never repeats the step
  // just taken.
  Remember();
  Save();
  ShowStep();
}

void GuideManager::StopGuide() {
  _guideStep = -1;
  if (PlayerData* player = Player()) player->InGuide = false;
  Save();
  node()->SetActive(false);
}

void GuideManager::Update(float dt) {
  (void)dt;
  if (_player == nullptr) return;
  if (!_player->InGuide) {
    node()->SetActive(false);
    return;
  }
  // The review build never shows the guide, yet the player stays in it until a step ends it.
  if (Overlay != nullptr) Overlay->SetActive(!SDKManager::InAudit());
}

void GuideManager::OnClickBuy() {
  PlayerData* player = Player();
  if (player == nullptr) return;
  const DecorationTbl* table = TableManager::GetTable<DecorationTbl>();
  const DecorationConfig* row = table != nullptr ? table->GetConfig(BuyDecorationId) : nullptr;
  DecorationData& decorations = player->ManageData.DecorationData;
  if (row == nullptr) {
    engine::Log::Error("引导购买的装修不存在: " + std::to_string(BuyDecorationId));
  } else if (decorations.IsUnlock(row->id)) {
    // Bought already (before a restart, or in the shop): never charged twice.
    engine::Log::Info("引导购买的装修已拥有: " + std::to_string(row->id));
  } else if (player->Gold < row->price) {
    // New players start with enough for this; a record that cannot pay moves on unbought rather
    // than sit under an overlay it cannot leave. The guide task stays open on the banner.
    engine::Log::Warn("引导购买金币不足: " + std::to_string(player->Gold) + " < " + std::to_string(row->price));
    Toast::ShowByKey("gold_not_enough");
  } else {
    player->UseGold(row->price);
    decorations.Unlock(*row);
    if (RestaurantManager* floor = RestaurantManager::Instance()) {
      floor->RefreshTable(row->tableIndex > 0 ? row->tableIndex - 1 : 0);
    } else {
      engine::Log::Error("no restaurant floor to show the guide's purchase");
    }
  }
  Save();
  NextStep();
}

void GuideManager::OnClickReceive() {
  PlayerData* player = Player();
  if (player == nullptr) return;
  const GuideTaskConfig* task = GuideTaskRules::CurrentTask(*player);
  if (task != nullptr && player->CheckGuideTaskComplete(*task)) {
    if (std::optional<FeatureRewardOffer> offer = GuideTaskRules::Receive(*player)) CreditGuideReward(*offer);
  } else {
    // Received before a restart, or the purchase did not happen: nothing is paid, and the
    // task chain stays where it is.
    engine::Log::Warn("引导领取时任务未完成: " + std::to_string(player->GuideTaskId));
  }
  NextStep();
}

void GuideManager::OnClickDrawGuide() {
  if (UIManager* ui = UIManager::Instance()) {
    ui->ShowUI("ui_withdraw", {});
  } else {
    engine::Log::Error("no UIManager in the scene to open ui_withdraw");
  }
  StopGuide();
}

void GuideManager::BindScene(engine::SceneBinder& binder) {
  binder.Nodes("Steps", Steps, engine::SceneBinder::ListKind::Numbered);
  binder.Node("Overlay", Overlay);
  binder.Ref("GuideTaskBtn", GuideTaskBtn);
  binder.Ref("GotoBuy", GotoBuy);
  binder.Ref("BuyBtn", BuyBtn);
  binder.Ref("ReceiveBtn", ReceiveBtn);
  binder.Ref("WithDrawBtn", WithDrawBtn);
  binder.Value("BuyDecorationId", BuyDecorationId);
}

DH_SCENE_COMPONENT(GuideManager)
