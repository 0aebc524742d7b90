/*
 * Shows the guide task the player record points at and lets the player go to it or collect its
 * reward. Entering the screen fetches the record; after that the drawing and the button handlers
 * each look the task up again through Task(), so they follow the record and not a stored row. A
 * purchase in the item popup comes back through a callback to Refresh, which shows the receive
 * button once the task is complete. Receiving takes the offer from the rules, credits it and
 * closes the screen.
 */
#include "ui/guide/guide_task_view.h"

#include <functional>
#include <optional>
#include <string>

#include "core/tables/table_manager.h"
#include "core/text/localization_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "features/guide/guide_task.h"
#include "management/manage_config_wrapper.h"
#include "management/manage_tables.h"
#include "player/guide_task_rules.h"
#include "player/player_data.h"
#include "ui/guide/guide_reward.h"
#include "ui/views/ui_manager.h"

namespace {

// Without a UIManager the tap is logged and has no other effect, so the handlers below need no
// check of their own.
void Open(const std::string& viewName, UIArgs args) {
  if (UIManager* ui = UIManager::Instance()) {
    ui->ShowUI(viewName, std::move(args));
  } else {
    engine::Log::Error("no UIManager in the scene to open " + viewName);
  }
}

}  // namespace

void GuideTaskView::Awake() {
  GameView::Awake();
  Connect(GotoBtn, [this] { OnClickGoto(); });
  Connect(ReceiveBtn, [this] { OnClickReceive(); });
  Connect(CloseBtn, [this] { OnClickClose(); });
}

// Null stands for no record, no table, or an id without a row. Callers must test for it before
// they use the row or _player: a non-null task also proves that _player is set.
const GuideTaskConfig* GuideTaskView::Task() const {
  if (_player == nullptr) return nullptr;
  const GuideTaskTbl* table = TableManager::GetTable<GuideTaskTbl>();
  return table != nullptr ? table->GetConfig(_player->GuideTaskId) : nullptr;
}

void GuideTaskView::OnEnter(const UIArgs& parms) {
  (void)parms;
  BeginShowing();
  // Set before Task() and Refresh(), which both read _player. It is fetched on every entry, so the
  // screen does not keep the pointer of an earlier showing.
  _player = Player();
  if (_player == nullptr) engine::Log::Error("ui_guidetask: no player record");
  if (_player != nullptr && Task() == nullptr)
    engine::Log::Error("不存在的引导任务: " + std::to_string(_player->GuideTaskId));
  Refresh();
  PlayInteractionAdByChance();
}

void GuideTaskView::Refresh() {
  const GuideTaskConfig* task = Task();
  if (task == nullptr) {
    // Nothing to do here: no goal, no buttons that would act on one.
    if (Title != nullptr) Title->SetText("");
    if (Desc != nullptr) Desc->SetText("");
    if (Progress != nullptr) Progress->SetText("");
    if (RewardNum != nullptr) RewardNum->SetText("");
    SetShown(RewardIcon, false);
    SetShown(GotoBtn, false);
    SetShown(ReceiveBtn, false);
    return;
  }
  // One flag picks exactly one of the two buttons and also the progress figure: 1 when complete,
  // otherwise 0. There is no partial progress.
  const bool complete = _player->CheckGuideTaskComplete(*task);
  SetShown(GotoBtn, !complete);
  SetShown(ReceiveBtn, complete);
  if (Title != nullptr) Title->SetText(GuideTaskRules::Title(*task));
  if (Desc != nullptr) Desc->SetText(GuideTaskRules::Desc(*task));
  if (Progress != nullptr) Progress->SetText(LocalizeFormat("guide_task_progress", {complete ? 1 : 0}));
  if (RewardIcon != nullptr) {
    // Shown again explicitly, because an earlier Refresh without a task may have hidden it.
    SetShown(RewardIcon, true);
    RewardIcon->SetSprite(task->rewardIcon);
    RewardIcon->SetNativeSize();
  }
  if (RewardNum != nullptr) RewardNum->SetText(PlusAmount(task->rewardNum));
}

void GuideTaskView::OnClickGoto() {
  const GuideTaskConfig* task = Task();
  if (task == nullptr) return;
  // The item popup calls back after a purchase; by then this screen may be gone.
  std::function<void()> refill = WhileAlive([this] { Refresh(); });
  switch (task->taskType) {
    case static_cast<int>(EGuideTaskType::Staff):
      Open("ui_manage", {EManageTabType::Staff});
      return;
    case static_cast<int>(EGuideTaskType::Menu): {
      const MenuTbl* table = TableManager::GetTable<MenuTbl>();
      // targetId is a row id in the table that taskType selects: the same number means a dish here
      // and a decoration in the branch below.
      const MenuConfig* row = table != nullptr ? table->GetConfig(task->targetId) : nullptr;
      if (row == nullptr) {
        engine::Log::Error("引导任务的菜品不存在: " + std::to_string(task->targetId));
        return;
      }
      Open("ui_manageshow", {true, ManageConfigWrapper::CreateWrapper(*row, EManageItemStatus::NotBuy), refill});
      return;
    }
    case static_cast<int>(EGuideTaskType::Decoration): {
      const DecorationTbl* table = TableManager::GetTable<DecorationTbl>();
      const DecorationConfig* row = table != nullptr ? table->GetConfig(task->targetId) : nullptr;
      if (row == nullptr) {
        engine::Log::Error("引导任务的装修不存在: " + std::to_string(task->targetId));
        return;
      }
      Open("ui_manageshow", {true, ManageConfigWrapper::CreateWrapper(*row, EManageItemStatus::NotBuy), refill});
      return;
    }
    default:
      engine::Log::Error("错误的引导类型: " + std::to_string(task->taskType));
      return;
  }
}

void GuideTaskView::OnClickReceive() {
  const GuideTaskConfig* task = Task();
  if (task == nullptr) {
    engine::Log::Error("不存在的引导任务: " + std::to_string(_player != nullptr ? _player->GuideTaskId : 0));
    return;
  }
  // The button's state dates from the last Refresh, so completion is tested again before anything
  // is paid.
  if (!_player->CheckGuideTaskComplete(*task)) {
    engine::Log::Error("该引导任务未完成: " + std::to_string(task->id));
    return;
  }
  PlayFullScreenAdByChance();
  // An empty result from Receive pays nothing. The screen closes either way, so the next entry
  // reads whichever task the record then holds.
  if (std::optional<FeatureRewardOffer> offer = GuideTaskRules::Receive(*_player)) CreditGuideReward(*offer);
  CloseSelf();
}

void GuideTaskView::OnClickClose() { CloseSelf(); }

void GuideTaskView::BindScene(engine::SceneBinder& binder) {
  binder.Ref("Title", Title);
  binder.Ref("Desc", Desc);
  binder.Ref("Progress", Progress);
  binder.Ref("RewardIcon", RewardIcon);
  binder.Ref("RewardNum", RewardNum);
  binder.Ref("GotoBtn", GotoBtn);
  binder.Ref("ReceiveBtn", ReceiveBtn);
  binder.Ref("CloseBtn", CloseBtn);
}

DH_SCENE_COMPONENT(GuideTaskView)
