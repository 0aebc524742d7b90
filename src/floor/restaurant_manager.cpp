/*
 * Keeps the restaurant floor running from a few timers that Update advances each frame. Generation
 * only raises the counter _needAdd, which AddCustomer raises too; a second timer turns that
 * counter into customers at the tail of _waitings, and a third takes them from its head to a seat.
 * Visitors have their own timer, held while one is on the floor. Characters and pickups are kept
 * in lists and reused: characters once their state is Reset, pickups once their node is inactive.
 * Awake must find the player record, or Update does nothing.
 */
#include "floor/restaurant_manager.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "player/data_manager.h"
#include "core/tables/config.h"
#include "core/util/utils.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/saturating.h"
#include "engine/scene.h"
#include "floor/customer.h"
#include "floor/eating_money.h"
#include "floor/event_man.h"
#include "floor/restaurant_road.h"
#include "floor/seat.h"
#include "floor/show_manager.h"
#include "floor/table.h"
#include "online/bridge/sdk_manager.h"
#include "player/player_data.h"

namespace {

// Reads a comma-separated list, dropping and logging each piece that is not a whole number: "1,
// 2,x" gives 1 and 2. Order and duplicates are kept, so an id listed twice is drawn twice as
// often.
std::vector<int> ParseIdList(const std::string& text) {
  std::vector<int> ids;
  size_t begin = 0;
  // With <= an empty text, or one ending in a comma, still yields a last empty piece, which is
  // logged. After the final piece begin is size + 1, which ends the loop.
  while (begin <= text.size()) {
    size_t end = text.find(',', begin);
    if (end == std::string::npos) end = text.size();
    std::string_view piece(text.data() + begin, end - begin);
    while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
    int id = 0;
    const auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), id);
    // The ptr test demands that the whole piece was used; without it "12a" would pass as 12.
    if (ec == std::errc() && ptr == piece.data() + piece.size() && !piece.empty()) {
      ids.push_back(id);
    } else {
      engine::Log::Error("SpineList: \"" + std::string(piece) + "\" is not an appearance id");
    }
    begin = end + 1;
  }
  return ids;
}

}  // namespace

RestaurantManager::RestaurantManager() {
  // Only the object that Instance() returns takes the port, so a second manager cannot draw
  // granted customers to itself.
  if (Instance() == this) CustomerPort::Install(this);
}

RestaurantManager::~RestaurantManager() {
  // Clears the port only if it is still ours; another manager's installation is left alone.
  if (CustomerPort::Current() == this) CustomerPort::Install(nullptr);
}

void RestaurantManager::Awake() {
  _instantiateInterval = Config::Get<float>("CustomerInstantiateInterval", 1.0f);
  // Each count is clamped before adding, so -2 and 6 give 6, not 4. InitWaitingRoads clamps the
  // same way, which keeps this limit equal to the number of queue slots: 10 with the defaults.
  _maxWaitNum = std::max(0, Config::Get<int>("WaitHorizontalCount", 4)) +
                std::max(0, Config::Get<int>("WaitVerticalCount", 6));
  _minGenerateTime = Config::Get<int>("CustomerMinGenerateTime", 5);
  _maxGenerateTime = Config::Get<int>("CustomerMaxGenerateTime", 10);
  _nextGenerateTime = DrawGenerateTime();
  _eventGenerateTime = Config::Get<int>("EventGenerateTime", 10);
  _spineList = ParseIdList(Config::Get<std::string>("SpineList", std::string("1,2,3")));
  if (_spineList.empty()) {
    engine::Log::Error("SpineList names no appearance; every figure uses appearance 1");
    _spineList.push_back(1);
  }

  DataManager* data = DataManager::Instance();
  // Kept for the whole life of the manager; null here makes Update and BindTable return at once.
  _player = data != nullptr ? data->PlayerData() : nullptr;
  if (_player == nullptr) {
    engine::Log::Error("the restaurant floor started before the player record was loaded");
    return;
  }
  if (CustomerObj == nullptr || CharacterContent == nullptr)
    engine::Log::Warn("the restaurant floor has no customer template or character container");
  InitTable();
  InitWaitingRoads();
}

int RestaurantManager::DrawGenerateTime() {
  const int drawn = Utils::RandomRange(_minGenerateTime, _maxGenerateTime);
  // With limits 5 and 10 a draw passes unchanged; with 0 and 0 each draw becomes 1, and the error
  // is logged only the first time.
  if (drawn >= 1) return drawn;
  // An interval of 0 or less would make the generation loop spin for ever.
  if (!_reportedInterval) {
    _reportedInterval = true;
    engine::Log::Error("customer generation interval " + std::to_string(drawn) +
                       " is not positive (CustomerMinGenerateTime " + std::to_string(_minGenerateTime) +
                       ", CustomerMaxGenerateTime " + std::to_string(_maxGenerateTime) + "); using 1 second");
  }
  return 1;
}

void RestaurantManager::InitTable() {
  // A record made before the design had this many tables is grown to fit the floor.
  auto& list = _player->RestaurantData.TableList;
  const size_t before = list.size();
  // Must precede the loop: BindTable refuses an index that the record does not have yet.
  _player->RestaurantData.EnsureTableCount(static_cast<int>(Tables.size()));
  // Asks for a save only if the record really grew, not on every start.
  if (list.size() != before) {
    SaveRequest::Request();
  }
  for (size_t i = 0; i < Tables.size(); ++i) {
    Table* table = Tables[i];
    const int index = static_cast<int>(i);
    if (table == nullptr) continue;
    if (table->Index != index)
      engine::Log::Error("table at position " + std::to_string(index) + " has Index " + std::to_string(table->Index));
    // Seat numbers follow from the position in Tables, not from table->Index: position 3 gets
    // seats 6 and 7.
    if (table->Left != nullptr) table->Left->Init(2 * index, table);
    if (table->Right != nullptr) table->Right->Init(2 * index + 1, table);
    BindTable(index);
  }
}

// Lays the queue slots along an L: h slots from the last entry point towards the one before it,
// then v slots from that corner towards the third from last. The head is at the last entry point,
// where customers come closest to the seats.
void RestaurantManager::InitWaitingRoads() {
  _waitingRoads.clear();
  const int h = std::max(0, Config::Get<int>("WaitHorizontalCount", 4));
  const int v = std::max(0, Config::Get<int>("WaitVerticalCount", 6));
  // The binder leaves out entry points that named nothing; a hole set by code is skipped as well.
  std::vector<engine::Vec3> points;
  for (const engine::Node* road : EnterRoads)
    if (road != nullptr) points.push_back(road->WorldPosition());
  const size_t n = points.size();
  if (n < 3) {
    // Without a corner the queue collapses onto the last entry point.
    engine::Log::Error("the entry path needs at least three points for the queue, found " + std::to_string(n));
    const engine::Vec3 at = n > 0 ? points[n - 1] : engine::Vec3{};
    // Still makes h + v slots, so each index below _maxWaitNum stays valid.
    _waitingRoads.assign(static_cast<size_t>(h + v), engine::Vec3{at.x, at.y, 0.0f});
    return;
  }
  const engine::Vec3 p1 = points[n - 1];
  const engine::Vec3 p2 = points[n - 2];
  const engine::Vec3 p3 = points[n - 3];
  float lift = 0.0f;
  for (int i = 0; i < h; ++i) {
    const float fi = static_cast<float>(i);
    // Dividing by h leaves the corner itself to the second leg. With p1.x = 0, p2.x = 80 and h = 4
    // the slots stand at x = 0, 20, 40 and 60, raised by 0, 0.5, 1 and 1.5. With h = 0 the loop
    // does not run, so nothing is divided by zero.
    _waitingRoads.push_back({p1.x + ((p2.x - p1.x) / static_cast<float>(h)) * fi, p1.y + 0.5f * fi, 0.0f});
    lift += 0.5f * fi;
  }
  for (int j = 0; j < v; ++j) {
    const float fj = static_cast<float>(j);
    // Every slot of this leg is raised by the sum of the first leg's offsets, 3 for h = 4. With
    // p2.y = 0, p3.y = 60 and v = 6 the first two slots are at y = 3 and 13.
    _waitingRoads.push_back({p2.x, p2.y + ((p3.y - p2.y) / static_cast<float>(v)) * fj + lift, 0.0f});
  }
}

void RestaurantManager::Update(float dt) {
  if (_player == nullptr) return;
  // Seating runs before UpdateInstantiateCustomer, so a place freed at the head can be filled in
  // the same frame; likewise a customer generated now may appear now.
  UpdateCheckWaiting(dt);
  UpdateGenerate(dt);
  UpdateEvent(dt);
  UpdateInstantiateCustomer(dt);
}

void RestaurantManager::UpdateCheckWaiting(float dt) {
  _checkTime += dt;
  if (_checkTime < 1.0f) return;
  // At most one customer a second, however long the frame was.
  _checkTime = 0.0f;
  if (_waitings.empty()) return;
  const std::vector<Seat*> seats = FindEmptySeat();
  int k = 0;
  if (!seats.empty()) {
    const int count = static_cast<int>(seats.size());
    Seat* seat = seats[static_cast<size_t>(Utils::RandomRange(0, count - 1))];
    Customer* first = _waitings.front();
    _waitings.erase(_waitings.begin());
    first->SetSeat(seat);
    // The seat just given away is no longer free. With 3 free seats and 5 waiting, k is 2: of the
    // 4 left, the first two keep their places and the others move to slots 0 and 1. With no free
    // seat k stays 0 and each customer is given its own index.
    k = count - 1;
  }
  ChangeWaitIndex(k);
}

void RestaurantManager::ChangeWaitIndex(int k) {
  // The first k keep their places: they take the remaining free seats on the next checks.
  for (size_t p = static_cast<size_t>(std::max(0, k)); p < _waitings.size(); ++p)
    _waitings[p]->ChangeWaitIndex(static_cast<int>(p) - k);
}

std::vector<Seat*> RestaurantManager::FindEmptySeat() const {
  std::vector<Seat*> seats;
  seats.reserve(2 * Tables.size());  // one allocation, not one per doubling
  for (Table* table : Tables) {
    // A locked or dirty table is passed over as a whole, even if both its seats are empty.
    if (table == nullptr || !table->Unlock || table->Dirty) continue;
    if (table->Left != nullptr && table->Left->Empty()) seats.push_back(table->Left);
    if (table->Right != nullptr && table->Right->Empty()) seats.push_back(table->Right);
  }
  return seats;
}

void RestaurantManager::UpdateGenerate(float dt) {
  _generateTime += dt;
  // Generation goes on whether or not the queue has room; a long frame generates several.
  while (_generateTime >= static_cast<float>(_nextGenerateTime)) {
    // The backlog has no upper bound of its own, so the addition saturates instead of overflowing.
    _needAdd = engine::sat::Add(_needAdd, 1);
    _generateTime -= static_cast<float>(_nextGenerateTime);
    _nextGenerateTime = DrawGenerateTime();
  }
}

void RestaurantManager::UpdateEvent(float dt) {
  const int allowed = _eventCount.Get();
  const int done = _player->EventCount;
  // Returning before the timer is advanced freezes it: time spent with a visitor on the floor, or
  // with the allowance used up, does not count towards the next one.
  if (SDKManager::InAudit() || engine::sat::Sub(allowed, done) < 1 || _event) return;
  _eventTime += dt;
  if (_eventTime < static_cast<float>(_eventGenerateTime)) return;
  if (EventManObj == nullptr || CharacterContent == nullptr) return;
  // Set before the visitor exists, and cleared by EventMan::ArriveAtEnd once it has walked out;
  // this keeps visitors to one at a time.
  _event = true;
  _eventTime = 0.0f;
  const int id = RandomCustomerId();
  if (EventMan* visitor = CheckEventManPool()) {
    visitor->ResetState(id);
    return;
  }
  engine::Node* copy = engine::Instantiate(*EventManObj->node(), CharacterContent);
  // Hidden until EventMan::Init has put it at the start of its path and switches it on.
  copy->SetActive(false);
  copy->SetAsFirstSibling();
  auto* visitor = copy->GetComponent<EventMan>();
  if (visitor == nullptr) {
    engine::Log::Error("the visitor template lost its EventMan when copied");
    // Without this no visitor could come again. The timer is already at zero, so the next attempt
    // waits a full interval.
    _event = false;
    return;
  }
  visitor->Init(id);
  _characters.push_back(visitor);
}

void RestaurantManager::UpdateInstantiateCustomer(float dt) {
  _instantiateCustomerTime += dt;
  while (_instantiateCustomerTime >= _instantiateInterval) {
    // Spent even if the checks below then return, so a full queue does not save up time and
    // release a burst later. The customers themselves are not lost, as they stay counted in
    // _needAdd.
    _instantiateCustomerTime -= _instantiateInterval;
    if (_needAdd <= 0 || static_cast<int>(_waitings.size()) >= _maxWaitNum) return;
    if (CustomerObj == nullptr || CharacterContent == nullptr) return;
    _needAdd -= 1;
    Customer* customer = CheckCustomerPool();
    const int id = RandomCustomerId();
    if (customer != nullptr) {
      customer->ResetState(id);
    } else {
      engine::Node* copy = engine::Instantiate(*CustomerObj->node(), CharacterContent);
      copy->SetActive(false);
      copy->SetAsFirstSibling();
      customer = copy->GetComponent<Customer>();
      if (customer == nullptr) {
        engine::Log::Error("the customer template lost its Customer when copied");
        return;
      }
      customer->Init(id);
      // Only new copies are added; a reused customer is already in the list, and a second entry
      // would outlast its reuse.
      _characters.push_back(customer);
    }
    // New and reused customers alike join at the tail, keeping first come, first seated.
    _waitings.push_back(customer);
  }
}

int RestaurantManager::RandomCustomerId() const {
  if (_spineList.empty()) return 1;
  return _spineList[static_cast<size_t>(Utils::RandomRange(0, static_cast<int>(_spineList.size()) - 1))];
}

Customer* RestaurantManager::CheckCustomerPool() const {
  for (Character* c : _characters) {
    // _characters holds customers and visitors together, so the cast picks out the right kind
    // before the state is tested.
    auto* customer = dynamic_cast<Customer*>(c);
    if (customer != nullptr && customer->State() == CharacterState::Reset) return customer;
  }
  return nullptr;
}

EventMan* RestaurantManager::CheckEventManPool() const {
  for (Character* c : _characters) {
    auto* visitor = dynamic_cast<EventMan*>(c);
    if (visitor != nullptr && visitor->State() == CharacterState::Reset) return visitor;
  }
  return nullptr;
}

EatingMoney* RestaurantManager::CheckEatingMoneyPool() const {
  for (EatingMoney* m : _eatingMoneys)
    if (!m->node()->ActiveSelf()) return m;
  return nullptr;
}

// Takes a free pickup or copies the template, drops it near the table's anchor, then moves it to
// the shared money container. A bad table index is logged and leaves no money.
void RestaurantManager::AddEatingMoney(int tableIndex, bool left, const MenuConfig& menu) {
  if (tableIndex < 0 || tableIndex >= static_cast<int>(Tables.size()) || Tables[static_cast<size_t>(tableIndex)] == nullptr) {
    engine::Log::Error("no table " + std::to_string(tableIndex) + " for a money pickup");
    return;
  }
  Table* table = Tables[static_cast<size_t>(tableIndex)];
  EatingMoney* money = CheckEatingMoneyPool();
  engine::Node* anchor = table->MoneyContent(left);
  if (money == nullptr) {
    if (EatingMoneyObj == nullptr) {
      // Once: every meal would say it again.
      if (!_reportedNoPickup) engine::Log::Warn("the restaurant floor has no money pickup template; meals leave no money");
      _reportedNoPickup = true;
      return;
    }
    engine::Node* copy = engine::Instantiate(*EatingMoneyObj->node(), anchor);
    copy->SetActive(true);
    money = copy->GetComponent<EatingMoney>();
    if (money == nullptr) {
      engine::Log::Error("the money pickup template lost its EatingMoney when copied");
      return;
    }
    _eatingMoneys.push_back(money);
  } else {
    // Switched on at once, since an inactive node counts as free and the next call would hand out
    // the same pickup.
    money->node()->SetActive(true);
    money->node()->SetParent(anchor, false);
  }
  const float x = Utils::RandomRange(-3.0f, 3.0f);
  const float y = Utils::RandomRange(-10.0f, 10.0f);
  // Must come before the move to MoneyContent: the offset, up to 3 across and 10 along, is
  // measured from the table's anchor.
  money->node()->SetLocalPosition({x, y, 0.0f});
  // Replaces the dish of the last use. A payment still waiting for its advert keeps the old one,
  // because OnClick took a copy.
  money->SetMenu(menu);
  // Money lies above the floor and is never re-sorted.
  ShowManager* show = ShowManager::Instance();
  if (show != nullptr && show->MoneyContent != nullptr) {
    money->node()->SetParent(show->MoneyContent, true);
  } else if (!_reportedNoMoneyContent) {
    _reportedNoMoneyContent = true;
    engine::Log::Warn("no money container on the floor; pickups stay at their tables");
  }
}

void RestaurantManager::RefreshTable(int index) {
  if (index >= 0) {
    BindTable(index);
    return;
  }
  for (size_t i = 0; i < Tables.size(); ++i) BindTable(static_cast<int>(i));
}

// Expects index >= 0, as only the upper bounds are tested; RefreshTable turns negative values into
// a pass over all tables.
void RestaurantManager::BindTable(int index) {
  if (_player == nullptr) return;
  const auto& list = _player->RestaurantData.TableList;
  // Both lengths are tested because the scene's tables and the player's records are separate
  // lists.
  if (index >= static_cast<int>(Tables.size()) || index >= static_cast<int>(list.size())) {
    engine::Log::Error("no table " + std::to_string(index) + " to refresh");
    return;
  }
  Table* table = Tables[static_cast<size_t>(index)];
  const TableData& record = list[static_cast<size_t>(index)];
  if (table != nullptr) table->BindValue(record.Unlock, record.Dirty());
}

void RestaurantManager::BindScene(engine::SceneBinder& binder) {
  binder.Nodes("EnterRoads", EnterRoads);
  binder.Nodes("LeaveRoads", LeaveRoads);
  binder.Nodes("StartRoads", StartRoads, engine::SceneBinder::ListKind::Numbered);
  binder.Nodes("EventEnterRoads", EventEnterRoads);
  binder.Nodes("EventLeaveRoads", EventLeaveRoads);
  // The order matters: a table's position here is also its index in the player's TableList and the
  // source of its seat numbers.
  binder.Refs("Tables", Tables, engine::SceneBinder::ListKind::Numbered);
  binder.Ref("CustomerObj", CustomerObj);
  binder.Ref("EventManObj", EventManObj);
  binder.Ref("EatingMoneyObj", EatingMoneyObj);
  binder.Node("CharacterContent", CharacterContent);
}

DH_SCENE_COMPONENT(RestaurantManager)
DH_SCENE_COMPONENT(RestaurantRoad)
