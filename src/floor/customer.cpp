/*
 * Runs one restaurant visit as a state machine. Update walks the figure in the moving states and
 * starts a coroutine for ordering and another for eating; these routines and ArriveAtEnd choose
 * the states that follow. ChangeWaitIndex and SetSeat redirect the path from outside. SetSeat
 * links customer and seat in both directions, and EndEat or LeaveWithoutMeal clears both links.
 * Init has to run before each visit, since it rebuilds the path and forgets the last seat, queue
 * slot and dish.
 */
#include "floor/customer.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "core/media/spine_play.h"
#include "player/data_manager.h"
#include "core/tables/config.h"
#include "core/tables/table_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "features/sevenday/seven_goal_data.h"
#include "features/tasks/task_data.h"
#include "floor/restaurant_manager.h"
#include "floor/seat.h"
#include "floor/table.h"
#include "player/player_data.h"

namespace {
constexpr float kEatStep = 0.05f;  // seconds between two updates of the eating bar
}

void Customer::Awake() {
  Character::Awake();
  _menuTime = Config::Get<int>("CustomerMenuTime", 3);
  DataManager* data = DataManager::Instance();
  _player = data != nullptr ? data->PlayerData() : nullptr;
}

void Customer::Init(int id) {
  Character::Init(id);
  _waitVertical = false;
  _waitIndex = -1;
  _seat = nullptr;
  _menu = MenuConfig{};
  ShowEatingBar(false);
  RestaurantManager* manager = RestaurantManager::Instance();
  if (manager != nullptr) AppendRoads(manager->EnterRoads);
  if (_roads.size() < 2) {
    engine::Log::Error("a customer needs an entry path of at least two points, found " + std::to_string(_roads.size()));
    // Pads the path with default points so that the reads of _roads[0] and _roads[1] below stay in
    // range.
    _roads.resize(2);
  }
  node()->SetWorldPosition(_roads[0]);
  node()->SetActive(true);
  _target = _roads[1];
  // Kept separately because ChangeWaitIndex overwrites the end of the path with a queue slot,
  // while SetSeat still needs this point to lead the customer out of the queue.
  _waitingEnd = _roads.back();
  ShowBubble(false);
}

void Customer::ShowBubble(bool show) {
  if (MenuIcon == nullptr) return;
  engine::Node* bubble = MenuIcon->node()->Parent();
  if (bubble != nullptr) bubble->SetActive(show);
}

void Customer::ShowEatingBar(bool show) {
  if (EatingProgress != nullptr) EatingProgress->node()->SetActive(show);
}

void Customer::Update(float dt) {
  // In a full queue the column stands closer than a figure is tall, so a status line there would
  // sit on the legs of the customer above: only the head of the queue shows its line. The text
  // itself is kept either way.
  const bool queued = _state == CharacterState::EnterWait || _state == CharacterState::Wait;
  // An index of 0 is the head of the queue and -1 a customer without a slot yet; both show the
  // line.
  if (StateTxt != nullptr) StateTxt->node()->SetActive(!queued || _waitIndex <= 0);
  switch (_state) {
    case CharacterState::Born:
      _state = CharacterState::EnterWait;
      break;
    case CharacterState::EnterWait:
    case CharacterState::EnterTable:
    case CharacterState::Leave:
      UpdateMove(dt);
      break;
    case CharacterState::Wait:
      SetStatus("进入等待");
      break;
    case CharacterState::Menu:
      // HangUp makes Update idle until the routine sets the next state; if Menu stayed, every
      // frame would start another routine. It is set before the start so that it cannot overwrite
      // the Leave that MenuRoutine may set ahead of its first wait.
      _state = CharacterState::HangUp;
      StartRoutine(MenuRoutine());
      break;
    case CharacterState::Eat:
      _state = CharacterState::HangUp;
      StartRoutine(EatRoutine());
      break;
    case CharacterState::Reset:
    case CharacterState::HangUp:
      break;
  }
}

void Customer::ChangeWaitIndex(int index) {
  // Repeating the current slot changes nothing, so a customer already in Wait is not sent back to
  // EnterWait.
  if (index == _waitIndex) return;
  RestaurantManager* manager = RestaurantManager::Instance();
  if (manager == nullptr || index < 0 || index >= static_cast<int>(manager->WaitingRoads().size())) {
    engine::Log::Error("no queue slot " + std::to_string(index));
    return;
  }
  _state = CharacterState::EnterWait;
  _waitIndex = index;
  if (Spine != nullptr) Spine->SetTimeScale(1.0f);
  size_t n = _roads.size();
  // With WaitHorizontalCount 4, slot 5 and an entry path P0, P1, P2, the last point is dropped and
  // P1 is then overwritten, which leaves P0 and slot 5. _waitVertical keeps later moves within the
  // column from dropping further points.
  if (index >= Config::Get<int>("WaitHorizontalCount", 4) && !_waitVertical && n > 1) {
    // A column slot is reached from the column's far end, not through the queue head.
    _roads.pop_back();
    _waitVertical = true;
    n = _roads.size();
  }
  // The end is replaced, not appended, so moving up the queue does not lengthen the path.
  _roads[n - 1] = manager->WaitingRoads()[static_cast<size_t>(index)];
  // Already there, or past the end: walk on to the new end.
  if (_roadIndex >= static_cast<int>(_roads.size())) _roadIndex = static_cast<int>(_roads.size()) - 1;
  UpdateTarget();
}

void Customer::SetSeat(Seat* seat) {
  if (seat == nullptr) return;
  // From a queue slot, through the head of the queue.
  if (_waitIndex != -1) _roads.push_back(_waitingEnd);
  if (Spine != nullptr) Spine->SetTimeScale(1.0f);
  _state = CharacterState::EnterTable;
  _seat = seat;
  AppendRoads(seat->EntryRoads());
  seat->SetCustomer(this);
  // Comes after the appends: a customer standing in its slot has _roadIndex one past the old end,
  // and only the new points make that index valid.
  UpdateTarget();
  SetStatus("选择" + std::to_string(seat->Index() + 1) + "号位置");
}

engine::Routine Customer::MenuRoutine() {
  LoadSpine(_cm);
  if (Spine != nullptr) Spine->Play("diandan", true);
  SetStatus("选菜单");
  // Without a player the id is 0, which leads to the same exit as an id with no table row.
  const int menuId = _player != nullptr ? _player->ManageData.MenuData.RandomMenu() : 0;
  const MenuConfig* menu =
      menuId > 0 ? TableManager::GetConfig<MenuTbl, MenuConfig>(menuId) : nullptr;
  if (menu == nullptr) {
    engine::Log::Error("no unlocked menu to order (menu id " + std::to_string(menuId) + "); the customer leaves");
    LeaveWithoutMeal();
    co_return;
  }
  // Held as a copy because EatRoutine and EndEat still read it after the waits, when a table
  // refresh may have replaced the rows.
  _menu = *menu;
  if (MenuIcon != nullptr) MenuIcon->SetSprite(_menu.icon);
  ShowBubble(true);
  co_await engine::Wait(static_cast<float>(_menuTime));
  _state = CharacterState::Eat;
  ShowBubble(false);
}

engine::Routine Customer::EatRoutine() {
  ShowEatingBar(true);
  if (Spine != nullptr) Spine->Play("chidongxi", true);
  const bool left = _seat != nullptr && _seat->Index() % 2 == 0;
  if (_seat != nullptr && _seat->Table() != nullptr) _seat->Table()->BindDish(left, true, _menu.icon);
  SetStatus("吃" + _menu.name);
  const float staff = _player != nullptr ? _player->ManageData.StaffData.StaffEffectValue() : 0.0f;
  // A staff value of 0.2 turns an eatTime of 10 into 8 seconds. A value above 1 would give a
  // negative time; clamped to 0, it skips the loop and with it the division by maxTime.
  float maxTime = (1.0f - staff) * static_cast<float>(_menu.eatTime);
  if (maxTime < 0.0f) maxTime = 0.0f;
  float nowTime = 0.0f;
  while (nowTime < maxTime) {
    char remaining[48];
    // The cast cuts off the fraction, so 7.9 seconds left reads as 7 and the final second reads as
    // 0.
    const int n = std::snprintf(remaining, sizeof remaining, "还剩%d秒", static_cast<int>(maxTime - nowTime));
    if (n > 0 && static_cast<size_t>(n) < sizeof remaining)
      SetStatus(std::string_view(remaining, static_cast<size_t>(n)));
    // The last step is what is left, so the meal lasts maxTime and not up to a step more.
    const bool last = maxTime - nowTime <= kEatStep;
    co_await engine::Wait(last ? maxTime - nowTime : kEatStep);
    // The last step assigns maxTime itself, so the loop ends and the bar reaches exactly 1
    // whatever rounding the sums have gathered.
    nowTime = last ? maxTime : nowTime + kEatStep;
    if (EatingProgress != nullptr) EatingProgress->SetValue(nowTime / maxTime);
  }
  ShowEatingBar(false);
  EndEat();
}

void Customer::EndEat() {
  Seat* seat = _seat;
  if (seat == nullptr) {
    engine::Log::Error("a customer finished eating without a seat");
    return;
  }
  const bool left = seat->Index() % 2 == 0;
  if (seat->Table() != nullptr) seat->Table()->BindDish(left, false, "");
  LoadSpine(_bm);
  if (Spine != nullptr) Spine->Play();
  AppendRoads(seat->LeaveRoads());
  UpdateTarget();
  SetStatus("吃完回家");
  _state = CharacterState::Leave;

  // Seats are numbered in pairs per table: 4 and 5 both give table 2, and the even one is the left
  // seat.
  const int t = seat->Index() / 2;
  RestaurantManager* manager = RestaurantManager::Instance();
  // Added ahead of RefreshTable, so that the refresh works with the new dirt.
  if (_player != nullptr) _player->RestaurantData.AddDirty(t, 1);
  if (manager != nullptr) {
    manager->AddEatingMoney(t, left, _menu);
    // The seat still counts as taken here, so a table that just became dirty shows its clean
    // button only once both seats are free.
    manager->RefreshTable(t);
  }
  seat->SetCustomer(nullptr);
  _seat = nullptr;

  if (_player != nullptr) {
    _player->AddExp(1);
    _player->SevenGoalDatas.AddTaskProgress(SevenGoalType::Customer, 1);
    _player->TaskData.AddTaskCount(ETaskType::Customer, 1);
  }
  SaveRequest::Request();
}

void Customer::LeaveWithoutMeal() {
  ShowBubble(false);
  LoadSpine(_bm);
  if (Spine != nullptr) Spine->Play();
  if (_seat != nullptr) {
    AppendRoads(_seat->LeaveRoads());
    _seat->SetCustomer(nullptr);
    _seat = nullptr;
  }
  SetStatus("离开");
  _state = CharacterState::Leave;
  UpdateTarget();
}

void Customer::BindScene(engine::SceneBinder& binder) {
  Character::BindScene(binder);
  binder.Ref("EatingProgress", EatingProgress);
  binder.Ref("MenuIcon", MenuIcon);
}

void Customer::RemapReferences(const engine::CloneMap& map) {
  // The base call maps Spine, StateTxt and Icon, leaving only the two pointers declared in
  // Customer. _player is no scene reference; Awake fetches it from the DataManager.
  Character::RemapReferences(map);
  EatingProgress = map.Map(EatingProgress);
  MenuIcon = map.Map(MenuIcon);
}

DH_SCENE_COMPONENT(Customer)
