#pragma once
// The game-server client. Requests are small JSON texts, enciphered with the shared text cipher
// and POSTed; each is tracked frame by frame with a time-out, its answer deciphered and split into
// success and failure, and exactly one of the caller's two handlers is called for it (none when it
// is cancelled, or when nothing was sent), always from the client's own Update, in the order the
// requests were sent.
//
// The answer envelope: {"status": "success", "msg": <the answer record's JSON text>} on success;
// any other status is a failure whose msg is a NetError's JSON text.
//
// While the audit flag is set the server hears nothing but the audit report: Send drops its
// request and Connect succeeds at once.
//
// Also two small routines for the other services the start flow reads: a GET and a form POST.
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/storage/cryption.h"
#include "engine/http.h"
#include "engine/routine.h"
#include "engine/singleton.h"
#include "online/bridge/game_server_port.h"
#include "online/network/net_messages.h"
#include "online/network/request_pump.h"

// The client's own failure for a transport fault (code 1000, the localized "net_error" text,
// action 1); the server's failures arrive as the NetError of its refusal envelope.
inline constexpr int kTransportErrorCode = 1000;
inline constexpr int kTransportErrorAction = 1;
NetError TransportError();

// One request sent to the game server.
class Request final : public PumpedRequest {
 public:
  using CallbackHandler = std::function<void(const std::string& msg)>;
  using ErrorHandler = std::function<void()>;

  Request(engine::HttpRequest request, std::shared_ptr<ICryption> cryption, CallbackHandler callback,
          ErrorHandler error, std::string id);

  bool CallbackAttached() const override { return static_cast<bool>(_callbackHandler); }
  const std::string& Id() const { return _id; }

 private:
  void Answered(const engine::HttpTransfer& answer) override;
  void GaveUp() override;
  void DropHandlers() override;
  void Fail(NetError error);

  std::shared_ptr<ICryption> _cryption;
  CallbackHandler _callbackHandler;
  ErrorHandler _errorHandler;
  std::string _id;
};

class NetWork : public engine::SingletonBehaviour<NetWork>, public IGameServerPort {
 public:
  using ConnectBackCall = std::function<void(bool ok)>;
  using SuccessAction = std::function<void(const std::string& body)>;
  using ErrorAction = std::function<void()>;

  NetWork();
  ~NetWork() override;

  // The game server's base address (request ids are appended as they are) and the seconds a
  // request may take; from the settings "server.url" and "server.timeoutSeconds".
  std::string Url;
  int Timeout = 0;

  // Sends request `id`: `json` enciphered to Url + id; an empty `json` goes to Url itself with no
  // body and the id in the "url" header. Nothing (and no handler ever called) in audit mode.
  std::shared_ptr<IRequest> Send(const std::string& id, const std::string& json,
                                 Request::CallbackHandler callbackHandler, Request::ErrorHandler errorHandler);
  // IGameServerPort: a report whose answer nobody reads.
  void Send(const std::string& id, const std::string& jsonText) override;

  // Connects as `playerID`: the callback hears true once the server has given a token and a key
  // (the player record then has the server's advert counts), false on any failure. In audit mode
  // it hears true at once; while a connect is under way a second one is ignored.
  void Connect(const std::string& playerID, ConnectBackCall connectBack);
  bool Connected() const { return _connected; }
  bool IsConnecting() const { return isConnecting; }

  // The one-off report of a build under review; sent whatever the audit flag, answer never read.
  std::shared_ptr<IRequest> SendAuidt();

  void AddErrorMessage(const std::optional<NetError>& error);
  // The oldest error of a request that timed out, removed from the queue; none when empty.
  std::optional<NetError> ConsumeError();

  // The routines the start flow runs on its own component: a GET of url, and a form POST of
  // `dic` (percent-encoded, in key order). successAction hears the body of a 200 answer that has
  // one; everything else (an empty 200 answer included) calls errorAction. Both time out after the
  // setting "http.requestTimeoutSeconds".
  static engine::Routine Request(std::string url, SuccessAction successAction, ErrorAction errorAction);
  static engine::Routine Post(std::string url, SuccessAction successAction, ErrorAction errorAction,
                              std::map<std::string, std::string> dic);

  // What a request of this client is enciphered with now (tests and the hand-over).
  const std::shared_ptr<ICryption>& CurrentCryption() const { return _cryption; }
  int InFlight() const { return _requests.InFlight(); }

 protected:
  // Reads the address and time-out settings and takes the bridge's way to the server.
  void Awake() override;
  void OnDestroy() override;
  // The frame step: every request in send order; finished ones leave the list.
  void Update(float dt) override;

 private:
  std::shared_ptr<::Request> Build(const std::string& id, const std::string& json, Request::CallbackHandler callback,
                                   Request::ErrorHandler error);
  engine::HttpRequest CreatePostRequest(const std::string& url, const std::string& id, const std::string& text) const;
  engine::HttpRequest CreatePostRequest(const std::string& url, const std::string& id) const;
  void OnConnect(const std::string& json);
  void ConnectFailed();
  static engine::Routine Fetch(engine::HttpRequest request, SuccessAction successAction, ErrorAction errorAction);

  bool isConnecting = false;
  ConnectBackCall connectBack;
  RequestPump<::Request> _requests;
  std::string _token;
  bool _connected = false;
  std::deque<NetError> _errors;
  std::shared_ptr<ICryption> _cryption;
  bool _portInstalled = false;
};
