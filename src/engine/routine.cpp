#include "engine/routine.h"

#include <cmath>
#include <exception>
#include <string>
#include <utility>

#include "engine/engine.h"
#include "engine/log.h"

namespace engine {

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle finished) noexcept {
  auto& promise = finished.promise();
  // A nested routine hands control back to the one awaiting it; the outermost one just ends.
  if (promise.continuation) return promise.continuation;
  if (promise.control != nullptr && promise.control->state == RoutineState::Running) {
    promise.control->state = RoutineState::Done;
  }
  return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() noexcept {
  // The routine ends here; the frame loop must not unwind through the game.
  try {
    throw;
  } catch (const std::exception& e) {
    Log::Error(std::string("routine ended by an exception: ") + e.what());
  } catch (...) {
    Log::Error("routine ended by an unknown exception");
  }
}

Routine::Routine(Routine&& other) noexcept : _handle(std::exchange(other._handle, {})) {}

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    if (_handle) _handle.destroy();
    _handle = std::exchange(other._handle, {});
  }
  return *this;
}

Routine::~Routine() {
  if (_handle) _handle.destroy();
}

Routine::Handle Routine::Release() { return std::exchange(_handle, {}); }

std::coroutine_handle<> Routine::await_suspend(Handle caller) noexcept {
  auto& promise = _handle.promise();
  promise.control = caller.promise().control;
  promise.continuation = caller;
  if (promise.control != nullptr) promise.control->current = _handle;
  return _handle;
}

namespace {

// Parks the routine for `seconds` of game time (0: until the next frame); false (run on) when it
// was never started.
bool Park(Routine::Handle waiting, float seconds) {
  detail::RoutineControl* control = waiting.promise().control;
  if (control == nullptr || control->engine == nullptr) {
    Log::Error("co_await outside a started routine; use StartRoutine");
    return false;
  }
  if (!std::isfinite(seconds) || seconds < 0.0f) {
    Log::Warn("routine wait of " + std::to_string(seconds) + " s taken as 0");
    seconds = 0.0f;
  }
  control->current = waiting;
  control->waitSeconds = seconds;
  // A timed wait keeps the surplus the frame loop left in `waited`; a frame wait starts afresh.
  if (seconds == 0.0f) control->waited = 0.0;
  control->waitFrame = control->engine->FrameCount();
  return true;
}

}  // namespace

bool Wait::await_suspend(Routine::Handle waiting) const noexcept { return Park(waiting, seconds); }

bool NextFrame::await_suspend(Routine::Handle waiting) const noexcept { return Park(waiting, 0.0f); }

Routine DelayInvoke(std::function<void()> action, float seconds) {
  co_await Wait(seconds);
  if (action) action();
}

}  // namespace engine
