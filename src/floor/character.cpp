/*
 * Walks a figure along a list of world positions, frame by frame, and keeps its view and status
 * line in step with the movement. After Init the path has to be filled with AppendRoads and the
 * first target picked with UpdateTarget. From then on UpdateMove advances the figure, goes on to
 * the next waypoint on arrival and calls ArriveAtEnd after the last one, which may change the
 * state. While walking, the figure is turned through Heading, ChangeDirection and LoadSpine.
 */
#include "floor/character.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/media/spine_play.h"
#include "core/tables/config.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/skeleton.h"
#include "engine/widgets.h"
#include "floor/show_manager.h"

namespace {

// Half the canvas's width: the floor is drawn with the canvas's centre at the window's.
constexpr float kCanvasHalfWidth = 360.0f;

}  // namespace

void Character::Awake() { _speed = static_cast<float>(Config::Get<int>("CustomerMoveSpeed", 70)); }

void Character::Init(int id) {
  _id = id;
  _roads.clear();
  // The first target is the second waypoint, so a path needs at least two points before
  // UpdateTarget accepts it.
  _roadIndex = 1;
  _state = CharacterState::Born;
  _moveDirection = MoveDirection::Down;
  SetStatus("");
  // Loaded directly because ChangeDirection would return at once: the facing has just been set to
  // Down. LoadSpine builds its path from `_id`, which must be set by now.
  LoadSpine(_zm);
  if (Icon != nullptr) Icon->node()->SetActive(false);
}

void Character::SetStatus(std::string_view text) {
  if (StateTxt == nullptr) return;
  StateTxt->SetText(text);
  KeepStatusInside();
}

void Character::KeepStatusInside() {
  if (StateTxt == nullptr) return;
  engine::Node* label = StateTxt->node();
  // Taken at the first call, before any slide: by then the line stands where its scene put it.
  if (!_statusHomeKnown) {
    _statusHome = label->LocalPosition();
    _statusHomeKnown = true;
  }
  // Back to the scene's position before measuring, so earlier slides do not add up and a label
  // that fits again returns home.
  if (label->LocalPosition() != _statusHome) label->SetLocalPosition(_statusHome);
  if (StateTxt->text().empty()) return;
  const float scale = std::fabs(label->WorldScale().x);
  const float half = 0.5f * scale * std::min(engine::LineWidthBound(StateTxt->text(), StateTxt->fontSize), label->Size().x);
  engine::Vec3 at = label->WorldPosition();
  // With a half width of 100 the label's centre may lie from -260 to 260; at x = 300 it is slid to
  // 260, which puts its right end at 360.
  const float lowest = -kCanvasHalfWidth + half;
  const float highest = kCanvasHalfWidth - half;
  if (at.x >= lowest && at.x <= highest) return;
  at.x = at.x < lowest ? lowest : highest;
  label->SetWorldPosition(at);
}

void Character::AppendRoads(const std::vector<engine::Node*>& waypoints) {
  // Positions are copied, so a waypoint moved later does not change the path. A null waypoint is
  // skipped and the later ones move up one index.
  for (engine::Node* waypoint : waypoints)
    if (waypoint != nullptr) _roads.push_back(waypoint->WorldPosition());
}

void Character::UpdateTarget() {
  if (_roadIndex < 0 || _roadIndex >= static_cast<int>(_roads.size())) {
    engine::Log::Error("\"" + node()->Name() + "\" has no waypoint " + std::to_string(_roadIndex) +
                       " on a path of " + std::to_string(_roads.size()));
    return;
  }
  _target = _roads[static_cast<size_t>(_roadIndex)];
}

void Character::UpdateMove(float dt) {
  const float step = dt * _speed;
  const engine::Vec3 position = node()->WorldPosition();
  // The way to the target and its length, once: the length is the distance to the target too.
  const engine::Vec3 toTarget = _target - position;
  const float distance = toTarget.Length();
  // Snapping avoids overshooting the waypoint: at speed 70 and dt 0.1 the step is 7, so a target 5
  // away is reached exactly and the remaining 2 are dropped.
  if (distance < step) {
    node()->SetWorldPosition(_target);
    KeepStatusInside();
    _roadIndex += 1;
    if (_roadIndex < static_cast<int>(_roads.size())) {
      UpdateTarget();
      return;
    }
    ArriveAtEnd();
    return;
  }
  const engine::Vec3 d = Heading(toTarget, distance);
  const engine::Vec3 moved = position + d * step;
  node()->SetWorldPosition(moved);
  KeepStatusInside();
  // Only a change of y asks for a sort, so purely sideways walking costs none.
  if (moved.y != Zorder) {
    Zorder = moved.y;
    if (ShowManager* show = ShowManager::Instance()) show->NeedSort = true;
  }
}

void Character::ArriveAtEnd() {
  switch (_state) {
    case CharacterState::Leave:
      _state = CharacterState::Reset;
      node()->SetActive(false);
      break;
    case CharacterState::EnterTable:
      _state = CharacterState::Menu;
      break;
    case CharacterState::EnterWait:
      _state = CharacterState::Wait;
      break;
    // Arriving again in the state just entered, such as Menu or Wait, changes nothing.
    default:
      break;
  }
}

engine::Vec3 Character::Direction() {
  const engine::Vec3 toTarget = _target - node()->WorldPosition();
  return Heading(toTarget, toTarget.Length());
}

engine::Vec3 Character::Heading(engine::Vec3 toTarget, float length) {
  // Standing on the target: no way to face, keep the old facing.
  if (length == 0.0f) return {};
  const engine::Vec3 d = toTarget * (1.0f / length);
  MoveDirection now = _moveDirection;
  // The longer axis decides, and a tie counts as sideways: a way of (3, 4) faces up, (3, 3) faces
  // right.
  if (std::fabs(d.y) > std::fabs(d.x)) {
    if (d.y > 0) now = MoveDirection::Up;
    if (d.y < 0) now = MoveDirection::Down;
  } else {
    if (d.x > 0) now = MoveDirection::Right;
    if (d.x < 0) now = MoveDirection::Left;
  }
  ChangeDirection(now);
  return d;
}

void Character::ChangeDirection(MoveDirection now) {
  if (now == _moveDirection) return;
  switch (now) {
    case MoveDirection::Up:
      LoadSpine(_bm);
      break;
    case MoveDirection::Down:
      LoadSpine(_zm);
      break;
    case MoveDirection::Left:
    case MoveDirection::Right:
      LoadSpine(_cm);
      // The side view looks left; turned about the vertical axis it looks right.
      if (Spine != nullptr) Spine->node()->SetLocalEulerY(now == MoveDirection::Right ? 180.0f : 0.0f);
      break;
  }
  _moveDirection = now;
}

void Character::LoadSpine(std::string_view suffix) {
  engine::SkeletonAnimation* animation = Spine != nullptr ? Spine->Spine() : nullptr;
  if (animation == nullptr) return;
  // "Spine/guke/guke01_cemian/guke01_cemian_SkeletonData", made on the stack: a figure turning to a
  // view it already shows (left and right share one) then costs a comparison, not a string.
  char path[160];
  const int n = std::snprintf(path, sizeof path, "Spine/guke/guke%02d%.*s/guke%02d%.*s%s", _id,
                              static_cast<int>(suffix.size()), suffix.data(), _id,
                              static_cast<int>(suffix.size()), suffix.data(), skeleName);
  // snprintf returns the length the whole text needs, so 160 or more means the path was cut off
  // and must not be used for loading.
  if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
    engine::Log::Error("no figure data path for figure " + std::to_string(_id));
    return;
  }
  const std::string_view full(path, static_cast<size_t>(n));
  const std::string_view stem = full.substr(full.rfind('/') + 1);
  if (animation->skeletonData != nullptr && animation->skeletonData->Name() == stem) return;
  engine::Node* figure = Spine->node();
  figure->SetActive(false);
  animation->SetSkeletonData(full);
  animation->Initialize(true);
  figure->SetActive(true);
  Spine->Play();
}

void Character::BindScene(engine::SceneBinder& binder) {
  binder.Ref("Spine", Spine);
  binder.Ref("StateTxt", StateTxt);
  binder.Ref("Icon", Icon);
}

void Character::RemapReferences(const engine::CloneMap& map) {
  // The copy constructor copies the pointers as they are, so until they are mapped a clone still
  // refers to the original's parts.
  Spine = map.Map(Spine);
  StateTxt = map.Map(StateTxt);
  Icon = map.Map(Icon);
}
