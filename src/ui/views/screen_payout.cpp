#include "ui/views/screen_payout.h"

#include <cstdint>
#include <utility>

#include "engine/log.h"
#include "online/bridge/sdk_manager.h"

struct ScreenPayout::State {
  bool inFlight = false;
  // Which request holds the guard: only its own answer frees it.
  uint64_t serial = 0;
};

namespace {

void SendToPayoutService(int withDrawId, const std::string& withDrawType, std::function<void()> onSuccess,
                         std::function<void()> onFail) {
  (void)withDrawId;
  (void)withDrawType;
  (void)onSuccess;
  engine::Log::Error("no payout service to send the withdrawal to");
  if (onFail) onFail();
}

}  // namespace

bool ScreenPayout::CheckWeChat() {
  engine::Log::Error("no WeChat binding service to check the binding with");
  return false;
}

ScreenPayout::ScreenPayout() : _state(std::make_shared<State>()) {}

ScreenPayout::~ScreenPayout() = default;

bool ScreenPayout::InFlight() const { return _state->inFlight; }

bool ScreenPayout::Send(int withDrawId, const std::string& withDrawType, SuccessAction onSuccess, FailAction onFail,
                         SettledAction onSettled) {
  if (_state->inFlight) {
    engine::Log::Warn("a payout is still waiting for its answer; withdrawal " + std::to_string(withDrawId) +
                      " not sent");
    return false;
  }
  _state->inFlight = true;
  const uint64_t serial = ++_state->serial;
  const std::weak_ptr<State> state = _state;
  // Frees the guard if this request still holds it; true when the screen is still there.
  auto settle = [state, serial] {
    const std::shared_ptr<State> s = state.lock();
    if (!s) return false;
    if (s->serial == serial) s->inFlight = false;
    return true;
  };
  auto success = [settle, withDrawId, onSuccess, onSettled] {
    const bool screen = settle();
    if (onSuccess) onSuccess(withDrawId);
    if (screen && onSettled) onSettled();
  };
  auto fail = [settle, onFail, onSettled] {
    const bool screen = settle();
    if (onFail) onFail();
    if (screen && onSettled) onSettled();
  };
  SendToPayoutService(withDrawId, withDrawType, std::move(success), std::move(fail));
  if (SDKManager::InAudit() && _state->inFlight && _state->serial == serial) {
    // The review build's game server hears nothing and no handler will ever run.
    _state->inFlight = false;
    if (onSettled) onSettled();
  }
  return true;
}
