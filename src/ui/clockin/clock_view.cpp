/*
 * Draws the streak, today's progress and the milestone rows in one method, Refresh, from the
 * player record and the clock-in table. It runs on each showing and again after a reward is taken.
 * Each row is given this view when bound, so its get button can reach ClickGet, which asks the
 * record and not the row whether the milestone still pays. OnEnter has to run first, because it
 * sets the _player that both Refresh and ClickGet read.
 */
#include "ui/clockin/clock_view.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "core/tables/table_manager.h"
#include "core/text/localization_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/saturating.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "features/clockin/clock_data.h"
#include "online/bridge/sdk_manager.h"
#include "player/player_data.h"
#include "ui/clockin/clock_item.h"
#include "ui/manage/manage_common.h"
#include "ui/popups/get_reward_param.h"
#include "ui/views/ui_manager.h"

void ClockView::Awake() {
  GameView::Awake();
  Connect(CloseBtn, [] { CloseSelf(); });
}

void ClockView::OnEnter(const UIArgs& parms) {
  (void)parms;
  BeginShowing();
  // Fetched again on each showing. When it is null the screen still draws, from default clock-in
  // data, and ClickGet does nothing.
  _player = Player();
  if (_player == nullptr) engine::Log::Error("ui_clock: no player record");
  Refresh();
  SDKManager::PlayBannerAd();
}

void ClockView::Refresh() {
  // Stands in for a missing record. It is a named local because `data` may refer to it until the
  // method ends.
  const ClockData empty;
  const ClockData& data = _player != nullptr ? _player->ClockData : empty;
  const int count = data.ClockCount;
  if (ClockCount != nullptr) ClockCount->SetText(std::to_string(count));

  // Today's requirement, still today's after today's clock-in.
  const int need = data.TodayNeedCount();
  // Held between 0 and the requirement: with a need of 5, a count of 8 shows 5/5 and a count of 3
  // shows 3/5.
  const int done = std::max(0, std::min(need, _player != nullptr ? _player->DailyAdCoin : 0));
  if (Progress != nullptr) Progress->SetText(std::to_string(done) + "/" + std::to_string(need));
  // A need of 0 shows a full bar and avoids dividing by zero. The casts matter: 3 of 5 gives 0.6,
  // where integer division would give 0.
  if (ProgressBar != nullptr)
    ProgressBar->SetValueWithoutNotify(need > 0 ? static_cast<float>(done) / static_cast<float>(need) : 1.0f);
  if (ProgressDesc != nullptr) ProgressDesc->SetText(LocalizeFormat("clock_progress_desc", {done, need}));

  const ClockTbl* table = TableManager::GetTable<ClockTbl>();
  if (table == nullptr) engine::Log::Error("ui_clock: no clock-in table; no milestones shown");
  // A missing table counts as one with no rows, so rows made earlier are hidden by the loop at the
  // end.
  const std::vector<ClockConfig> none;
  const std::vector<ClockConfig>& rows = table != nullptr ? table->list : none;

  // One row per milestone, made once; a table refreshed with more rows gets the rows it lacks.
  if (_items.size() < rows.size()) {
    // Adds only what is lacking: with 5 rows made and 7 in the table, two copies are created and
    // the first five are kept.
    while (_items.size() < rows.size()) {
      if (ItemObj == nullptr || ItemContent == nullptr) {
        engine::Log::Error("ui_clock: no milestone row template");
        break;
      }
      engine::Node* copy = engine::Instantiate(*ItemObj->node(), ItemContent);
      copy->SetActive(true);
      _items.push_back(copy->GetComponent<ClockItem>());
    }
    // The layout is given the old rows together with the new ones, so they are all placed as one
    // column.
    std::vector<engine::Node*> nodes;
    for (ClockItem* item : _items) nodes.push_back(item->node());
    manage::LayOut(ItemContent, nodes, 1, Spacing, false);
  }

  // An index that matches no row, such as a negative one, leaves every row without the in-progress
  // mark.
  const int current = data.CurrentMilestoneIndex();
  for (size_t i = 0; i < _items.size(); ++i) {
    ClockItem* item = _items[i];
    // Rows beyond the end of the table are hidden, not destroyed, and serve again if it grows
    // back. Skipping them below also keeps rows[i] within bounds.
    item->node()->SetActive(i < rows.size());
    if (i >= rows.size()) continue;
    item->BindValue(rows[i], count, static_cast<int>(i) == current, data, this);
  }
}

void ClockView::ClickGet(int id) {
  if (_player == nullptr) return;
  const std::optional<FeatureRewardOffer> offer = _player->ClockData.MilestoneOffer(id);
  if (!offer) {
    // The row still shows it finished, but the record no longer pays it (the streak broke while
    // the screen was open): nothing is offered rather than paid without being recorded.
    engine::Log::Error("打卡奖励不可领取: " + std::to_string(id));
    return;
  }
  UIManager* ui = UIManager::Instance();
  if (ui == nullptr) {
    engine::Log::Error("no UIManager to offer the clock-in reward");
    return;
  }
  // The popup's callback may come after this screen is gone, so the call back into it is wrapped
  // in WhileAlive.
  std::function<void()> refresh = WhileAlive([this] { Refresh(); });
  // The callback holds the id and fetches the player itself, so the milestone is recorded without
  // relying on this view. Recording comes before the refresh, which reads the record to draw the
  // row as taken.
  ui->ShowUI("ui_getreward", {GetRewardParam(offer->ad, engine::sat::Cast<int>(offer->count), offer->type,
                                             offer->moneyType,
                                             [id, refresh] {
                                               // Recorded and saved; paid once.
                                               if (PlayerData* player = Player()) player->ClockData.OnMilestoneTaken(id);
                                               if (refresh) refresh();
                                             },
                                             offer->smallGet, nullptr)});
}

void ClockView::BindScene(engine::SceneBinder& binder) {
  binder.Ref("ClockCount", ClockCount);
  binder.Ref("Progress", Progress);
  binder.Ref("ProgressBar", ProgressBar);
  binder.Ref("ProgressDesc", ProgressDesc);
  binder.Node("ItemContent", ItemContent);
  binder.Ref("ItemObj", ItemObj);
  binder.Value("Spacing", Spacing);
  binder.Ref("CloseBtn", CloseBtn);
}

DH_SCENE_COMPONENT(ClockView)
