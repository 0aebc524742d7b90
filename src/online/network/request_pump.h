#pragma once
// What every request to an outside service shares, whatever it carries: it goes out once, counts
// its time-out frame by frame and is given up when the time is over (the transfer aborted, so a
// late answer can neither arrive nor hold the line), may be cancelled, and ends exactly once. Its
// kind reads the finished transfer and calls its own handlers. RequestPump steps a client's
// requests each frame in the order they were sent. The game-server client and the real-name client
// both pump theirs through these.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/http.h"
#include "online/network/net_messages.h"

// What Send hands back: the caller may give up on the request.
class IRequest {
 public:
  virtual ~IRequest() = default;
  // No handler of the request is called afterwards; its transfer is aborted.
  virtual void Cancel() = 0;
};

class PumpedRequest : public IRequest {
 public:
  PumpedRequest(engine::HttpRequest request, std::string name);

  // Starts the transfer; a second call does nothing.
  void Send(float timeoutSeconds);
  // One frame of the request: ends it early (EndsBeforeAnswer), counts the time-out, or reads the
  // answer once it is there.
  void Update(float deltaTime);
  void Cancel() override;
  // Lets both handlers go (the client, once it has looked at a finished request).
  void Detach() { DropHandlers(); }

  bool Remove() const { return _remove; }
  bool TimedOut() const { return _timedOut; }
  const std::optional<NetError>& Error() const { return _error; }
  // The callback is still attached: the request ended by its time-out (handled answers and
  // cancelled requests let their handlers go).
  virtual bool CallbackAttached() const = 0;

 protected:
  // The transfer is done: read it, then end with Finish (taking the handler to call first).
  virtual void Answered(const engine::HttpTransfer& answer) = 0;
  // The time is over and the transfer gone: set the error, tell the error handler and keep the
  // callback attached, which is how the client tells a time-out and queues its error.
  virtual void GaveUp() = 0;
  // Checked at each step before anything else: true when it has ended the request already.
  virtual bool EndsBeforeAnswer() { return false; }
  virtual void DropHandlers() = 0;
  // Ended: nothing more is read or called.
  void Finish();
  const std::string& Name() const { return _name; }

  std::optional<NetError> _error;

 private:
  engine::HttpRequest _httpRequest;
  std::shared_ptr<engine::HttpTransfer> _request;
  std::string _name;  // for log lines
  bool _remove = false;
  bool _send = false;
  bool _timedOut = false;
  float _timeout = 0;
};

template <class R>
class RequestPump {
 public:
  void Add(std::shared_ptr<R> request) { _requests.push_back(std::move(request)); }
  int InFlight() const { return static_cast<int>(_requests.size()); }
  // Steps every request sent before this frame (a handler may send the next one, which waits for
  // the next frame) and lets the ended ones go; `lost` hears the error of each that ended with its
  // callback still attached.
  void Step(float dt, const std::function<void(const std::optional<NetError>&)>& lost) {
    const size_t count = _requests.size();
    for (size_t i = 0; i < count; ++i) {
      std::shared_ptr<R> request = _requests[i];
      request->Update(dt);
      if (!request->Remove()) continue;
      if (request->CallbackAttached() && lost) lost(request->Error());
      request->Detach();
      _ended.push_back(request);
    }
    if (_ended.empty()) return;
    std::erase_if(_requests, [&](const auto& r) { return std::find(_ended.begin(), _ended.end(), r) != _ended.end(); });
    _ended.clear();
  }

 private:
  std::vector<std::shared_ptr<R>> _requests;
  std::vector<std::shared_ptr<R>> _ended;
};
