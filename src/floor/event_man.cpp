#include "floor/event_man.h"

#include <string>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "floor/restaurant_manager.h"

void EventMan::Init(int id) {
  Character::Init(id);
  if (RestaurantManager* manager = RestaurantManager::Instance()) AppendRoads(manager->EventEnterRoads);
  if (_roads.size() < 2) {
    engine::Log::Error("a visitor needs an entry path of at least two points, found " + std::to_string(_roads.size()));
    _roads.resize(2);
  }
  _target = _roads[1];
  node()->SetWorldPosition(_roads[0]);
  SetWaiting(false);
  node()->SetActive(true);
}

void EventMan::SetWaiting(bool waiting) {
  if (Btn != nullptr) Btn->interactable = waiting;
  if (Mark != nullptr) Mark->SetActive(waiting);
}

void EventMan::Update(float dt) {
  switch (_state) {
    case CharacterState::Born:
      _state = CharacterState::EnterWait;
      break;
    case CharacterState::EnterWait:
    case CharacterState::Leave:
      UpdateMove(dt);
      break;
    case CharacterState::Wait:
      SetStatus("进入等待");
      break;
    default:
      break;
  }
}

void EventMan::ArriveAtEnd() {
  switch (_state) {
    case CharacterState::EnterWait:
      _state = CharacterState::Wait;
      SetWaiting(true);
      break;
    case CharacterState::Leave:
      _state = CharacterState::Reset;
      node()->SetActive(false);
      if (RestaurantManager* manager = RestaurantManager::Instance()) manager->SetEvent(false);
      break;
    default:
      break;
  }
}

void EventMan::BindScene(engine::SceneBinder& binder) {
  Character::BindScene(binder);
  binder.Ref("Btn", Btn);
  binder.Node("Mark", Mark);
}

void EventMan::RemapReferences(const engine::CloneMap& map) {
  Character::RemapReferences(map);
  Btn = map.Map(Btn);
  Mark = map.Map(Mark);
}

DH_SCENE_COMPONENT(EventMan)
