#pragma once
// Routines: C++20 coroutines that wait in game time and are resumed by the frame loop.
//
//   engine::Routine Eat() { Sit(); co_await engine::Wait(eatTime); Leave(); }
//   auto handle = StartRoutine(Eat());
//
// A routine runs synchronously up to its first co_await when it is started; after that the frame
// loop resumes it in the routine phase when its wait is over. Waits count the dt handed to
// Engine::Tick, never a clock, so a paused or fast-forwarded game stays exact.
//
// Waits follow game time, not frames: a wait that ends part-way into a frame hands the rest of that
// frame to the next Wait, and when that rest already covers the next Wait the routine goes on in
// the same frame. So twenty Wait(0.05f) take one second at 10 fps as at 120 fps. A frame runs at
// most kMaxRoutineStepsPerFrame waits of one routine; time beyond that is dropped (logged once),
// so one giant frame cannot spin a routine for ever. Wait(0) and NextFrame() are frame waits: they
// go on in the next frame and put the routine back in step with the frame.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>

namespace engine {

class Component;
class Engine;

enum class RoutineState { Running, Done, Cancelled };

// How many waits of one routine a single frame may end. At the window's longest frame (0.25 s) the
// game's shortest step (0.05 s) needs 5; the bound only stops a runaway.
inline constexpr int kMaxRoutineStepsPerFrame = 1000;

// Wait lengths are floats, and 0.05f is a hair over 0.05 s: a wait counts as over within this many
// seconds of its end, so twenty Wait(0.05f) end in the frame that reaches 1 s, not the one after.
// What is left over (here a hair below zero) still goes to the next wait, so nothing drifts.
inline constexpr double kWaitTolerance = 1e-6;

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
  // waited reaches waitSeconds. waited starts at the surplus of the wait before (how late the
  // routine already runs) and grows by each later frame's dt. waitSeconds 0 is a frame wait.
  double waitSeconds = 0.0;
  double waited = 0.0;
  uint64_t waitFrame = 0;
  bool behindLogged = false;  // the step bound was hit once already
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

// co_await Wait(seconds): goes on once `seconds` of game time have passed since the wait began,
// that is since the end of the routine's previous wait (which may lie inside the current frame):
// in the routine phase of the first frame that covers it, or at once in this routine phase when
// the surplus of the previous wait already does. A wait begun by code that ran outside the
// routine phase (the first step of a started routine) counts from the next frame. Wait(0) and a
// negative wait mean next frame.
struct Wait {
  explicit Wait(float secondsToWait) : seconds(secondsToWait) {}
  float seconds;

  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::Handle waiting) const noexcept;
  void await_resume() const noexcept {}
};

// co_await NextFrame(): goes on in the next frame's routine phase; any surplus is dropped.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::Handle waiting) const noexcept;
  void await_resume() const noexcept {}
};

// Waits `seconds` of game time, then runs `action` (if it is non-empty). Start it on a component:
// StartRoutine(DelayInvoke([this] { ... }, 1.5f)); it stops with that component's routines.
Routine DelayInvoke(std::function<void()> action, float seconds);

}  // namespace engine
