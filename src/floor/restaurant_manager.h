#pragma once
// Runs the restaurant floor: generates customers on a random timer, creates them (or reuses
// finished ones) into the waiting queue, seats the head of the queue on a random free seat once a
// second, now and then sends in a special visitor, and binds every table to the player's record.
// It serves the economy's customer port, so customers granted as a reward walk in here.
#include <vector>

#include "core/tables/config.h"
#include "economy/customer_port.h"
#include "engine/math.h"
#include "engine/saturating.h"
#include "engine/singleton.h"

class Character;
class Customer;
class EatingMoney;
class EventMan;
class PlayerData;
class Seat;
class Table;
struct MenuConfig;
namespace engine {
class Node;
class SceneBinder;
}

class RestaurantManager : public engine::SingletonBehaviour<RestaurantManager>, public CustomerPort {
 public:
  RestaurantManager();
  ~RestaurantManager() override;

  // Scene references, never assigned by code.
  std::vector<engine::Node*> EnterRoads;       // door to queue head; the last three shape the queue
  std::vector<engine::Node*> LeaveRoads;       // common tail of every leaving path
  std::vector<engine::Node*> StartRoads;       // the three points at the mouth of the seating area (numbered)
  std::vector<engine::Node*> EventEnterRoads;
  std::vector<engine::Node*> EventLeaveRoads;
  std::vector<Table*> Tables;                  // table i owns seats 2i and 2i+1; may hold null
  Customer* CustomerObj = nullptr;
  EventMan* EventManObj = nullptr;
  EatingMoney* EatingMoneyObj = nullptr;
  engine::Node* CharacterContent = nullptr;

  bool Event() const { return _event; }
  void SetEvent(bool value) { _event = value; }
  // The queue slots; index 0 is the head.
  const std::vector<engine::Vec3>& WaitingRoads() const { return _waitingRoads; }

  // Re-binds table `index`, or every table when index < 0, to the restaurant record.
  void RefreshTable(int index);
  void AddCustomer(int num) override { _needAdd = engine::sat::Add(_needAdd, num); }
  // Places a money pickup carrying `menu` on that side of the table.
  void AddEatingMoney(int tableIndex, bool left, const MenuConfig& menu);
  // Free seats on unlocked, clean tables, in table order, left before right.
  std::vector<Seat*> FindEmptySeat() const;
  Customer* CheckCustomerPool() const;
  EventMan* CheckEventManPool() const;
  EatingMoney* CheckEatingMoneyPool() const;
  int RandomCustomerId() const;

  // Read access for tools and tests.
  const std::vector<Character*>& Characters() const { return _characters; }
  const std::vector<Customer*>& Waitings() const { return _waitings; }
  const std::vector<EatingMoney*>& EatingMoneys() const { return _eatingMoneys; }
  int MaxWaitNum() const { return _maxWaitNum; }
  int NeedAdd() const { return _needAdd; }
  int NextGenerateTime() const { return _nextGenerateTime; }
  const std::vector<int>& SpineList() const { return _spineList; }

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;
  void Update(float dt) override;

 private:
  void InitTable();
  void InitWaitingRoads();
  void UpdateCheckWaiting(float dt);
  void ChangeWaitIndex(int k);
  void UpdateGenerate(float dt);
  void UpdateEvent(float dt);
  void UpdateInstantiateCustomer(float dt);
  // A generation interval in [_minGenerateTime, _maxGenerateTime], never below one second.
  int DrawGenerateTime();
  void BindTable(int index);

  std::vector<engine::Vec3> _waitingRoads;
  std::vector<Character*> _characters;
  std::vector<Customer*> _waitings;
  std::vector<EatingMoney*> _eatingMoneys;
  int _maxWaitNum = 0;
  int _needAdd = 0;
  float _instantiateInterval = 1.0f;
  int _minGenerateTime = 5;
  int _maxGenerateTime = 10;
  int _nextGenerateTime = 5;
  int _eventGenerateTime = 10;
  ConfigValue<int> _eventCount{"EventCount", 10};  // read every frame
  float _checkTime = 0.0f;
  float _instantiateCustomerTime = 0.0f;
  float _generateTime = 0.0f;
  float _eventTime = 0.0f;
  bool _event = false;
  std::vector<int> _spineList;
  PlayerData* _player = nullptr;
  bool _reportedInterval = false;
  bool _reportedNoPickup = false;
  bool _reportedNoMoneyContent = false;
};
