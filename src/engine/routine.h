#pragma once
// Routines: C++20 coroutines that wait in game time and are resumed by the frame loop.
//
//   engine::Routine Eat() { Sit(); co_await engine::Wait(eatTime); Leave(); }
//   auto handle = StartRoutine(Eat());
//
// A routine runs synchronously up to its first co_await when it is started; after that the frame
// loop resumes it once per frame at most, in the routine phase, when its wait is over. Waits count
// the dt handed to Engine::Tick, never a clock, so a paused or fast-forwarded game stays exact.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>

namespace engine {

class Component;
class Engine;

enum class RoutineState { Running, Done, Cancelled };

namespace detail {

// Shared by the frame loop and every handle of one started routine. Holds the outermost frame and
// the innermost one that is waiting (nested routines resume the innermost).
struct RoutineControl {
  std::coroutine_handle<> top;
  std::coroutine_handle<> current;
  Component* owner = nullptr;
  Engine* engine = nullptr;
  RoutineState state = RoutineState::Running;
  // The wait: resumable at the first routine phase of a later frame than waitFrame in which
  // waited (the sum of those frames' dt) reaches waitSeconds.
  float waitSeconds = 0.0f;
  float waited = 0.0f;
  uint64_t waitFrame = 0;
  // True while the routine's code is on the stack: stopping it then only marks it, and the frame
  // is freed once it reaches its next suspension point.
  bool executing = false;
};

}  // namespace detail

// The return type of every routine coroutine. Owns the coroutine frame until it is started.
class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle finished) noexcept;
    void await_resume() const noexcept {}
  };

  struct promise_type {
    detail::RoutineControl* control = nullptr;
    std::coroutine_handle<> continuation;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;
  };

  Routine() = default;
  Routine(Routine&& other) noexcept;
  Routine& operator=(Routine&& other) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

  bool Valid() const { return static_cast<bool>(_handle); }
  // Gives the frame away (to the frame loop); the Routine is empty afterwards.
  Handle Release();

  // Awaiting a routine from inside another runs it as part of the caller: the caller goes on when
  // it has finished, and stopping the caller stops it too.
  bool await_ready() const noexcept { return !_handle || _handle.done(); }
  std::coroutine_handle<> await_suspend(Handle caller) noexcept;
  void await_resume() const noexcept {}

 private:
  explicit Routine(Handle handle) : _handle(handle) {}
  Handle _handle;
};

// What StartRoutine hands back: observes and stops one routine. Copyable, outlives the routine.
// An empty handle (the start was refused) reads as Cancelled.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::shared_ptr<detail::RoutineControl> control)
      : _control(std::move(control)) {}

  bool Valid() const { return static_cast<bool>(_control); }
  RoutineState State() const { return _control ? _control->state : RoutineState::Cancelled; }
  bool IsRunning() const { return State() == RoutineState::Running; }
  detail::RoutineControl* Control() const { return _control.get(); }

  friend bool operator==(const RoutineHandle& a, const RoutineHandle& b) {
    return a._control == b._control;
  }

 private:
  std::shared_ptr<detail::RoutineControl> _control;
};

// co_await Wait(seconds): goes on at the first frame whose accumulated dt since the wait began
// reaches `seconds`. The frame in which the wait begins never counts, so Wait(0) means next frame.
struct Wait {
  explicit Wait(float secondsToWait) : seconds(secondsToWait) {}
  float seconds;

  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::Handle waiting) const noexcept;
  void await_resume() const noexcept {}
};

// co_await NextFrame(): goes on in the next frame's routine phase.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::Handle waiting) const noexcept;
  void await_resume() const noexcept {}
};

// Waits `seconds` of game time, then runs `action` (if it is non-empty). Start it on a component:
// StartRoutine(DelayInvoke([this] { ... }, 1.5f)); it stops with that component's routines.
Routine DelayInvoke(std::function<void()> action, float seconds);

}  // namespace engine
