/*
 * Builds the withdrawal screen from the tier tables and the player record, and sends the payouts
 * chosen on it. Every opening clears the copied rows and builds them anew, then selects the first
 * choice through Switch, which also writes the hints. A press passes the checks in OnGetMoney or
 * OnGetNewPlayerMoney and meets in SendPayout, which books the confirmed payout and reports its
 * end to PayoutEnded. The shared _payout allows one payout at a time, and ApplyButtons turns its
 * state into enabled or disabled buttons.
 */
#include "ui/withdraw/withdraw_view.h"

#include <climits>
#include <string>
#include <utility>

#include "cashout/withdraw_data.h"
#include "cashout/withdraw_tables.h"
#include "core/tables/table_manager.h"
#include "core/text/localization_manager.h"
#include "core/util/money.h"
#include "core/util/toast.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "online/wechat/payout_booking.h"
#include "online/wechat/wechat_util.h"
#include "player/data_manager.h"
#include "player/player_data.h"
#include "ui/manage/manage_common.h"
#include "ui/withdraw/withdraw_items.h"
#include "ui/withdraw/withdraw_toggle.h"

namespace {

const WithDrawTbl* Tiers() { return TableManager::GetTable<WithDrawTbl>(); }

// Null when the table is missing as well as when the lookup finds no row, so callers have one
// check to make.
const WithDrawConfig* Tier(int id) {
  const WithDrawTbl* table = Tiers();
  return table != nullptr ? table->GetDrawItemById(id) : nullptr;
}

// The lists hold only copies made by Copy, so the templates survive and can be copied again.
template <class Item>
void DestroyAll(std::vector<Item*>& items) {
  for (Item* item : items) {
    // Gone from taps and the layout at once; freed at the end of the frame.
    item->node()->SetActive(false);
    engine::Destroy(item->node());
  }
  // Emptied at once, so that GetCurSelect and ApplyButtons never reach a row that is waiting to be
  // freed.
  items.clear();
}

template <class Item>
Item* Copy(Item* templateItem, engine::Node* parent) {
  engine::Node* copy = engine::Instantiate(*templateItem->node(), parent);
  // The template may sit hidden in the scene, and its copy would then start hidden too.
  copy->SetActive(true);
  return copy->GetComponent<Item>();
}

}  // namespace

void WithDrawView::Awake() {
  GameView::Awake();
  Connect(CloseButton, [this] { OnClickBack(); });
  Connect(GetMoneyBtn, [this] { GetMoney(); });
}

void WithDrawView::OnEnter(const UIArgs& parms) {
  (void)parms;
  BeginShowing();
  _player = Player();
  // The view object outlives a closing, so the rows of the last opening are still here; building
  // without clearing would show them twice.
  ClearView();
  InitView();
}

void WithDrawView::ClearView() {
  DestroyAll(_withDrawToggles);
  DestroyAll(_newPlayerItems);
  DestroyAll(_recordItems);
}

// Expects empty row lists, so ClearView comes first. Without a player record it stops before
// building anything.
void WithDrawView::InitView() {
  if (_player == nullptr) {
    engine::Log::Error("ui_withdraw: no player record");
    return;
  }
  const WithDrawTbl* table = Tiers();
  std::vector<engine::Node*> nodes;
  if (table != nullptr && WithDrawGameObject != nullptr && Content != nullptr) {
    for (const WithDrawConfig& row : table->list) {
      // Costs and levels are parallel lists, one entry per withdrawal. A row where they differ in
      // length is left out whole, since its levels could not be matched to its withdrawals.
      if (row.CostList().size() != row.SongList().size()) {
        engine::Log::Error("提现配置条件长度不一致: " + std::to_string(row.id));
        continue;
      }
      for (int n : _player->WithDrawData.OfferedWithdrawals(row)) {
        WithDrawToggle* toggle = Copy(WithDrawGameObject, Content);
        // Withdrawals count from 1 and the list from 0: the third withdrawal, n = 3, takes its
        // level from index 2.
        toggle->BindData(row, this, row.SongList()[static_cast<size_t>(n - 1)], n);
        _withDrawToggles.push_back(toggle);
        nodes.push_back(toggle->node());
      }
    }
    manage::LayOut(Content, nodes, 3, Spacing, false);
  } else {
    engine::Log::Error("ui_withdraw: no tier table, choice template or list to show the tiers in");
  }
  if (MyAdTxt != nullptr) MyAdTxt->SetText("当前剩余：    " + std::to_string(_player->AdCoin));
  // Every tier taken (or none in the table): an empty state, nothing to select.
  SetShown(EmptyTip, _withDrawToggles.empty());
  if (_withDrawToggles.empty()) {
    if (LimitAdTxt != nullptr) LimitAdTxt->SetText("");
    if (NeedAdTxt != nullptr) NeedAdTxt->SetText("0");
  } else {
    // Goes through Switch and not straight to the toggle, so the hint and the cost are written
    // along with the selection.
    Switch(_withDrawToggles.front()->GetId());
  }
  InitNewPlayer();
  InitRecords();
  // Has to follow the building of both lists it reads. New rows made while a payout is in flight
  // are thereby disabled as well.
  ApplyButtons();
  Save();
}

void WithDrawView::InitNewPlayer() {
  const auto* table = TableManager::GetTable<WithDrawNewPlayerTbl>();
  if (table == nullptr || NewPlayerTemplate == nullptr || NewPlayerContent == nullptr) return;
  std::vector<engine::Node*> nodes;
  for (const WithDrawNewPlayerConfig& row : table->list) {
    WithDrawNewPlayerItem* item = Copy(NewPlayerTemplate, NewPlayerContent);
    // The press happens long after this loop, so the callback holds its own copy of the id and not
    // a reference to the row.
    const int id = row.id;
    item->BindData(row, _player->PlayerLevel, _player->WithDrawData.IsNewPlayerTaken(id),
                   [this, id] { OnGetNewPlayerMoney(id); });
    _newPlayerItems.push_back(item);
    nodes.push_back(item->node());
  }
  manage::LayOut(NewPlayerContent, nodes, 1, Spacing, true);
}

void WithDrawView::InitRecords() {
  if (RecordTemplate == nullptr || RecordContent == nullptr) return;
  std::vector<engine::Node*> nodes;
  // Newest first: the payout just made heads the list.
  const std::vector<RedPocketRecord>& records = _player->RedRecordList;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    RedRecordItem* item = Copy(RecordTemplate, RecordContent);
    item->BindData(*it);
    _recordItems.push_back(item);
    nodes.push_back(item->node());
  }
  manage::LayOut(RecordContent, nodes, 1, RecordSpacing, false);
  SetShown(RecordEmpty, records.empty());
}

// 0 stands for no selection, which OnGetMoney answers with a request to choose an amount.
int WithDrawView::GetCurSelect() const {
  for (const WithDrawToggle* toggle : _withDrawToggles)
    if (toggle->IsOn()) return toggle->GetId();
  return 0;
}

void WithDrawView::GetMoney() { OnGetMoney(GetCurSelect()); }

void WithDrawView::OnClickBack() { CloseSelf(); }

// Turns on the toggle with this id and all others off, then rewrites the hints. The toggles change
// even without a player record; the hints do not.
void WithDrawView::Switch(int id, bool sevenDraw) {
  (void)sevenDraw;
  for (WithDrawToggle* toggle : _withDrawToggles) toggle->SetIsOn(toggle->GetId() == id);
  if (_player == nullptr) return;
  // The id packs both numbers as tier × 100 + n: 203 is tier 2, withdrawal 3.
  const int tier = id / 100;
  const int n = id % 100;
  const WithDrawConfig* row = Tier(tier);
  // The one order rule the button's refusal reads too, so the hint never promises what the
  // button then refuses (or the other way round).
  if (row == nullptr || !_player->WithDrawData.IsOpenInOrder(tier, n)) {
    if (LimitAdTxt != nullptr) LimitAdTxt->SetText(Localize("withdraw_needPrior"));
    if (NeedAdTxt != nullptr) NeedAdTxt->SetText("0");
    return;
  }
  const std::vector<int>& levels = row->SongList();
  // An n outside the level list needs INT_MAX, a level out of practical reach, so the hint asks
  // for a level instead of reading past the list.
  const int need = n >= 1 && static_cast<size_t>(n) <= levels.size() ? levels[static_cast<size_t>(n - 1)] : INT_MAX;
  const int cost = row->GetCostAdCoin(_player->WithDrawData);
  if (LimitAdTxt != nullptr) {
    // The level comes before the coins: at level 4 with 5 needed, the hint speaks of the level
    // however many coins there are. The cost below is written in both cases.
    LimitAdTxt->SetText(_player->PlayerLevel < need
                            ? LocalizeFormat("withdraw_need_level", {_player->PlayerLevel, need})
                            : LocalizeFormat("withdraw_adCoin", {_player->AdCoin, cost}));
  }
  if (NeedAdTxt != nullptr) NeedAdTxt->SetText(std::to_string(cost));
}

// The checks run from the general to the particular: a payout under way, WeChat, a selection, a
// bound account, then the player's own rule. Each one that fails ends the call before anything is
// sent.
void WithDrawView::OnGetMoney(int id) {
  if (_payout.InFlight()) return;  // the button is disabled; a call from elsewhere waits all the same
  WeChatUtil* wechat = WeChatUtil::Instance();
  if (_player == nullptr || wechat == nullptr) {
    engine::Log::Error("ui_withdraw: no player record or WeChatUtil to pay with");
    return;
  }
  if (!wechat->CheckWeChat()) return;
  if (id == 0) {
    Toast::ShowByKey("choose_money");
    return;
  }
  if (!_player->BindWeChat) {
    Toast::ShowByKey("withdraw_noWeChat");
    return;
  }
  if (id >= 1000) return;
  const int tier = id / 100;
  if (Toast::Declined(_player->isCanWithDraw(tier, id % 100))) return;
  const WithDrawConfig* row = Tier(tier);
  if (row == nullptr) return;  // the rule has refused it already
  // The second part comes from the tier's count in the player's record, not from the n of the
  // selected id.
  const int withdrawId = WithDrawData::WithDrawId(tier, row->GetWithDrawTimes(_player->WithDrawData));
  // The booking captures the tier number by value, so it does not depend on the selection or the
  // rows still being there when the payout is confirmed.
  SendPayout(withdrawId, "提现", [tier](int confirmed) { return PayoutBooking::Tier(tier, confirmed); });
}

// Follows the same path as OnGetMoney, but the id comes from the pressed row, so there is no
// selection to check.
void WithDrawView::OnGetNewPlayerMoney(int id) {
  if (_payout.InFlight()) return;
  WeChatUtil* wechat = WeChatUtil::Instance();
  const auto* table = TableManager::GetTable<WithDrawNewPlayerTbl>();
  const WithDrawNewPlayerConfig* row = table != nullptr ? table->GetConfig(id) : nullptr;
  if (_player == nullptr || wechat == nullptr || row == nullptr) {
    engine::Log::Error("ui_withdraw: no player record, WeChatUtil or new-player tier " + std::to_string(id));
    return;
  }
  if (!wechat->CheckWeChat()) return;
  if (!_player->BindWeChat) {
    Toast::ShowByKey("withdraw_noWeChat");
    return;
  }
  if (Toast::Declined(_player->isCanNewPlayerWithDraw(*row))) return;
  const int withdrawId = WithDrawData::NewPlayerWithDrawId(id);
  SendPayout(withdrawId, "新人提现", [id](int confirmed) { return PayoutBooking::NewPlayer(id, confirmed); });
}

// Shared by both kinds of payout; book is what differs, and its result decides whether success is
// announced.
void WithDrawView::SendPayout(int id, const char* label, std::function<bool(int)> book) {
  _payout.Send(
      id, label,
      [book = std::move(book)](int confirmed) {
        // Said once, and only for a payout the record took.
        if (book(confirmed)) Toast::ShowByKey("withdraw_success");
      },
      nullptr, [this] { PayoutEnded(); });
  // Reads the state after Send, so the buttons go dead while the payout is in flight.
  ApplyButtons();
}

// The rebuild rereads the record, so a booked payout shows in the offers, the tiers and the
// history. It also moves the selection back to the first choice.
void WithDrawView::PayoutEnded() {
  // A hidden screen is rebuilt when it is next shown.
  if (node()->ActiveInHierarchy() && _player != nullptr) {
    ClearView();
    InitView();
  } else {
    ApplyButtons();
  }
}

void WithDrawView::ApplyButtons() {
  const bool free = !_payout.InFlight();
  // With no choices left the main button stays disabled even when no payout is running.
  SetButtonEnable(GetMoneyBtn, free && !_withDrawToggles.empty());
  for (WithDrawNewPlayerItem* item : _newPlayerItems) item->SetInteractable(free);
}

void WithDrawView::Update(float dt) {
  (void)dt;
  // Before the first opening _player is still null, so the record is fetched directly. The balance
  // is written on every update, so a change shows without rebuilding the rows.
  const PlayerData* player = _player != nullptr ? _player : Player();
  if (player == nullptr) return;
  if (Money != nullptr) Money->SetText(std::to_string(player->Money));
  if (CurrentMoney != nullptr) CurrentMoney->SetText(LocalizeFormat("money_rule1", {MoneyUnits::YuanText(player->Money)}));
}

void WithDrawView::BindScene(engine::SceneBinder& binder) {
  binder.Ref("CloseButton", CloseButton);
  binder.Ref("GetMoneyBtn", GetMoneyBtn);
  binder.Ref("Money", Money);
  binder.Ref("CurrentMoney", CurrentMoney);
  binder.Ref("WithDrawGameObject", WithDrawGameObject);
  binder.Node("Content", Content);
  binder.Ref("LimitAdTxt", LimitAdTxt);
  binder.Ref("MyAdTxt", MyAdTxt);
  binder.Ref("NeedAdTxt", NeedAdTxt);
  binder.Node("EmptyTip", EmptyTip);
  binder.Node("NewPlayerContent", NewPlayerContent);
  binder.Ref("NewPlayerTemplate", NewPlayerTemplate);
  binder.Node("RecordContent", RecordContent);
  binder.Ref("RecordTemplate", RecordTemplate);
  binder.Node("RecordEmpty", RecordEmpty);
  binder.Value("Spacing", Spacing);
  binder.Value("RecordSpacing", RecordSpacing);
}

DH_SCENE_COMPONENT(WithDrawView)
