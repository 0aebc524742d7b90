/*
 * Offers daily coins, advert videos that fill the cash rows, and withdrawals from full rows.
 * OnEnter starts the showing and fills the rows after a short delay; the rows are created on the
 * first fill and only bound again on later ones. Taps work on the player record, and the rows or
 * the coin button are then redrawn from it. _payout is the gate for withdrawals: while it is in
 * flight a further tap is dropped and the rows are drawn with their buttons held.
 */
#include "ui/benefits/daily_benefits_view.h"

#include <string>
#include <utility>

#include "core/tables/config.h"
#include "core/tables/table_manager.h"
#include "core/text/localization_manager.h"
#include "core/util/toast.h"
#include "economy/economy.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/saturating.h"
#include "engine/scene.h"
#include "engine/scroll_view.h"
#include "engine/widgets.h"
#include "online/bridge/sdk_manager.h"
#include "online/wechat/payout_booking.h"
#include "player/daily_benefits.h"
#include "player/player_data.h"
#include "ui/benefits/daily_benefits_item.h"
#include "ui/manage/manage_common.h"
#include "ui/views/ui_manager.h"

namespace {

// Reads "daily benefit withdrawal"; it goes out with each payout of this screen as its type.
constexpr const char* kWithDrawType = "每日福利提现";

}  // namespace

void DailyBenefitsView::Awake() {
  GameView::Awake();
  Connect(AdBtn, [this] { WatchAdsBtnClickAction(); });
  Connect(CloseBtn, [] { CloseSelf(); });
  Connect(GoldBtn, [this] { GetGoldClickAction(); });
  // Starting at true makes the first advert after a coin grant the full-screen one.
  _playFull = true;
  _dailyGoldBtnCD = Config::Get<int>("DailyGoldBtnCD", 30);
}

void DailyBenefitsView::OnEnter(const UIArgs& parms) {
  (void)parms;
  BeginShowing();
  if (Player() == nullptr) engine::Log::Error("ui_withDrawVideo: no player record");
  // A local copy of the pointer lets the advert's callbacks capture the button alone and not the
  // view.
  engine::Button* close = CloseBtn;
  PlayFeedAd([close] { SetShown(close, false); }, [close] { SetShown(close, true); });
  // The list cannot be dragged until the delayed callback below switches scrolling on and fills
  // the rows.
  if (Scroll != nullptr) Scroll->SetEnabled(false);
  Delay(
      [this] {
        if (Scroll != nullptr) Scroll->SetEnabled(true);
        FillItems();
      },
      kFillDelay);
  // Without cash items (the review build's table has none) only the coin button is offered.
  const WithDrawVideoTbl* table = TableManager::GetTable<WithDrawVideoTbl>();
  const bool ladder = table != nullptr && !table->list.empty();
  SetShown(ListTitle, ladder);
  SetShown(AdBtn, ladder);
  RefreshGoldButton();
}

void DailyBenefitsView::FillItems() {
  PlayerData* player = Player();
  const WithDrawVideoTbl* table = TableManager::GetTable<WithDrawVideoTbl>();
  // A missing player was already logged by OnEnter, so only the missing table is logged here.
  if (player == nullptr || table == nullptr) {
    if (table == nullptr) engine::Log::Error("ui_withDrawVideo: no daily-benefit table");
    return;
  }
  // A reference into the player record: what SyncItems changes through it is what Save writes
  // below.
  std::vector<WithDrawVideoData>& list = player->WithDrawVideoDataList;
  if (_itemList.empty()) {
    if (ItemObj == nullptr || Grid == nullptr) {
      engine::Log::Error("ui_withDrawVideo: no item template or grid");
      return;
    }
    // Matched by id: a row added to the table since gets its own fresh entry here.
    DailyBenefits::SyncItems(list);
    std::vector<engine::Node*> nodes;
    for (size_t i = 0; i < table->list.size(); ++i) {
      engine::Node* copy = engine::Instantiate(*ItemObj->node(), Grid);
      copy->SetActive(true);
      _itemList.push_back(copy->GetComponent<DailyBenefitsItem>());
      nodes.push_back(copy);
    }
    manage::LayOut(Grid, nodes, 1, Spacing, false);
    // Stores the entries SyncItems may have added to the record.
    Save();
  }
  for (size_t i = 0; i < _itemList.size(); ++i) {
    DailyBenefitsItem* item = _itemList[i];
    // Guards the index when the table has become shorter than the rows made earlier: with 5 rows
    // and 3 table entries, rows 3 and 4 get no data and are hidden.
    const bool inTable = i < table->list.size();
    // Looked up by id because an entry's place in the record need not match its place in the
    // table.
    const WithDrawVideoData* data = inTable ? DailyBenefits::FindItem(list, table->list[i].id) : nullptr;
    item->node()->SetActive(data != nullptr);
    if (data == nullptr) continue;
    item->InitializeItemProgress(table->list[i], *data, [this](int id) { withDrawBtnClickAction(id); });
  }
  // Binding draws each row as if no payout were waiting. This second pass applies the real state,
  // which matters when the screen is entered again while one is in flight.
  RedrawItems();
}

void DailyBenefitsView::RedrawItems() {
  PlayerData* player = Player();
  if (player == nullptr) return;
  for (DailyBenefitsItem* item : _itemList)
    if (const WithDrawVideoData* data = DailyBenefits::FindItem(player->WithDrawVideoDataList, item->Id()))
      item->updateItemProgress(*data, _payout.InFlight());
}

void DailyBenefitsView::RefreshGoldButton() {
  PlayerData* player = Player();
  // Only the uses left decide this; the cool-down is handed to GetGold at the tap, so the button
  // can look ready while a tap still grants nothing.
  SetButtonEnable(GoldBtn, player != nullptr && player->DailyGoldCount > 0);
}

void DailyBenefitsView::GetGoldClickAction() {
  PlayerData* player = Player();
  if (player == nullptr) return;
  const DailyGoldGrant grant = DailyBenefits::GetGold(*player, _dailyGoldBtnCD);
  // Comes before the result check, so a message that goes with a refusal is shown too.
  if (grant.told) Toast::Show(*grant.told);
  if (grant.result != EDailyGoldResult::Granted) return;
  if (Economy* economy = Economy::Instance()) {
    // The saturating cast holds an amount too large for int at the int limit instead of letting it
    // wrap.
    economy->AddReward(static_cast<int>(ERewardType::Gold), engine::sat::Cast<int>(grant.gold), EGetMoneyType::Board);
  } else {
    engine::Log::Error("ui_withDrawVideo: no economy to credit the daily coins");
  }
  RefreshGoldButton();
  // The coins are credited by now, so how the advert goes has no effect on them.
  if (!grant.playAd) return;
  // Full-screen and interstitial adverts take turns.
  if (_playFull) {
    // The turn changes only on grants that play an advert; the others leave it where it is.
    _playFull = false;
    PlayFullScreenAd();
  } else {
    _playFull = true;
    SDKManager::PlayInteractionAd();
  }
}

void DailyBenefitsView::WatchAdsBtnClickAction() {
  PlayVideo(AdType::ADWithDrawVideoHB, [this] {
    if (UIManager* ui = UIManager::Instance()) ui->ShowUI("ui_tipsView", {Localize("withdrawvideo_showtip")});
    // The record is fetched anew because the video ran between the tap and this callback. The
    // redraw must follow, as it reads the shares just added.
    if (PlayerData* player = Player()) DailyBenefits::OnVideoWatched(*player);
    RedrawItems();
  });
}

void DailyBenefitsView::withDrawBtnClickAction(int itemId) {
  PlayerData* player = Player();
  const WithDrawVideoTbl* table = TableManager::GetTable<WithDrawVideoTbl>();
  // Checked here as well as on the buttons, which show the state of the last redraw and not of
  // this moment.
  if (player == nullptr || table == nullptr || _payout.InFlight()) return;
  const WithDrawVideoConfig* row = table->GetConfig(itemId);
  const WithDrawVideoData* data = DailyBenefits::FindItem(player->WithDrawVideoDataList, itemId);
  if (row == nullptr || data == nullptr || !data->CanWithDraw()) return;
  // As on the withdrawal screen: an unbound player is taken to the binding first, and presses again.
  if (!ScreenPayout::CheckWeChat()) return;
  // The id is built from the item's entry as it stands now. The answer's callback keeps only the
  // item id, since `row` and `data` point into a table and a record that may change before the
  // answer comes.
  _payout.Send(
      DailyBenefits::WithDrawId(*row, *data), kWithDrawType,
      [itemId](int confirmed) {
        // Said once, and only for a payout the record took.
        if (PayoutBooking::DailyBenefit(itemId, confirmed)) Toast::ShowByKey("withdraw_success");
      },
      nullptr, [this] { RedrawItems(); });
  // Holds all the withdraw buttons at once while the payout is in flight; the last callback given
  // to Send redraws them again when it is over.
  RedrawItems();
}

void DailyBenefitsView::BindScene(engine::SceneBinder& binder) {
  binder.Ref("CloseBtn", CloseBtn);
  binder.Ref("AdBtn", AdBtn);
  binder.Ref("GoldBtn", GoldBtn);
  binder.Node("ListTitle", ListTitle);
  binder.Ref("Scroll", Scroll);
  binder.Node("Grid", Grid);
  binder.Ref("ItemObj", ItemObj);
  binder.Value("Spacing", Spacing);
}

DH_SCENE_COMPONENT(DailyBenefitsView)
