#include "app/tools/sim_player.h"

#include <algorithm>
#include <array>
#include <limits>

#include "app/headless/headless_bot.h"
#include "cashout/withdraw_tables.h"
#include "core/util/money.h"
#include "core/tables/table_manager.h"
#include "engine/button.h"
#include "engine/node.h"
#include "management/manage_tables.h"
#include "player/data_manager.h"
#include "ui/clockin/clock_item.h"
#include "ui/clockin/clock_view.h"
#include "ui/guide/guide_manager.h"
#include "ui/guide/guide_task_view.h"
#include "ui/levelup/level_up_reward_view.h"
#include "ui/main_page.h"
#include "ui/manage/decoration_view.h"
#include "ui/manage/manage_show_view.h"
#include "ui/manage/manage_view.h"
#include "ui/manage/menus_view.h"
#include "ui/manage/staff_view.h"
#include "ui/popups/charge_view.h"
#include "ui/popups/clean_table_view.h"
#include "ui/popups/double_profit_view.h"
#include "ui/popups/event_view.h"
#include "ui/popups/get_reward_view.h"
#include "ui/popups/offline_income_view.h"
#include "ui/popups/publicity_view.h"
#include "ui/popups/reward_view.h"
#include "ui/roulette/roulette_view.h"
#include "ui/signin/sign_view.h"
#include "ui/tasks/task_grid_item.h"
#include "ui/tasks/task_view.h"
#include "ui/views/ui_base.h"
#include "ui/views/ui_manager.h"
#include "ui/withdraw/withdraw_toggle.h"
#include "ui/withdraw/withdraw_view.h"

namespace {

bool Tap(engine::Button* button) { return button != nullptr && button->Click(); }

// The first node called `name` under `n`, depth first.
engine::Node* FindBelow(engine::Node* n, std::string_view name) {
  for (int i = 0; i < n->ChildCount(); ++i) {
    engine::Node* child = n->GetChild(i);
    if (child->Name() == name) return child;
    if (engine::Node* found = FindBelow(child, name)) return found;
  }
  return nullptr;
}

// Taps the first live button under `n`, depth first.
bool TapFirstBelow(engine::Node* n) {
  for (int i = 0; i < n->ChildCount(); ++i) {
    engine::Node* child = n->GetChild(i);
    if (!child->ActiveInHierarchy()) continue;
    if (Tap(child->GetComponent<engine::Button>()) || TapFirstBelow(child)) return true;
  }
  return false;
}

// The first button of the list that takes the tap.
bool TapFirst(std::initializer_list<engine::Button*> buttons) {
  for (engine::Button* b : buttons)
    if (Tap(b)) return true;
  return false;
}

// A view this player has no habit for is closed the way a player closes it: its close or back
// button, or the view manager's close when it has neither.
void CloseView(UIBase* view) {
  for (const char* name : {"CloseBtn", "BackBtn"}) {
    if (engine::Node* n = FindBelow(view->node(), name))
      if (Tap(n->GetComponent<engine::Button>())) return;
  }
  if (UIManager* ui = UIManager::Instance()) ui->CloseUI();
}

PlayerData* Player() {
  DataManager* data = DataManager::Instance();
  return data != nullptr ? data->PlayerData() : nullptr;
}

}  // namespace

std::optional<PlayerModel> ParsePlayerModel(std::string_view text) {
  if (text == "idle") return PlayerModel::Idle;
  if (text == "casual") return PlayerModel::Casual;
  if (text == "active") return PlayerModel::Active;
  return std::nullopt;
}

std::optional<WithdrawHabit> ParseWithdrawHabit(std::string_view text) {
  if (text == "every") return WithdrawHabit::Every;
  if (text == "first") return WithdrawHabit::First;
  if (text == "never") return WithdrawHabit::Never;
  return std::nullopt;
}

SimPlayer::SimPlayer(PlayerModel model, WithdrawHabit withdraw) : _model(model), _withdraw(withdraw) {
  if (_withdraw == WithdrawHabit::Model) _withdraw = Casual() ? WithdrawHabit::Every : WithdrawHabit::Never;
}

const char* PlayerModelName(PlayerModel model) {
  switch (model) {
    case PlayerModel::Idle: return "idle";
    case PlayerModel::Casual: return "casual";
    case PlayerModel::Active: return "active";
  }
  return "idle";
}

void SimPlayer::Frame(float dt) {
  HeadlessBot::Collect();
  _roundWait -= dt;
  _think -= dt;
  if (_think > 0) return;
  _think = kThinkSeconds;

  if (FollowGuide()) return;
  UIManager* ui = UIManager::Instance();
  if (ui == nullptr) return;
  if (ui->ShowingUI() && ui->CurrentUI() != nullptr) {
    HandleView(ui->CurrentUI());
    return;
  }
  _visited = nullptr;
  _taps = 0;
  if (PayableWithdrawal() != 0)
    if (MainPage* page = MainPage::Instance(); page != nullptr && Tap(page->WithDrawBtn)) return;
  if (Casual()) {
    // The cleaning habit opens a dirty table's popup; the popup itself is handled above.
    HeadlessBot::Clean();
    if (ui->ShowingUI()) return;
  }
  NextRound();
}

// The first-play guide covers the page until it is followed; every player follows it, tapping
// the one live button of the step shown.
bool SimPlayer::FollowGuide() {
  GuideManager* guide = GuideManager::Instance();
  if (guide == nullptr || guide->Overlay == nullptr || !guide->Overlay->ActiveInHierarchy()) return false;
  for (engine::Node* step : guide->Steps) {
    if (step == nullptr || !step->ActiveInHierarchy()) continue;
    return TapFirstBelow(step);
  }
  return false;
}

bool SimPlayer::HandleView(UIBase* view) {
  if (view != _visited) {
    _visited = view;
    _shopTabsSeen = 0;
  }
  if (++_taps > kTapsPerVisit) {
    CloseView(view);
    return true;
  }

  if (auto* v = dynamic_cast<CleanTableView*>(view)) {
    if (Casual()) {
      HeadlessBot::Clean();
    } else {
      Tap(v->CloseBtn);
    }
    return true;
  }
  if (auto* v = dynamic_cast<OfflineIncomeView*>(view)) {
    if (!(Active() && Tap(v->DoubleGetBtn))) Tap(v->CloseBtn);
    return true;
  }
  if (auto* v = dynamic_cast<ChargeView*>(view)) {
    if (!(Active() && Tap(v->DoubleGetBtn)) && !Tap(v->GetBtn)) Tap(v->CloseBtn);
    return true;
  }
  if (auto* v = dynamic_cast<GetRewardView*>(view)) {
    if (!(Active() && Tap(v->AdGetBtn)) && !TapFirst({v->GetBtn, v->SmallGetBtn})) Tap(v->CloseBtn);
    return true;
  }
  if (auto* v = dynamic_cast<RewardView*>(view)) {
    if (!Tap(v->SureButton)) Tap(v->CloseBtn);
    return true;
  }
  if (auto* v = dynamic_cast<EventView*>(view)) {
    if (!(Active() && Tap(v->GetBtn))) Tap(v->CloseBtn);
    return true;
  }
  if (auto* v = dynamic_cast<DoubleProfitView*>(view)) {
    if (!(Active() && Tap(v->DoubleBtn))) Tap(v->CloseBtn);
    return true;
  }
  if (auto* v = dynamic_cast<PublicityView*>(view)) {
    if (!(Active() && Tap(v->GetBtn))) Tap(v->CloseBtn);
    return true;
  }
  if (auto* v = dynamic_cast<SignView*>(view)) {
    if (!Tap(v->SignBtn)) Tap(v->CloseBtn);
    return true;
  }
  if (auto* v = dynamic_cast<ClockView*>(view)) {
    for (ClockItem* item : v->Items())
      if (item != nullptr && Tap(item->GetBtn)) return true;
    Tap(v->CloseBtn);
    return true;
  }
  if (auto* v = dynamic_cast<LevelUpRewardView*>(view)) {
    for (LevelUpRewardItem* item : v->Items())
      if (item != nullptr && Tap(item->GetBtn)) return true;
    Tap(v->CloseBtn);
    return true;
  }
  if (auto* v = dynamic_cast<GuideTaskView*>(view)) {
    // A done task is taken; an open one is followed to the item it names.
    if (!TapFirst({v->ReceiveBtn, Casual() ? v->GotoBtn : nullptr})) Tap(v->CloseBtn);
    return true;
  }
  if (auto* v = dynamic_cast<ManageShowView*>(view)) {
    // The item a guide task names: bought once there are coins for it, then put to use.
    const PlayerData* player = Player();
    const bool affordable = player != nullptr && player->Gold >= v->Config().price;
    if (!(affordable && Tap(v->BuyBtn)) && !Tap(v->UseBtn)) Tap(v->CloseBtn);
    return true;
  }
  if (auto* v = dynamic_cast<TaskView*>(view)) {
    for (TaskGridItem* item : v->Items())
      if (item != nullptr && Tap(item->GetBtn)) return true;
    // Every tab once a visit, then out.
    for (TaskTab* tab : v->Tabs) {
      if (tab == nullptr) continue;
      const unsigned bit = 1u << static_cast<unsigned>(tab->TabType);
      if ((_shopTabsSeen & bit) == 0 && tab->TabType != v->Selected()) {
        _shopTabsSeen |= bit;
        if (Tap(tab->Button)) return true;
      }
    }
    Tap(v->CloseBtn);
    return true;
  }
  if (auto* v = dynamic_cast<RouletteView*>(view)) {
    if (v->state() != RouletteView::State::Stop) {
      --_taps;  // watching the wheel is not a tap
      return true;
    }
    if (!Tap(v->GoBtn)) Tap(v->BackBtn);
    return true;
  }
  if (HandleShop(view)) return true;
  if (HandleWithdrawal(view)) return true;
  CloseView(view);
  return true;
}

// What the screen checks before it asks the server, asked silently: the screen's own refusals
// show a toast, which a player who can read the balances does not provoke.
int SimPlayer::PayableWithdrawal() const {
  if (_withdraw == WithdrawHabit::Never) return 0;
  const PlayerData* player = Player();
  const WithDrawTbl* tiers = TableManager::GetTable<WithDrawTbl>();
  if (player == nullptr || tiers == nullptr) return 0;
  const WithDrawData& taken = player->WithDrawData;
  for (const WithDrawConfig& tier : tiers->list) {
    if (tier.maxCount == 0) continue;
    const std::vector<int> offered = taken.OfferedWithdrawals(tier);
    if (!offered.empty()) {
      const int n = offered.front();
      const auto& levels = tier.SongList();
      const int id = WithDrawData::WithDrawId(tier.id, n);
      const bool refused = std::find(_refused.begin(), _refused.end(), id) != _refused.end();
      if (!refused && taken.IsOpenInOrder(tier.id, n) && player->Money >= MoneyUnits::FromYuan(tier.amount) &&
          player->AdCoin >= tier.GetCostAdCoin(taken) && static_cast<size_t>(n) <= levels.size() &&
          player->PlayerLevel >= levels[static_cast<size_t>(n - 1)])
        return id;
    }
    // The first tier is the only one such a player ever takes, whether it is open or taken.
    if (_withdraw == WithdrawHabit::First) return 0;
  }
  return 0;
}

// The withdrawal screen: the payable choice selected, then the payout button, until nothing more
// is payable; the screen's own binding of WeChat (the host's login) comes in between.
bool SimPlayer::HandleWithdrawal(UIBase* view) {
  auto* v = dynamic_cast<WithDrawView*>(view);
  if (v == nullptr) return false;
  if (v->PendingId() != 0) {
    --_taps;  // waiting for the server is not a tap
    return true;
  }
  // A payout that ended with the same withdrawal still to take was refused.
  if (_asked != 0 && PayableWithdrawal() == _asked) _refused.push_back(_asked);
  _asked = 0;
  const int want = PayableWithdrawal();
  if (want == 0) {
    Tap(v->CloseButton);
    return true;
  }
  for (WithDrawToggle* toggle : v->Toggles()) {
    if (toggle == nullptr || toggle->GetId() != want) continue;
    if (!toggle->IsOn()) {
      Tap(toggle->Button);
      return true;
    }
    // Unbound, the button asks for the binding first (the host's WeChat login), and pays nothing.
    const PlayerData* player = Player();
    if (Tap(v->GetMoneyBtn) && player != nullptr && player->BindWeChat) _asked = want;
    return true;
  }
  Tap(v->CloseButton);
  return true;
}

// The shop: the cheapest thing the player can pay for now, across the three pages, bought and put
// to use; pages are looked at once a visit, as a player flicks through the tabs.
bool SimPlayer::HandleShop(UIBase* view) {
  auto* shop = dynamic_cast<ManageView*>(view);
  if (shop == nullptr) return false;
  if (::ManageShowView* panel = shop->ManageShowView; panel != nullptr && panel->node()->ActiveInHierarchy()) {
    const PlayerData* player = Player();
    const bool affordable = player != nullptr && player->Gold >= panel->Config().price;
    if (!(affordable && Tap(panel->BuyBtn)) && !Tap(panel->UseBtn)) Tap(panel->CloseBtn);
    return true;
  }
  const PlayerData* player = Player();
  if (player == nullptr || !Casual()) {
    Tap(shop->CloseBtn);
    return true;
  }
  _shopTabsSeen |= 1u << static_cast<unsigned>(shop->Type());

  struct Pick {
    int64_t price = std::numeric_limits<int64_t>::max();
    engine::Button* button = nullptr;
  } best;
  auto consider = [&](int64_t price, engine::Button* button) {
    if (button != nullptr && price <= player->Gold && price < best.price) best = {price, button};
  };
  for (engine::Node* page : shop->Contents) {
    if (page == nullptr || !page->ActiveInHierarchy()) continue;
    if (auto* d = page->GetComponent<DecorationView>()) {
      for (DecorationScroll* scroll : d->Scrolls())
        for (DecorationItem* item : scroll->Items())
          if (item->GetStatus() == EManageItemStatus::NotBuy) consider(item->GetConfig().price, item->Btn);
    }
    if (auto* m = page->GetComponent<MenusView>()) {
      for (MenusItem* item : m->Items())
        if (item->GetStatus() == EManageItemStatus::NotBuy) consider(item->GetConfig().price, item->Btn);
    }
    if (auto* s = page->GetComponent<StaffView>(); s != nullptr && s->Upgrade != nullptr) {
      const StaffData& staff = player->ManageData.StaffData;
      const StaffTbl* table = TableManager::GetTable<StaffTbl>();
      const int level = staff.GetStaffLevel(staff.NowStaffType);
      if (table != nullptr && level < table->MaxLevel(staff.NowStaffType))
        if (const StaffConfig* row = table->GetConfig(staff.NowStaffType, level)) consider(row->price, s->Upgrade);
    }
  }
  if (Tap(best.button)) return true;
  for (size_t i = 0; i < shop->Tabs.size(); ++i) {
    const unsigned bit = 1u << i;
    if ((_shopTabsSeen & bit) != 0 || shop->Tabs[i] == nullptr) continue;
    _shopTabsSeen |= bit;
    if (Tap(shop->Tabs[i]->Button)) return true;
  }
  Tap(shop->CloseBtn);
  return true;
}

// The player's round of the main page's screens, one screen opened at a time with a pause
// between them; the more engaged the player, the longer the round and the shorter the pause.
void SimPlayer::NextRound() {
  if (!Casual() || _roundWait > 0) return;
  MainPage* page = MainPage::Instance();
  if (page == nullptr) return;
  // While the guide-task chain runs, its banner is the player's shopping list; the cheapest buy
  // in the shop comes after the chain.
  const bool guided = page->GuideTaskBtn != nullptr && page->GuideTaskBtn->IsInteractable();
  const std::array<engine::Button*, 5> casual = {page->SignBtn, page->ClockBtn, page->LevelUpBtn, page->ChargeIncomBtn,
                                                 guided ? page->GuideTaskBtn : page->ManageBtn};
  const std::array<engine::Button*, 4> active = {page->TaskBtn, page->RouletteBtn, page->DoubleProfitBtn,
                                                 page->PublicityBtn};
  const size_t length = casual.size() + (Active() ? active.size() : 0);
  for (size_t tried = 0; tried < length; ++tried) {
    const size_t at = static_cast<size_t>(_round++) % length;
    engine::Button* button = at < casual.size() ? casual[at] : active[at - casual.size()];
    if (Tap(button)) break;
  }
  _roundWait = Active() ? 20.0f : 60.0f;
}
