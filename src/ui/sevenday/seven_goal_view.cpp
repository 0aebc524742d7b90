/*
 * Puts the seven-day event of the player's record on screen and takes the player's taps back to
 * that record. OnEnter points _data at the record, makes the day markers if there are none yet,
 * and InitData then picks the current day and fills the countdown, the score and the rows.
 * ShowTaskByDay rebuilds the rows for a day and leaves it in _shownDay, which the claim and advert
 * handlers read later. Claims and withdrawals finish in callbacks, after the tap that began them
 * has returned.
 */
#include "ui/sevenday/seven_goal_view.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "core/tables/table_manager.h"
#include "core/text/localization_manager.h"
#include "core/util/toast.h"
#include "core/util/utils.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/saturating.h"
#include "engine/scene.h"
#include "engine/scroll_view.h"
#include "engine/widgets.h"
#include "online/bridge/sdk_manager.h"
#include "online/wechat/payout_booking.h"
#include "player/player_data.h"
#include "ui/manage/manage_common.h"
#include "ui/popups/get_reward_param.h"
#include "ui/sevenday/seven_day_item.h"
#include "ui/sevenday/seven_goal_item.h"
#include "ui/views/ui_manager.h"

namespace {

constexpr int kDays = 7;
// From this day on the calendar opens scrolled toward its end.
constexpr int kLaterDaysFrom = 5;
constexpr const char* kWithDrawType = "七日目标提现";

// Moves the node in x and y only; its depth stays as the scene set it.
void Place(engine::Node* node, engine::Vec2 at) {
  if (node == nullptr) return;
  node->SetLocalPosition({at.x, at.y, node->LocalPosition().z});
}

void Height(engine::Node* node, float height) {
  if (node != nullptr) node->SetSize({node->Size().x, height});
}

}  // namespace

void SevenGoalView::Awake() {
  GameView::Awake();
  Connect(CloseBtn, [] { CloseSelf(); });
  Connect(DrawBtn, [this] { GotoDraw(); });
}

void SevenGoalView::OnEnter(const UIArgs& parms) {
  (void)parms;
  BeginShowing();
  PlayerData* player = Player();
  // Points into the record itself, not at a copy, and is fetched again at each showing. With no
  // record it is null, and the handlers below test for that.
  _data = player != nullptr ? &player->SevenGoalDatas : nullptr;
  if (_data == nullptr) engine::Log::Error("ui_sevengoal: no player record");
  ClearItems();
  const bool audit = SDKManager::InAudit();
  // These are absolute places and sizes, so showing the screen again lands on the same layout
  // instead of moving the blocks further.
  if (audit) {
    Place(MiddleBlock, kAuditMiddlePos);
    Place(AuditBg, kAuditBgPos);
    Height(AuditBg, kAuditBgHeight);
    Place(BottomBlock, kAuditBottomPos);
    Height(BottomBlock, kAuditBottomHeight);
  }
  SetShown(DrawBlock, !audit);
  SetShown(AuditTip, audit);
  // The markers outlive a showing; making them again would double the strip. If the template or
  // strip was missing, the list is still empty and the next showing tries again.
  if (_days.empty()) MakeDays();
  InitData();
  RefreshDrawButton();
}

void SevenGoalView::MakeDays() {
  if (DayObj == nullptr || DayStrip == nullptr) {
    engine::Log::Error("ui_sevengoal: no day marker template or strip");
    return;
  }
  std::vector<engine::Node*> nodes;
  for (int day = 1; day <= kDays; ++day) {
    engine::Node* copy = engine::Instantiate(*DayObj->node(), DayStrip);
    copy->SetActive(true);
    auto* item = copy->GetComponent<DayItem>();
    item->Init(day, [this](int tapped) { OnClickDay(tapped); });
    _days.push_back(item);
    nodes.push_back(copy);
  }
  manage::LayOut(DayStrip, nodes, kDays, DaySpacing, true);
  // The strip's unscrolled place, read once after the layout and before InitData first shifts it.
  _dayStripX = DayStrip->LocalPosition().x;
}

void SevenGoalView::InitData() {
  if (_data != nullptr) {
    const int day = _data->NowDay();
    // On -1 no day is picked and no rows are built; OnEnter has already cleared the old ones. The
    // red points and the save still follow.
    if (day != -1) {
      _shownDay = day;
      _countDown = static_cast<float>(_data->CountDownTime());
      // No positive countdown rounds to -1, so the call below writes the label even if the same
      // second was shown last time.
      _countDownShown = -1;
      ShowCountDown();
      if (DayStrip != nullptr) {
        const engine::Vec3 at = DayStrip->LocalPosition();
        // Counted from the saved place, not the current one, so the shift never adds up: with
        // _dayStripX at 100, day 5 gives -170 at every showing and day 4 gives 100 again.
        DayStrip->SetLocalPosition({_dayStripX - (day >= kLaterDaysFrom ? kLaterDaysShift : 0.0f), at.y, at.z});
      }
      if (!SDKManager::InAudit()) {
        if (const std::optional<SevenDraw> draw = _data->GetSevenDraw()) {
          // The casts keep the fraction: 30 of 120 gives 0.25, where whole numbers would give 0. A
          // maximum of zero or less shows a full bar and avoids the division.
          if (ScoreBar != nullptr)
            ScoreBar->SetValueWithoutNotify(draw->maxProgress > 0 ? static_cast<float>(draw->currentProgress) /
                                                                        static_cast<float>(draw->maxProgress)
                                                                  : 1.0f);
          if (ScoreText != nullptr)
            ScoreText->SetText(LocalizeFormat("qrmb_1", {draw->currentProgress, draw->maxProgress}));
        }
      }
      ShowTaskByDay(day);
    }
  }
  RefreshRedPoints();
  Save();
}

void SevenGoalView::ClearItems() {
  for (SevenGoalItem* item : _items) {
    // Gone from taps and the list at once; freed at the end of the frame.
    item->node()->SetActive(false);
    engine::Destroy(item->node());
  }
  // The nodes are on their way out, so no pointer to them may stay for OnGoalVideoWatched to walk
  // over.
  _items.clear();
}

void SevenGoalView::ShowTaskByDay(int day) {
  _shownDay = day;
  ClearItems();
  if (_data != nullptr && ItemObj != nullptr && Content != nullptr) {
    std::vector<engine::Node*> nodes;
    for (const SevenGoalItemContent& content : _data->GetDayContents(day)) {
      engine::Node* copy = engine::Instantiate(*ItemObj->node(), Content);
      copy->SetActive(true);
      auto* item = copy->GetComponent<SevenGoalItem>();
      item->BindValue(content, this);
      _items.push_back(item);
      nodes.push_back(copy);
    }
    // Also with no rows: the list still starts at its top.
    if (nodes.empty()) {
      // An empty list takes the size of its scroll window, or keeps its own when it has no parent.
      Content->SetSize(Content->Parent() != nullptr ? Content->Parent()->Size() : Content->Size());
      Content->SetLocalPosition({0, 0, 0});
    }
    manage::LayOut(Content, nodes, 1, Spacing, false);
  } else if (ItemObj == nullptr || Content == nullptr) {
    engine::Log::Error("ui_sevengoal: no goal row template or list");
  }
  // Every marker is set, which also clears the one picked before, even when no rows could be
  // built.
  for (DayItem* marker : _days) marker->SetSelected(marker->Day() == day);
}

void SevenGoalView::RefreshRedPoints() {
  PlayerData* player = Player();
  for (DayItem* marker : _days) marker->SetRedPoint(player != nullptr && player->ShowSevenDayRedPoint(marker->Day()));
}

// Read from the payout each time, so a screen shown again while one is under way still holds the
// button.
void SevenGoalView::RefreshDrawButton() { SetButtonEnable(DrawBtn, !_payout.InFlight()); }

void SevenGoalView::Update(float dt) {
  if (!(_countDown > 0.0f)) return;
  _countDown -= dt;
  if (_countDown > 0.0f) ShowCountDown();
}

void SevenGoalView::ShowCountDown() {
  if (CountDownText == nullptr || !(_countDown > 0.0f)) return;
  // Rounded to the nearest second: 59.6 counts as 60 and 59.4 as 59.
  const int seconds = static_cast<int>(std::lround(_countDown));
  // The text changes once an hour at most: built only when the second does.
  if (seconds == _countDownShown) return;
  _countDownShown = seconds;
  CountDownText->SetText(TimeUtils::GetDayCountDownTime(seconds));
}

void SevenGoalView::OnClickDay(int day) {
  if (_data == nullptr || Toast::Declined(_data->CanShowDay(day))) return;
  ShowTaskByDay(day);
}

void SevenGoalView::OnClickGo(const SevenGoalItemContent& content) {
  UIManager* ui = UIManager::Instance();
  switch (content.type) {
    case SevenGoalType::Ad:
      // The screen stays open here, since the watched advert updates its row in place.
      PlayVideo(AdType::Seven, [this] { OnGoalVideoWatched(); });
      return;
    case SevenGoalType::MaxLevel:
    case SevenGoalType::Charge:
    case SevenGoalType::Sign: {
      const char* target = content.type == SevenGoalType::MaxLevel ? "ui_levelupreward"
                           : content.type == SevenGoalType::Charge ? "ui_charge"
                                                                    : "ui_sign";
      // The target is chosen first, so content is not read once the screen has been closed.
      CloseSelf();
      if (ui != nullptr) ui->ShowUI(target, {});
      return;
    }
    default:
      // Customers come on the floor: back to the restaurant.
      CloseSelf();
      return;
  }
}

void SevenGoalView::OnGoalVideoWatched() {
  PlayerData* player = Player();
  if (player == nullptr) return;
  SevenGoalData& data = player->SevenGoalDatas;
  data.AddTaskProgress(SevenGoalType::Ad, 1);
  Save();
  const SevenGoalTbl* table = TableManager::GetTable<SevenGoalTbl>();
  // The day is read now, not when the advert began. If another day was tapped meanwhile, the rows
  // in _items belong to that day too, so the content still fits them. A day without an advert goal
  // gives no row and leaves the list alone.
  const SevenGoalConfig* row = table != nullptr ? table->GetSevenGoalItemByDayType(_shownDay, SevenGoalType::Ad) : nullptr;
  if (row != nullptr) {
    const SevenGoalItemContent content =
        SevenGoalItemContent::Build(*row, data.GetByDayType(SevenGoalType::Ad, _shownDay));
    for (SevenGoalItem* item : _items)
      if (item->Content().type == SevenGoalType::Ad) item->BindValue(content, this);
  }
  RefreshRedPoints();
}

void SevenGoalView::OnClickGet(const SevenGoalItemContent& content) {
  if (_data == nullptr) return;
  // Copied out because the popup's callback runs later, when another day may be shown and content
  // may be gone.
  const int day = _shownDay;
  const int type = content.type;
  const std::optional<FeatureRewardOffer> offer = _data->ClaimOffer(day, type);
  if (!offer) return;
  UIManager* ui = UIManager::Instance();
  if (ui == nullptr) {
    engine::Log::Error("ui_sevengoal: no UIManager to offer the goal's reward");
    return;
  }
  // Looked up when the player takes it: the record may have been reloaded by then.
  std::function<void()> onGet = [day, type] {
    if (PlayerData* taker = Player()) taker->SevenGoalDatas.OnGoalRewardTaken(day, type);
  };
  // Only taking the reward has a callback, and that is what marks the goal; closing the popup
  // otherwise marks nothing from here.
  ui->ShowUI("ui_getreward", {GetRewardParam(false, engine::sat::Cast<int>(offer->count), offer->type, offer->moneyType,
                                             std::move(onGet), false, nullptr)});
}

void SevenGoalView::GotoDraw() {
  // Stops a second tap before the record is asked, so one payout is out at a time.
  if (_data == nullptr || _payout.InFlight()) return;
  const Outcome<int> id = _data->GotoDraw([] { return ScreenPayout::CheckWeChat(); });
  if (Toast::Declined(id)) return;
  // The success callback holds nothing of this screen and books by the confirmed id; only the last
  // one needs the screen, to free the button.
  _payout.Send(
      *id, kWithDrawType,
      [](int confirmed) {
        // Said once, and only for a payout the record took.
        if (PayoutBooking::SevenDay(confirmed)) Toast::ShowByKey("withdraw_success");
      },
      nullptr, [this] { RefreshDrawButton(); });
  RefreshDrawButton();
}

void SevenGoalView::BindScene(engine::SceneBinder& binder) {
  binder.Ref("CloseBtn", CloseBtn);
  binder.Ref("DrawBtn", DrawBtn);
  binder.Node("DrawBlock", DrawBlock);
  binder.Node("AuditTip", AuditTip);
  binder.Ref("CountDownText", CountDownText);
  binder.Ref("ScoreBar", ScoreBar);
  binder.Ref("ScoreText", ScoreText);
  binder.Node("MiddleBlock", MiddleBlock);
  binder.Node("AuditBg", AuditBg);
  binder.Node("BottomBlock", BottomBlock);
  binder.Node("DayStrip", DayStrip);
  binder.Ref("DayObj", DayObj);
  binder.Value("DaySpacing", DaySpacing);
  binder.Node("Content", Content);
  binder.Ref("ItemObj", ItemObj);
  binder.Value("Spacing", Spacing);
}

DH_SCENE_COMPONENT(SevenGoalView)
