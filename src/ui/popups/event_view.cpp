/*
 * Draws a random reward on entry, shows it, and credits it only after a video has been watched.
 * OnEnter also takes over the callback passed by the opener, and both the watched video and the
 * close button end in Finish, which closes the popup and then runs that callback. The draw stays
 * in _config and _rewardNum until then, so the player receives the same roll the label was made
 * from.
 */
#include "ui/popups/event_view.h"

#include <any>
#include <string>

#include "core/tables/config.h"
#include "core/tables/table_manager.h"
#include "core/text/localization_manager.h"
#include "core/util/utils.h"
#include "economy/economy.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/saturating.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "player/player_data.h"

void EventView::Awake() {
  GameView::Awake();
  Connect(GetBtn, [this] { ClickGet(); });
  Connect(CloseBtn, [this] { ClickClose(); });
}

void EventView::Hold(bool held) {
  SetButtonEnable(GetBtn, !held);
  SetShown(CloseBtn, !held);
}

void EventView::OnEnter(const UIArgs& parms) {
  BeginShowing();
  _fun = nullptr;
  if (!parms.empty()) {
    // any_cast matches the stored type exactly: the opener has to pass a std::function<void()>,
    // since a bare lambda placed in the argument would not be found. A mismatch leaves _fun empty
    // and is logged below.
    if (const auto* fun = std::any_cast<std::function<void()>>(&parms[0])) _fun = *fun;
  }
  if (!_fun) engine::Log::Error("ui_event opened without the visitor's leave");
  _player = Player();

  _config.reset();
  _rewardNum = 0;
  const EventTbl* table = TableManager::GetTable<EventTbl>();
  if (const EventConfig* row = table != nullptr ? table->Random() : nullptr) {
    // The row is copied so that OnWatched does not rely on a pointer into the table.
    _config = *row;
    _rewardNum = Utils::RandomRange(_config->rewardMin, _config->rewardMax);
  } else {
    engine::Log::Error("ui_event: the event table has no rewards");
  }
  // Without a row the kind is Unknow and the amount 0, and the labels and images below are still
  // set, so nothing from an earlier showing remains on them.
  const ERewardType kind = _config ? Convert2RewardType(_config->rewardType) : ERewardType::Unknow;
  if (RewardNum != nullptr) RewardNum->SetText(PlusAmount(ShownAmount(kind, _rewardNum)));
  if (Title != nullptr) Title->SetText(_config ? _config->title : std::string());
  if (TitleBg != nullptr) TitleBg->SetSprite(_config ? _config->titleBg : std::string());
  if (RewardIcon != nullptr) RewardIcon->SetSprite(_config ? _config->rewardIcon : std::string());
  // With the default limit of 10 and 4 visitors already used, the label shows 6; a missing player
  // record counts as none used.
  const int left = engine::sat::Sub(Config::Get<int>("EventCount", 10), _player != nullptr ? _player->EventCount : 0);
  if (LeaveCount != nullptr) LeaveCount->SetText(LocalizeFormat("leave_count", {left}));

  PlayFeedAd([this] { Hold(true); }, [this] { Hold(false); });
  PlayInteractionAdByChance();
}

void EventView::OnAfterShow() {
  StartDelayShow([this] { SetButtonEnable(GetBtn, true); });
}

void EventView::ClickGet() {
  PlayVideo(AdType::DoubleCharge, [this] { OnWatched(); });
}

void EventView::OnWatched() {
  _player = Player();
  // With no draw or no player record nothing is credited or counted, but Finish below still runs,
  // so the visitor is not left waiting.
  if (_config && _player != nullptr) {
    // Only a reward actually taken uses up one of the day's visitors.
    _player->EventCount = engine::sat::Add(_player->EventCount, 1);
    if (Economy* economy = Economy::Instance()) {
      economy->AddReward(_config->rewardType, _rewardNum, EGetMoneyType::Board);
    } else {
      engine::Log::Error("no economy to credit the visitor's reward");
      // Nothing is credited on this branch, so the raised EventCount is saved here explicitly.
      Save();
    }
    FlyFrom(RewardIcon != nullptr ? RewardIcon->node() : node(), Convert2RewardType(_config->rewardType));
  }
  Finish();
}

void EventView::ClickClose() { Finish(); }

void EventView::Finish() {
  // Taken before closing: the view beneath may open another visitor's popup in this one's place.
  std::function<void()> fun = std::move(_fun);
  // A moved-from std::function may still hold something, so it is cleared by hand; a second Finish
  // then has no callback to run twice.
  _fun = nullptr;
  CloseSelf();
  if (fun) fun();
}

void EventView::BindScene(engine::SceneBinder& binder) {
  binder.Ref("Title", Title);
  binder.Ref("LeaveCount", LeaveCount);
  binder.Ref("RewardNum", RewardNum);
  binder.Ref("TitleBg", TitleBg);
  binder.Ref("RewardIcon", RewardIcon);
  binder.Ref("GetBtn", GetBtn);
  binder.Ref("CloseBtn", CloseBtn);
}

DH_SCENE_COMPONENT(EventView)
