/*
 * Counts down to zero and calls the handler once per Start; Update does nothing before Start or
 * after expiry.
 */
#pragma once
// A one-shot countdown advanced by the owner's frame updates.
#include <functional>

class Timer {
 public:
  enum class State { Init = 0, Update = 1, Over = 2 };

  void Start(float time, std::function<void()> handler) {
    _state = State::Update;
    _time = time;
    _handler = std::move(handler);
  }

  void Update(float deltaTime) {
    if (_state != State::Update) return;
    _time -= deltaTime;
    if (_time <= 0) {
      // State and time are settled before the call, so the handler sees Over and 0.
      _state = State::Over;
      _time = 0;
      if (_handler) _handler();
    }
  }

  void Reset() {
    _state = State::Init;
    _time = 0;
  }

  State state() const { return _state; }
  float time() const { return _time; }

 private:
  State _state = State::Init;
  float _time = 0;
  std::function<void()> _handler;
};
