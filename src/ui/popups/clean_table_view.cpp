/*
 * Runs a popup in two stages: an offer to clean the table it was opened for, then a drawn reward
 * to take. OnEnter resets the state for the new showing, and ClickClean plays a video whose
 * callback, OnCleaned, cleans the table and draws the reward that ClickGet credits. _cleaned
 * separates the stages: ClickClean acts only while it is false and ClickGet only once it is true.
 * _config and _rewardNum carry the draw from one stage to the other.
 */
#include "ui/popups/clean_table_view.h"

#include <any>
#include <string>

#include "core/tables/table_manager.h"
#include "core/util/utils.h"
#include "economy/economy.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "floor/restaurant_manager.h"
#include "floor/table.h"
#include "player/player_data.h"

void CleanTableView::Awake() {
  GameView::Awake();
  Connect(CleanBtn, [this] { ClickClean(); });
  Connect(GetBtn, [this] { ClickGet(); });
  Connect(CloseBtn, [this] { ClickClose(); });
}

void CleanTableView::Hold(bool held) {
  SetButtonEnable(CleanBtn, !held);
  SetButtonEnable(GetBtn, !held);
  SetShown(CloseBtn, !held);
}

void CleanTableView::OnEnter(const UIArgs& parms) {
  BeginShowing();
  _table = nullptr;
  if (!parms.empty()) {
    // The pointer form of any_cast gives null on a type mismatch instead of throwing, so a wrong
    // argument ends in the error log below. The leading :: is needed because the member Table, an
    // image, hides the class of that name here.
    if (::Table* const* t = std::any_cast<::Table*>(&parms[0])) _table = *t;
  }
  if (_table == nullptr) engine::Log::Error("ui_cleantable opened without a table");
  _player = Player();
  _cleaned = false;
  _config.reset();
  _rewardNum = 0;
  if (Table != nullptr && _table != nullptr && _table->TableImage != nullptr) Table->SetSprite(_table->TableImage->sprite());
  SetShown(CleanObj, true);
  SetShown(RewardObj, false);
  PlayFeedAd([this] { Hold(true); }, [this] { Hold(false); });
  PlayInteractionAdByChance();
}

void CleanTableView::OnAfterShow() {
  StartDelayShow([this] {
    SetButtonEnable(CleanBtn, true);
    SetButtonEnable(GetBtn, true);
  });
}

void CleanTableView::ClickClean() {
  // Once the table is clean, another click must not start a second video.
  if (_cleaned) return;
  PlayVideo(AdType::DoubleCharge, [this] { OnCleaned(); });
}

void CleanTableView::OnCleaned() {
  // Checked again because the callback comes later than the click: a second one would otherwise
  // clean again and replace the drawn reward.
  if (_cleaned) return;
  _cleaned = true;
  _player = Player();
  if (_table != nullptr && _player != nullptr) {
    // The record changes first, then the floor is refreshed for the same index, and Save comes
    // before the draw, so the cleaning does not depend on a reward row being found.
    _player->RestaurantData.CleanTable(_table->Index);
    if (RestaurantManager* floor = RestaurantManager::Instance()) floor->RefreshTable(_table->Index);
    Save();
  } else {
    engine::Log::Error("ui_cleantable: no table or player record to clean");
  }

  SetShown(CleanObj, false);
  SetShown(RewardObj, true);
  const CleanTableTbl* table = TableManager::GetTable<CleanTableTbl>();
  const CleanTableConfig* row = table != nullptr ? table->Random() : nullptr;
  if (row == nullptr) {
    // Clean all the same; there is just nothing to hand out.
    engine::Log::Error("ui_cleantable: the clean-table table has no rewards");
    if (RewardNum != nullptr) RewardNum->SetText("+0");
    return;
  }
  // Copied by value, so ClickGet works from this showing's own row and not from a pointer into the
  // table.
  _config = *row;
  engine::Log::Info("获得奖励: " + std::to_string(_config->rewardType));
  _rewardNum = Utils::RandomRange(_config->rewardMin, _config->rewardMax);
  const ERewardType kind = Convert2RewardType(_config->rewardType);
  // ShownAmount shapes only the label; ClickGet credits the raw _rewardNum.
  if (RewardNum != nullptr) RewardNum->SetText(PlusAmount(ShownAmount(kind, _rewardNum)));
  if (RewardIcon != nullptr) RewardIcon->SetSprite(_config->rewardIcon);
}

void CleanTableView::ClickGet() {
  if (!_cleaned) return;
  // _config stays empty when no row could be drawn; the button then just closes the popup.
  if (_config) {
    if (Economy* economy = Economy::Instance()) {
      economy->AddReward(_config->rewardType, _rewardNum, EGetMoneyType::Board);
    } else {
      engine::Log::Error("no economy to credit the clean-table reward");
    }
    FlyFrom(RewardIcon != nullptr ? RewardIcon->node() : node(), Convert2RewardType(_config->rewardType));
  }
  CloseSelf();
}

void CleanTableView::ClickClose() { CloseSelf(); }

void CleanTableView::BindScene(engine::SceneBinder& binder) {
  binder.Node("CleanObj", CleanObj);
  binder.Node("RewardObj", RewardObj);
  binder.Ref("RewardNum", RewardNum);
  binder.Ref("RewardIcon", RewardIcon);
  binder.Ref("Table", Table);
  binder.Ref("CleanBtn", CleanBtn);
  binder.Ref("GetBtn", GetBtn);
  binder.Ref("CloseBtn", CloseBtn);
}

DH_SCENE_COMPONENT(CleanTableView)
