#include "ui/views/screen_payout.h"

#include <cstdint>
#include <utility>

#include "core/util/toast.h"
#include "engine/log.h"
#include "online/wechat/wechat_util.h"

struct ScreenPayout::State {
  bool inFlight = false;
  // Which request holds the guard: only its own answer frees it.
  uint64_t serial = 0;
  int pendingId = 0;
};

bool ScreenPayout::CheckWeChat() {
  WeChatUtil* wechat = WeChatUtil::Instance();
  if (wechat == nullptr) {
    engine::Log::Error("no WeChatUtil to check the WeChat binding with");
    return false;
  }
  return wechat->CheckWeChat();
}

ScreenPayout::ScreenPayout() : _state(std::make_shared<State>()) {}

ScreenPayout::~ScreenPayout() = default;

bool ScreenPayout::InFlight() const { return _state->inFlight; }

int ScreenPayout::PendingId() const { return _state->inFlight ? _state->pendingId : 0; }

bool ScreenPayout::Send(int withDrawId, const std::string& withDrawType, SuccessAction onSuccess, FailAction onFail,
                         SettledAction onSettled) {
  if (_state->inFlight) {
    engine::Log::Warn("a payout is still waiting for its answer; withdrawal " + std::to_string(withDrawId) +
                      " not sent");
    return false;
  }
  _state->inFlight = true;
  _state->pendingId = withDrawId;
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
  WeChatUtil* wechat = WeChatUtil::Instance();
  if (wechat == nullptr) {
    engine::Log::Error("no WeChatUtil to send withdrawal " + std::to_string(withDrawId) + " with");
    Toast::ShowByKey("withdraw_fail");
    fail();
    return true;
  }
  // Exactly one of the two runs for every call, also in the review build (where nothing is sent
  // and the failure comes at once), so the guard is always freed.
  wechat->WithDraw(withDrawId, withDrawType, std::move(success), std::move(fail));
  return true;
}
