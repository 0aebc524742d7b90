#include "ui/signin/sign_view.h"

#include <functional>
#include <optional>
#include <string>

#include "core/tables/table_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/saturating.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "features/signin/sign_data.h"
#include "online/bridge/sdk_manager.h"
#include "player/player_data.h"
#include "ui/manage/manage_common.h"
#include "ui/popups/get_reward_param.h"
#include "ui/signin/sign_day_item.h"
#include "ui/views/ui_manager.h"

void SignView::Awake() {
  GameView::Awake();
  Connect(SignBtn, [this] { ClickSign(); });
  Connect(CloseBtn, [] { CloseSelf(); });
}

void SignView::OnEnter(const UIArgs& parms) {
  (void)parms;
  BeginShowing();
  _player = Player();
  if (_player == nullptr) engine::Log::Error("ui_sign: no player record");
  Refresh();
  SDKManager::PlayBannerAd();
}

void SignView::Refresh() {
  const SignTbl* table = TableManager::GetTable<SignTbl>();
  if (table == nullptr) engine::Log::Error("ui_sign: no sign-in table; the calendar stays empty");
  const std::vector<SignConfig> empty;
  const std::vector<SignConfig>& rows = table != nullptr ? table->list : empty;

  // One cell per calendar row, made once; a table refreshed with more rows gets the cells it lacks.
  if (_days.size() < rows.size()) {
    while (_days.size() < rows.size()) {
      if (DayObj == nullptr || DayContent == nullptr) {
        engine::Log::Error("ui_sign: no day cell template");
        break;
      }
      engine::Node* copy = engine::Instantiate(*DayObj->node(), DayContent);
      copy->SetActive(true);
      _days.push_back(copy->GetComponent<SignDayItem>());
    }
    std::vector<engine::Node*> nodes;
    for (SignDayItem* day : _days) nodes.push_back(day->node());
    manage::LayOut(DayContent, nodes, Columns, Spacing, false);
  }

  for (size_t i = 0; i < _days.size(); ++i) {
    SignDayItem* day = _days[i];
    day->node()->SetActive(i < rows.size());
    if (i >= rows.size()) continue;
    day->BindValue(rows[i]);
    day->SetStatus(_player != nullptr ? _player->SignData.DayStatus(rows[i].day) : ESignStatus::NextCanSign);
  }

  // Greyed only for today's sign-in already made. A calendar with no day left keeps the button
  // as it is: a tap on it then simply offers nothing.
  SetButtonEnable(SignBtn, _player == nullptr || !_player->SignData.TodaySigned());
}

void SignView::ClickSign() {
  if (_player == nullptr || _player->SignData.TodaySigned()) return;
  // Nothing when the calendar is used up or the next day pays a kind the popup cannot take.
  const std::optional<FeatureRewardOffer> offer = _player->SignData.SignOffer();
  if (!offer) return;
  UIManager* ui = UIManager::Instance();
  if (ui == nullptr) {
    engine::Log::Error("no UIManager to offer the sign-in reward");
    return;
  }
  ui->ShowUI("ui_getreward", {GetRewardParam(offer->ad, engine::sat::Cast<int>(offer->count), offer->type,
                                             offer->moneyType, WhileAlive([this] { ClickSignBack(); }),
                                             offer->smallGet, nullptr)});
}

void SignView::ClickSignBack() {
  // Signing, the task and goal counts and the save are one rule of the player record.
  if (_player != nullptr) _player->OnSignRewardTaken();
  Refresh();
}

void SignView::BindScene(engine::SceneBinder& binder) {
  binder.Node("DayContent", DayContent);
  binder.Ref("DayObj", DayObj);
  binder.Value("Columns", Columns);
  binder.Value("Spacing", Spacing);
  binder.Ref("SignBtn", SignBtn);
  binder.Ref("CloseBtn", CloseBtn);
}

DH_SCENE_COMPONENT(SignView)
