/*
 * Takes one HTTP transfer from start to end, frame by frame. Send starts it once and sets the
 * countdown; Update looks for an answer before counting down, then calls Answered or GaveUp.
 * `_remove` marks the end: once set, Update and Cancel do nothing.
 */
#include "online/network/request_pump.h"

#include <utility>

#include "engine/engine.h"
#include "engine/log.h"

PumpedRequest::PumpedRequest(engine::HttpRequest request, std::string name)
    : _httpRequest(std::move(request)), _name(std::move(name)) {}

void PumpedRequest::Send(float timeoutSeconds) {
  if (_send) return;
  _timeout = timeoutSeconds;
  _send = true;
  engine::Engine* e = engine::Engine::Current();
  if (e == nullptr) {
    engine::Log::Error(_name + " cannot go out: no engine");
    return;  // counts down and fails by its time-out like an unanswered request
  }
  _request = e->Http().Start(_httpRequest);
}

void PumpedRequest::Cancel() {
  if (_remove) return;
  _remove = true;
  // Handlers go before the abort, so a cancelled request reports to nobody.
  DropHandlers();
  if (_request) _request->Abort();
  _request.reset();
}

void PumpedRequest::Finish() {
  _remove = true;
  _request.reset();
  DropHandlers();
}

void PumpedRequest::Update(float deltaTime) {
  if (_remove) return;
  if (EndsBeforeAnswer()) return;
  if (!_request || !_request->done()) {
    if (!_send) return;
    // With 10 seconds and frames of 0.5, the 20th unanswered step reaches 0, which already counts
    // as expired.
    _timeout -= deltaTime;
    if (_timeout > 0) return;
    _remove = true;
    _timedOut = true;
    if (_request) _request->Abort();
    _request.reset();
    GaveUp();
    return;
  }
  // Held while it is read: the kind's Finish lets the transfer go.
  const std::shared_ptr<engine::HttpTransfer> answer = _request;
  Answered(*answer);
}
