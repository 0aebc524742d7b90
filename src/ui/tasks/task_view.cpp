#include "ui/tasks/task_view.h"

#include <string>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "online/bridge/sdk_manager.h"
#include "player/player_data.h"
#include "ui/manage/manage_common.h"
#include "ui/tasks/task_grid_item.h"

void TaskTab::BindScene(engine::SceneBinder& binder) {
  binder.Value("TabType", TabType);
  binder.Ref("Button", Button);
  binder.Node("SelectedObj", SelectedObj);
  binder.Node("RedPointObj", RedPointObj);
}

DH_SCENE_COMPONENT(TaskTab)

void TaskView::Awake() {
  GameView::Awake();
  Connect(CloseBtn, [this] { OnClickClose(); });
  for (TaskTab* tab : Tabs) {
    if (tab == nullptr) continue;
    const ETaskTabType kind = tab->TabType;
    Connect(tab->Button, [this, kind] { OnClickTab(kind); });
  }
}

void TaskView::OnEnter(const UIArgs& parms) {
  (void)parms;
  BeginShowing();
  _selected = ETaskTabType::DailyTask;
  // The built flag is set only once a record was there, so a showing without one leaves the work
  // to a later showing.
  PlayerData* player = Player();
  if (player == nullptr) {
    engine::Log::Error("ui_task: no player record");
  } else if (!_listBuilt) {
    // Every task gets its entry once; later showings find them there.
    player->TaskData.EnsureAllTasks();
    _listBuilt = true;
  }
  Refresh();
  SDKManager::PlayBannerAd();
}

void TaskView::OnClickTab(ETaskTabType tab) {
  if (tab == _selected) return;
  _selected = tab;
  Refresh();
}

void TaskView::OnClickClose() { CloseSelf(); }

void TaskView::Refresh() {
  FillGrid();
  FillTabs();
}

// May run inside the click handler of a row it is removing, through that row's refresh callback.
// The old rows therefore have to outlive this call, which the delayed destroy provides. They are
// cleared before the record is checked, so a missing record leaves an empty list.
void TaskView::FillGrid() {
  for (TaskGridItem* item : _items) {
    // Gone from taps and the list at once; freed at the end of the frame.
    item->node()->SetActive(false);
    engine::Destroy(item->node());
  }
  _items.clear();
  PlayerData* player = Player();
  if (player == nullptr) return;
  if (ItemObj == nullptr || Content == nullptr) {
    engine::Log::Error("ui_task: no row template or list to show the tasks in");
    return;
  }
  std::vector<engine::Node*> nodes;
  for (const std::string& id : player->TaskData.ShownTasks(_selected)) {
    engine::Node* copy = engine::Instantiate(*ItemObj->node(), Content);
    // Activated explicitly, so the row shows even if the template itself is kept inactive.
    copy->SetActive(true);
    auto* item = copy->GetComponent<TaskGridItem>();
    item->BindValue(id, WhileAlive([this] { Refresh(); }));
    _items.push_back(item);
    nodes.push_back(copy);
  }
  // Only the new copies are passed, since the old rows are not freed until the end of the frame
  // and must not take up places.
  manage::LayOut(Content, nodes, 1, Spacing, false);
}

// Every tab is gone through, not just the selected one, because a claim or a new showing can
// change the mark of a tab whose rows are not on screen.
void TaskView::FillTabs() {
  PlayerData* player = Player();
  const bool audit = SDKManager::InAudit();
  for (TaskTab* tab : Tabs) {
    if (tab == nullptr) continue;
    tab->node()->SetActive(!(audit && tab->TabType == ETaskTabType::Bonus));
    SetShown(tab->SelectedObj, tab->TabType == _selected);
    SetShown(tab->RedPointObj, player != nullptr && player->TaskData.HasRewardReady(tab->TabType));
  }
}

void TaskView::BindScene(engine::SceneBinder& binder) {
  binder.Ref("CloseBtn", CloseBtn);
  binder.Refs("Tabs", Tabs);
  binder.Node("Content", Content);
  binder.Ref("ItemObj", ItemObj);
  binder.Value("Spacing", Spacing);
}

DH_SCENE_COMPONENT(TaskView)
