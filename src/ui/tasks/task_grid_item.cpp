#include "ui/tasks/task_grid_item.h"

#include <optional>
#include <utility>

#include "core/text/localization_manager.h"
#include "core/util/toast.h"
#include "core/util/utils.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/saturating.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "features/tasks/task_data.h"
#include "player/data_manager.h"
#include "player/player_data.h"
#include "ui/popups/get_reward_param.h"
#include "ui/views/ui_manager.h"

namespace {

// Gives null without a DataManager, so callers need just one check for both missing objects.
PlayerData* Player() {
  DataManager* data = DataManager::Instance();
  return data != nullptr ? data->PlayerData() : nullptr;
}

// Scene references may be unbound, so a null one is skipped instead of making every caller test
// it.
void Shown(engine::Node* node, bool shown) {
  if (node != nullptr) node->SetActive(shown);
}

void Shown(engine::Component* component, bool shown) {
  if (component != nullptr) component->node()->SetActive(shown);
}

}  // namespace

void TaskGridItem::Awake() {
  UIItemBase::Awake();
  // The handler captures this row by raw pointer, so the id is kept for OnDestroy to remove it; 0
  // means nothing was registered.
  if (GetBtn != nullptr) _getListener = GetBtn->AddListener([this] { OnClickGetAward(); });
  if (GotoBtn != nullptr) _gotoListener = GotoBtn->AddListener([this] { OnClickGoto(); });
}

void TaskGridItem::OnDestroy() {
  if (GetBtn != nullptr && _getListener != 0) GetBtn->RemoveListener(_getListener);
  if (GotoBtn != nullptr && _gotoListener != 0) GotoBtn->RemoveListener(_gotoListener);
  _getListener = _gotoListener = 0;
}

// Both outputs are cleared first. The item can come back set while the result is false, namely
// when the entry exists but has no config, so callers must go by the result. The pointer leads
// into the Tasks container itself: use it at once and do not store it.
bool TaskGridItem::Look(TaskItemData*& item, const TaskConfig*& row) const {
  item = nullptr;
  row = nullptr;
  PlayerData* player = Player();
  if (player == nullptr) return false;
  // Found, never created: a row only ever shows an entry the screen's list already holds.
  for (TaskItemData& entry : player->TaskData.Tasks)
    if (entry.TaskId == _taskId) item = &entry;
  row = item != nullptr ? item->Config() : nullptr;
  return row != nullptr;
}

void TaskGridItem::BindValue(const std::string& taskId, std::function<void()> refresh) {
  _taskId = taskId;
  _refresh = std::move(refresh);
  TaskItemData* item = nullptr;
  const TaskConfig* row = nullptr;
  // Without an entry or config none of the three ends is offered, and the texts, bar and icon keep
  // what they had.
  if (!Look(item, row)) {
    engine::Log::Error("task row: no task " + taskId + " to show");
    Shown(GotoBtn, false);
    Shown(GetBtn, false);
    Shown(RewardedObj, false);
    return;
  }
  if (RewardName != nullptr) RewardName->SetText(row->rewardName);
  if (Desc != nullptr) Desc->SetText(row->desc);
  // The float casts keep the fraction: 3 of 4 gives 0.75, where integer division would give 0. A
  // needCount of zero or less shows a full bar instead of dividing by it.
  if (Progress != nullptr)
    Progress->SetValue(row->needCount > 0 ? static_cast<float>(item->Count) / static_cast<float>(row->needCount) : 1.0f);
  if (ProgressText != nullptr)
    ProgressText->SetText(LocalizeFormat("task_progress", {Utils::GetString(static_cast<float>(item->Count)),
                                                           Utils::GetString(static_cast<float>(row->needCount))}));
  if (RewardIcon != nullptr) {
    RewardIcon->SetSprite(row->rewardIcon);
    RewardIcon->SetNativeSize();
  }
  // Rewarded outranks finished, so exactly one end is shown: a task both finished and rewarded
  // gets the mark alone, a finished unrewarded one the get button, any other the go button.
  const bool finished = item->Finished();
  Shown(RewardedObj, item->Rewarded);
  Shown(GotoBtn, !item->Rewarded && !finished);
  Shown(GetBtn, !item->Rewarded && finished);
}

void TaskGridItem::OnClickGetAward() {
  PlayerData* player = Player();
  if (player == nullptr) {
    engine::Log::Error("task row: no player record to claim " + _taskId);
    return;
  }
  TaskItemData* item = nullptr;
  const TaskConfig* row = nullptr;
  // Too early and twice are only told; the screen stays as it is.
  const bool claimable = Look(item, row) && item->Finished() && !item->Rewarded;
  const Outcome<FeatureRewardOffer> offer = player->TaskData.ClaimOffer(_taskId);
  if (!Toast::Declined(offer)) {
    // Looked up when the player takes it: the record may have been reloaded by then.
    std::function<void()> onGet = [taskId = _taskId] {
      if (PlayerData* taker = Player()) taker->TaskData.OnRewardTaken(taskId);
    };
    if (UIManager* ui = UIManager::Instance()) {
      ui->ShowUI("ui_getreward", {GetRewardParam(offer->ad, engine::sat::Cast<int>(offer->count), offer->type,
                                                 offer->moneyType, std::move(onGet), offer->smallGet, nullptr)});
    } else {
      engine::Log::Error("task row: no UIManager to offer the reward of " + _taskId);
    }
  }
  if (!claimable) return;
  // Copied first: the refresh replaces the rows, this one included.
  const std::function<void()> refresh = _refresh;
  if (refresh) refresh();
}

void TaskGridItem::OnClickGoto() {
  TaskItemData* item = nullptr;
  const TaskConfig* row = nullptr;
  // Looked up again on the click, since the record may have changed after the row was bound.
  if (!Look(item, row)) {
    engine::Log::Error("task row: no task " + _taskId + " to go to");
    return;
  }
  UIManager* ui = UIManager::Instance();
  if (ui == nullptr) {
    engine::Log::Error("task row: no UIManager to go to " + row->window);
    return;
  }
  // An empty window name in the config means the home screen; any other name is opened without
  // arguments.
  if (row->window.empty()) {
    ui->ReturnHome();
  } else {
    ui->ShowUI(row->window, {});
  }
}

void TaskGridItem::BindScene(engine::SceneBinder& binder) {
  binder.Ref("RewardName", RewardName);
  binder.Ref("Desc", Desc);
  binder.Ref("Progress", Progress);
  binder.Ref("ProgressText", ProgressText);
  binder.Ref("RewardIcon", RewardIcon);
  binder.Node("RewardedObj", RewardedObj);
  binder.Ref("GotoBtn", GotoBtn);
  binder.Ref("GetBtn", GetBtn);
}

DH_SCENE_COMPONENT(TaskGridItem)
