/*
 * Drives the special visitor through its states: Born, EnterWait, Wait, Leave and Reset. Init puts
 * it at the start of its path, Update walks it, and ArriveAtEnd turns the end of a walk into the
 * next state. Waiting ends through Leave, which the popup runs as its callback. Reset makes the
 * visitor reusable for RestaurantManager, and SetEvent(false) lets the manager's timer count
 * again.
 */
#include "floor/event_man.h"

#include <any>
#include <functional>
#include <string>

#include "core/media/spine_play.h"
#include "core/services.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "floor/restaurant_manager.h"

void EventMan::Awake() {
  Character::Awake();
  if (Btn != nullptr) {
    _clickListener = Btn->AddListener([this] { OnClick(); });
  } else {
    engine::Log::Warn("the visitor \"" + node()->Name() + "\" has no button to tap");
  }
}

void EventMan::OnDestroy() {
  if (Btn != nullptr && _clickListener != 0) Btn->RemoveListener(_clickListener);
  _clickListener = 0;
}

void EventMan::Init(int id) {
  Character::Init(id);
  if (RestaurantManager* manager = RestaurantManager::Instance()) AppendRoads(manager->EventEnterRoads);
  if (_roads.size() < 2) {
    engine::Log::Error("a visitor needs an entry path of at least two points, found " + std::to_string(_roads.size()));
    // Pads the path with default points so that the reads of _roads[0] and _roads[1] below stay in
    // range.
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

void EventMan::OnClick() {
  // The popup outlives nothing of ours: visitors are pooled, never destroyed while the scene runs.
  ViewRequests::Open("ui_event", {std::any(std::function<void()>([this] { Leave(); }))});
}

void EventMan::Leave() {
  // Only a waiting visitor may leave; otherwise a repeated call would append the leaving path
  // twice.
  if (_state != CharacterState::Wait) {
    // A second close of the popup, or a leave for a visitor already on its way: nothing to do.
    engine::Log::Warn("visitor \"" + node()->Name() + "\" told to leave while not waiting");
    return;
  }
  SetWaiting(false);
  if (Spine != nullptr) Spine->SetTimeScale(1.0f);
  _state = CharacterState::Leave;
  SetStatus("离开");
  RestaurantManager* manager = RestaurantManager::Instance();
  if (manager != nullptr) AppendRoads(manager->EventLeaveRoads);
  // The leaving points were appended behind the entry path, so an index still past the end means
  // that there is nothing left to walk.
  if (_roadIndex >= static_cast<int>(_roads.size())) {
    // No way out in the scene: step off the floor at once rather than stand forever.
    engine::Log::Error("the visitor has no leaving path");
    // Needs _state to be Leave already, since ArriveAtEnd chooses its branch by it.
    ArriveAtEnd();
    return;
  }
  UpdateTarget();
}

void EventMan::Update(float dt) {
  switch (_state) {
    case CharacterState::Born:
      // Takes one update of its own; walking begins with the next.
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
      // CheckEventManPool looks for this state, so it is set before the manager is told that the
      // floor is free.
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
