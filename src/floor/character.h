#pragma once
// Every figure that walks on the floor: it follows a path of waypoints at a fixed speed, turns its
// skeletal animation toward the way it walks, and asks the depth sorter for a re-sort whenever its
// height on screen changes. Customers and special visitors derive from it.
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

class SpinePlay;
namespace engine {
class Image;
class Label;
class Node;
class SceneBinder;
}  // namespace engine

enum class CharacterState {
  Born = 0,
  EnterWait = 1,
  Wait = 2,
  EnterTable = 3,
  Menu = 4,
  Eat = 5,
  Leave = 6,
  Reset = 7,
  HangUp = 8,
};

enum class MoveDirection { Up = 0, Down = 1, Left = 2, Right = 3 };

class Character : public engine::Component {
 public:
  // Scene references.
  SpinePlay* Spine = nullptr;
  engine::Label* StateTxt = nullptr;
  // The y at which the last re-sort was asked for.
  float Zorder = 0.0f;
  engine::Image* Icon = nullptr;

  // Front, back and side views; the figure data is named guke<id><view>_SkeletonData.
  static constexpr const char* _zm = "_zhengmian";
  static constexpr const char* _bm = "_beimian";
  static constexpr const char* _cm = "_cemian";
  static constexpr const char* skeleName = "_SkeletonData";

  CharacterState State() const { return _state; }
  // Reuses a finished figure: starts it over with a new appearance.
  void ResetState(int id) { Init(id); }
  // Starts the figure at the beginning of its entry path (state Born, facing down, front view).
  virtual void Init(int id);

  void UpdateTarget();
  // The unit vector toward the target; turns the figure that way.
  engine::Vec3 Direction();
  void ChangeDirection(MoveDirection now);
  void LoadSpine(std::string_view suffix);

  // Read access for tools and tests.
  int Id() const { return _id; }
  MoveDirection Facing() const { return _moveDirection; }
  engine::Vec3 Target() const { return _target; }
  const std::vector<engine::Vec3>& Roads() const { return _roads; }
  int RoadIndex() const { return _roadIndex; }
  float Speed() const { return _speed; }

  void BindScene(engine::SceneBinder& binder) override;
  void RemapReferences(const engine::CloneMap& map) override;

 protected:
  Character() = default;
  Character(const Character&) = default;

  // Creation hook: the walking speed.
  void Awake() override;

  // One frame of walking toward the target; at the end of the path ArriveAtEnd decides.
  void UpdateMove(float dt);
  // The path is finished. Customers: Leave -> Reset (inactive, back in the pool),
  // EnterTable -> Menu, EnterWait -> Wait.
  virtual void ArriveAtEnd();
  // Most calls repeat what the label shows already (a queueing figure's status every frame): those
  // cost a comparison with the label's own text, so a text set elsewhere is still put right.
  void SetStatus(std::string_view text);
  // The status line stays where the scene put it above the figure, except that it is slid
  // sideways as far as needed to keep its text inside the canvas (a figure at the floor's edge).
  void KeepStatusInside();
  // Current world positions of scene waypoints, appended to the path.
  void AppendRoads(const std::vector<engine::Node*>& waypoints);

  CharacterState _state = CharacterState::Reset;
  engine::Vec3 _target;
  std::vector<engine::Vec3> _roads;
  int _roadIndex = 1;
  float _speed = 0.0f;
  MoveDirection _moveDirection = MoveDirection::Down;
  int _id = 0;

 private:
  // Where the scene put the status line, in the figure's own units.
  engine::Vec3 _statusHome;
  bool _statusHomeKnown = false;
  // Direction() for a figure `toTarget` away from its target, `length` being that distance.
  engine::Vec3 Heading(engine::Vec3 toTarget, float length);
};
