#pragma once
// The prize wheel "ui_roulette": a few spins per period, some paid with a rewarded video. The
// result is drawn before the wheel turns; the wheel speeds up, turns at least three rounds,
// slows through two more and comes to rest exactly on the drawn segment, and the prize is then
// offered through "ui_getreward". While it turns a mask takes every tap. The prize is kept in the
// record with the spin until the player takes or turns it down, so a game closed in between offers
// it again at the next start (OfferDuePrize).
//
// Scene values: "Acceleration", "Deceleration" (degrees per second squared), "MaxSpeed",
// "MinSpeed" (degrees per second). A MinSpeed of zero or less would let the wheel slow to a halt
// short of its stop angle, so it is replaced by the default (logged).
#include <vector>

#include "features/roulette/roulette_data.h"
#include "ui/views/game_view.h"

class RouletteItem;
namespace engine {
class Button;
class Label;
class Node;
class SceneBinder;
}  // namespace engine

class RouletteView : public engine::ComponentOf<RouletteView, GameView> {
 public:
  enum class State { Stop = 0, Start = 1, End = 2 };

  static constexpr float kDefaultAcceleration = 600.0f;
  static constexpr float kDefaultDeceleration = 800.0f;
  static constexpr float kDefaultMaxSpeed = 1080.0f;
  static constexpr float kDefaultMinSpeed = 90.0f;
  // One segment's turn, and the turns of the speeding-up and slowing-down stretches.
  static constexpr float kSegmentDegrees = 45.0f;
  static constexpr float kStartDegrees = 1080.0f;
  static constexpr float kEndDegrees = 1800.0f;

  // Scene references.
  engine::Node* Wheel = nullptr;             // turns; segment i at i x 45 degrees
  std::vector<RouletteItem*> Items;          // segment i shows table row i
  engine::Button* BackBtn = nullptr;
  engine::Button* GoBtn = nullptr;
  engine::Node* GoLabel = nullptr;           // moves aside for the video mark on an advert spin
  engine::Node* AdIcon = nullptr;            // the video mark of an advert spin
  engine::Label* LeaveCountLabel = nullptr;  // spins left in this period
  engine::Node* Mask = nullptr;              // takes every tap while the wheel turns

  // Scene values.
  float Acceleration = kDefaultAcceleration;
  float Deceleration = kDefaultDeceleration;
  float MaxSpeed = kDefaultMaxSpeed;
  float MinSpeed = kDefaultMinSpeed;

  void Init() override;
  // No arguments.
  void OnEnter(const UIArgs& parms) override;

  void OnGo();
  // At the start of the main scene: the prize of a spin the last run took and did not pay (the
  // game closed while the wheel turned or the prize was offered) is offered again in the reward
  // popup, as the wheel would have offered it.
  static void OfferDuePrize();

  State state() const { return _state; }
  float speed() const { return _speed; }
  int index() const { return _index; }

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Update(float dt) override;

 private:
  // The spins-left label, the go button's state and its label's place.
  void BindValue();
  void StartRoulette();
  // The wheel stopped: the prize is offered, the spin counted for tasks, the screen refreshed.
  void GetEndReward();
  // The owed prize's popup; it stays owed until the player takes it or closes the popup.
  static void OfferPrize(const FeatureRewardOffer& offer);
  void SetWheelRotation(float degrees);

  ::RouletteData* _data = nullptr;
  State _state = State::Stop;
  float _speed = 0.0f;
  float _acceleration = 0.0f;
  float _deceleration = 0.0f;
  float _rotationZ = 0.0f;
  int _index = 0;  // the drawn segment; the prize itself is kept in the record
};
