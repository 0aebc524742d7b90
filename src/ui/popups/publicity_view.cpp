/*
 * Trades a watched video for more publicity charges, up to a daily limit. Bind works out the
 * videos left, ClickGet refuses when there are none, and OnWatched adds the charges, counts the
 * video, saves and binds again. The popup stays open afterwards, so the player can go on until the
 * limit is reached.
 */
#include "ui/popups/publicity_view.h"

#include <string>

#include "core/tables/config.h"
#include "core/text/localization_manager.h"
#include "core/util/toast.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/saturating.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "player/player_data.h"

void PublicityView::Awake() {
  GameView::Awake();
  Connect(GetBtn, [this] { ClickGet(); });
  Connect(CloseBtn, [this] { ClickClose(); });
}

void PublicityView::Hold(bool held) {
  SetButtonEnable(GetBtn, !held);
  SetShown(CloseBtn, !held);
}

void PublicityView::Bind() {
  _player = Player();
  // With the default limit of 10 and 9 videos used, 1 is left; after that one the count is 0 and
  // ClickGet shows the toast instead.
  _leaveCount = engine::sat::Sub(Config::Get<int>("PublicityAdCount", 10), _player != nullptr ? _player->PublicityAdCount : 0);
  if (LeaveCount != nullptr) LeaveCount->SetText(LocalizeFormat("leave_count", {_leaveCount}));
  if (Num != nullptr) Num->SetText(PlusAmount(Config::Get<int>("PublicityAdAddCount", 10)));
}

void PublicityView::OnEnter(const UIArgs& parms) {
  (void)parms;
  BeginShowing();
  Bind();
  PlayFeedAd([this] { Hold(true); }, [this] { Hold(false); });
  PlayInteractionAdByChance();
}

void PublicityView::OnAfterShow() {
  StartDelayShow([this] { SetButtonEnable(GetBtn, true); });
}

void PublicityView::ClickGet() {
  if (_leaveCount <= 0) {
    Toast::ShowByKey("count_not_enough");
    return;
  }
  PlayVideo(AdType::Publicity, [this] { OnWatched(); });
}

void PublicityView::OnWatched() {
  _player = Player();
  if (_player == nullptr) {
    engine::Log::Error("ui_publicity: no player record to refill");
    return;
  }
  // Uses the same key and default as the label in Bind; change both together, or the popup will
  // promise a different amount than it adds.
  _player->AddPublicityCount(Config::Get<int>("PublicityAdAddCount", 10));
  _player->PublicityAdCount = engine::sat::Add(_player->PublicityAdCount, 1);
  Save();
  // Comes after PublicityAdCount is raised, so that _leaveCount includes the video just watched.
  Bind();
}

void PublicityView::ClickClose() { CloseSelf(); }

void PublicityView::BindScene(engine::SceneBinder& binder) {
  binder.Ref("Num", Num);
  binder.Ref("LeaveCount", LeaveCount);
  binder.Ref("GetBtn", GetBtn);
  binder.Ref("CloseBtn", CloseBtn);
}

DH_SCENE_COMPONENT(PublicityView)
