/*
 * Carries enciphered calls to the game server and plain calls to other web services. Connect
 * switches to the text key and sends the player's id; its answer brings the token and the key that
 * later requests are built with. Send builds a request and hands it to the pump, which Update
 * steps; Answered then checks, deciphers and splits the answer, and errors the pump reports wait
 * in a queue for ConsumeError. Each request holds the cipher it was built with, so replacing
 * `_cryption` does not disturb those under way. Request and Post share one coroutine, Fetch, and
 * use neither cipher nor token.
 */
#include "online/network/network.h"

#include <utility>

#include "core/text/localization_manager.h"
#include "engine/engine.h"
#include "engine/json.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "online/bridge/sdk_manager.h"
#include "player/data_manager.h"

namespace {

constexpr const char* kFormContentType = "application/x-www-form-urlencoded; charset=UTF-8";

// The answer envelope, deciphered and parsed; none when it is not one.
struct Envelope {
  bool success = false;
  std::string msg;
};

// `why` is said when the text is no JSON at all.
std::optional<Envelope> ParseEnvelope(const std::string& text, std::string& why) {
  const engine::Json j = engine::ParseJson(text, &why);
  // JSON of the wrong shape, such as [1] or {"status": 1}, gives none as well, which Answered
  // treats as a transport failure.
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  const auto status = j.find("status");
  if (status == j.end() || !status->is_string()) return std::nullopt;
  Envelope envelope;
  envelope.success = status->get<std::string>() == kResponseSuccess;
  const auto msg = j.find("msg");
  // A missing or null msg still makes an envelope, with an empty `msg`. A nested {"adCoin": 3}
  // becomes the text {"adCoin":3}.
  if (msg != j.end() && !msg->is_null()) {
    // The record travels as JSON text inside a string; a server that nests it as an object is
    // read the same way.
    envelope.msg = msg->is_string() ? msg->get<std::string>() : msg->dump();
  }
  return envelope;
}

// The text key of the shared text cipher, which the connect and the audit report go under.
std::string KEY() { return AES::Key(); }

// Key lengths the text cipher takes.
bool UsableKey(const std::string& key) { return key.size() == 16 || key.size() == 24 || key.size() == 32; }

// Read anew for each GET or form POST, and separate from `Timeout`, which limits game-server
// requests.
double StaticTimeout() { return engine::Settings::GetDouble("http.requestTimeoutSeconds", 5.0); }

// A routine that is stopped before its answer lets its transfer go instead of leaving it running.
struct AbortOnExit {
  // Null once there is nothing left to abort. The guard lives in the coroutine's frame, so
  // destroying a suspended routine runs its destructor.
  std::shared_ptr<engine::HttpTransfer> transfer;
  ~AbortOnExit() {
    if (transfer) transfer->Abort();
  }
};

}  // namespace

// --- NetError -----------------------------------------------------------------------------------------

NetError TransportError() { return NetError{kTransportErrorCode, Localize("net_error"), kTransportErrorAction}; }

// --- Request --------------------------------------------------------------------------------------------

Request::Request(engine::HttpRequest request, std::shared_ptr<ICryption> cryption, CallbackHandler callback,
                 ErrorHandler error, std::string id)
    : PumpedRequest(std::move(request), "id:" + id),
      _cryption(std::move(cryption)),
      _callbackHandler(std::move(callback)),
      _errorHandler(std::move(error)),
      _id(std::move(id)) {}

// Clearing both also releases whatever the callbacks captured.
void Request::DropHandlers() {
  _callbackHandler = nullptr;
  _errorHandler = nullptr;
}

// The handler is moved out first because Finish drops both handlers. It runs last, when the
// request is already marked for removal, so a Cancel from inside it does nothing.
void Request::Fail(NetError error) {
  _error = std::move(error);
  ErrorHandler handler = std::move(_errorHandler);
  Finish();
  if (handler) handler();
}

// Called by the base Update after it has set `_remove` and let the transfer go, so no Finish is
// needed. The stored handlers stay in place, and CallbackAttached answers as before.
void Request::GaveUp() {
  _error = TransportError();
  engine::Log::Error(engine::Log::Outside(_error->errorMsg));
  if (ErrorHandler handler = _errorHandler) handler();
}

// Each check ends the request through Fail or the success branch, so one answer reaches one
// handler at most. Faults on the way to a readable envelope all become TransportError; only a
// parsed refusal keeps the server's own code.
void Request::Answered(const engine::HttpTransfer& answer) {
  // Exactly 200 is accepted: a 204, for instance, fails here although it is no HTTP error.
  if (answer.isHttpError() || answer.isNetworkError() || answer.responseCode() != 200) {
    engine::Log::Error("id:" + _id + " failed: responseCode:" + std::to_string(answer.responseCode()) +
                       (answer.isNetworkError() ? ",error:" + engine::Log::Outside(answer.error()) : std::string()));
    const NetError error = TransportError();
    engine::Log::Error(engine::Log::Outside(error.errorMsg));
    Fail(error);
    return;
  }
  if (answer.body().empty()) {
    engine::Log::Error("id:" + _id + " answered 200 with an empty body");
    Fail(TransportError());
    return;
  }
  // Uses the cipher captured in Build, so a connect answer is read under the text key even though
  // handling it installs a new key.
  const std::optional<std::string> plain = _cryption->ConductDecrypt(answer.body());
  if (!plain) {
    engine::Log::Error("id:" + _id + " answer does not decipher (" + std::to_string(answer.body().size()) + " bytes)");
    Fail(TransportError());
    return;
  }
  std::string why;
  const std::optional<Envelope> envelope = ParseEnvelope(*plain, why);
  if (!envelope) {
    engine::Log::Error("id:" + _id + " answer is not a status envelope" +
                       (!why.empty() && why != engine::kNotJson ? " (" + why + ")" : std::string()));
    Fail(TransportError());
    return;
  }
  // `msg` goes on unparsed and may be empty; the callback must parse it. The callback is taken out
  // before Finish, which would clear it.
  if (envelope->success) {
    CallbackHandler handler = std::move(_callbackHandler);
    Finish();
    if (handler) handler(envelope->msg);
    return;
  }
  // A refusal whose msg is {"errorCode": 7, "action": 2} ends with those numbers in `_error`,
  // while an unparsable one ends with code 1000 and action 1.
  NetError refused;
  if (!engine::ParseRecord(envelope->msg, refused, &why)) {
    engine::Log::Error("id:" + _id + " refused with an error that does not parse: " + engine::Log::Outside(why));
    Fail(TransportError());
    return;
  }
  Fail(std::move(refused));
}

// --- NetWork ------------------------------------------------------------------------------------------

NetWork::NetWork() : _cryption(std::make_shared<NoCryption>()) {}

// Covers an object destroyed without OnDestroy; after OnDestroy the flag is false and this does
// nothing.
NetWork::~NetWork() {
  if (_portInstalled) SDKManager::SetGameServer(nullptr);
}

void NetWork::Awake() {
  Url = engine::Settings::Get("server.url");
  Timeout = engine::Settings::GetInt("server.timeoutSeconds", 10);
  // Only the singleton instance becomes the bridge's server port. The flag remembers this, so a
  // duplicate that is destroyed does not clear the port of the real one.
  if (Instance() == this) {
    SDKManager::SetGameServer(this);
    _portInstalled = true;
  }
}

void NetWork::OnDestroy() {
  if (_portInstalled) SDKManager::SetGameServer(nullptr);
  _portInstalled = false;
}

// The id is joined to the address with no separator, so the address must bring its own. Before a
// connect has succeeded the token header is sent empty.
engine::HttpRequest NetWork::CreatePostRequest(const std::string& url, const std::string& id,
                                               const std::string& text) const {
  return engine::HttpRequest{.method = engine::HttpMethod::Post,
                             .url = url + id,
                             .headers = {{net_header::kContentType, net_header::kJsonContentType}, {net_header::kToken, _token}},
                             .body = text,
                             .timeoutSeconds = static_cast<double>(Timeout)};
}

engine::HttpRequest NetWork::CreatePostRequest(const std::string& url, const std::string& id) const {
  return engine::HttpRequest{.method = engine::HttpMethod::Post,
                             .url = url,
                             .headers = {{net_header::kContentType, net_header::kJsonContentType},
                                         {net_header::kUrl, id},
                                         {net_header::kToken, _token}},
                             .body = {},
                             .timeoutSeconds = static_cast<double>(Timeout)};
}

// Written `::Request` because the static routine NetWork::Request hides the class name here.
// `json` must be plain text: it is enciphered here, and the same cipher object goes into the
// request for its answer.
std::shared_ptr<::Request> NetWork::Build(const std::string& id, const std::string& json,
                                          Request::CallbackHandler callback, Request::ErrorHandler error) {
  engine::HttpRequest http =
      json.empty() ? CreatePostRequest(Url, id) : CreatePostRequest(Url, id, _cryption->ConductEncryption(json));
  return std::make_shared<::Request>(std::move(http), _cryption, std::move(callback), std::move(error), id);
}

std::shared_ptr<IRequest> NetWork::Send(const std::string& id, const std::string& json,
                                        Request::CallbackHandler callbackHandler, Request::ErrorHandler errorHandler) {
  // Callers must expect null here, and must not wait for a handler.
  if (SDKManager::InAudit()) return nullptr;
  // Every request leaves its id in the log; a request going out is no error, so not at that level
  // (a player's run would otherwise show an error line for every watched video).
  engine::Log::Info("id:" + id);
  auto request = Build(id, json, std::move(callbackHandler), std::move(errorHandler));
  // The same seconds limit the transfer itself and the frame countdown, which also runs when no
  // engine could start the transfer.
  request->Send(static_cast<float>(Timeout));
  _requests.Add(request);
  return request;
}

void NetWork::Send(const std::string& id, const std::string& jsonText) { Send(id, jsonText, {}, {}); }

void NetWork::Connect(const std::string& playerID, ConnectBackCall connectBackCall) {
  // Answered here because Send would drop the request, leaving `isConnecting` true with nothing to
  // clear it.
  if (SDKManager::InAudit()) {
    if (connectBackCall) connectBackCall(true);
    return;
  }
  // The second caller's callback is discarded, not queued; the first one stays in place.
  if (isConnecting) return;
  isConnecting = true;
  connectBack = std::move(connectBackCall);
  _connected = false;
  // Must precede Send, since Build takes the cipher as it is at that moment. A reconnect would
  // otherwise go out under the previous connection's key.
  _cryption = std::make_shared<Cryption>(KEY());
  // The server keeps the id the user centre shows, so that a player who names it can be found.
  std::string displayId;
  if (DataManager* data = DataManager::Instance(); data != nullptr && data->PlayerData() != nullptr)
    displayId = data->PlayerData()->Id;
  Send(net_id::kConnect, engine::ToJsonText(ConnectReq{playerID, SDKManager::GetGameId(), displayId}), [this](const std::string& msg) { OnConnect(msg); }, [this] { ConnectFailed(); });
}

// Reached from a failed request and from an unusable answer. In both cases `_connected` is still
// false from Connect, and the token and cipher are as Connect left them.
void NetWork::ConnectFailed() {
  isConnecting = false;
  // Kept: a later connect replaces it.
  if (connectBack) connectBack(false);
}

// Everything is checked before anything is stored, so a bad answer cannot leave a new token beside
// an old key.
void NetWork::OnConnect(const std::string& json) {
  ConnectResp answer;
  std::string why;
  if (!engine::ParseRecord(json, answer, &why)) {
    engine::Log::Error("connect: the answer does not parse: " + engine::Log::Outside(why));
    ConnectFailed();
    return;
  }
  // A key the cipher cannot take would make every later request unreadable to both sides.
  if (answer.token.empty() || !UsableKey(answer.signKey)) {
    engine::Log::Error(answer.token.empty() ? "connect: the answer has no token"
                                            : "connect: the answer's key has " +
                                                  std::to_string(answer.signKey.size()) +
                                                  " characters; the cipher takes 16, 24 or 32");
    ConnectFailed();
    return;
  }
  _token = answer.token;
  _cryption = std::make_shared<Cryption>(answer.signKey);
  // The server's values overwrite the local ones: guest false, adCoin 5 and adCount 12 give
  // BindWeChat true, AdCoin 5 and TotalADCount 12. Without a player record the connect still
  // succeeds.
  if (DataManager* data = DataManager::Instance(); data != nullptr && data->PlayerData() != nullptr) {
    PlayerData& player = *data->PlayerData();
    player.BindWeChat = !answer.guest;
    player.AdCoin = answer.adCoin;
    player.TotalADCount = answer.adCount;
  } else {
    engine::Log::Error("connect: no player record to take the server's advert counts");
  }
  isConnecting = false;
  _connected = true;
  // State is complete before the call, so the callback can send at once. Moving it to a local lets
  // it start another Connect, which assigns `connectBack`, without destroying the function being
  // run.
  if (connectBack) {
    ConnectBackCall call = std::move(connectBack);
    connectBack = nullptr;
    call(true);
  }
}

// Goes round Send, which drops requests in audit mode. The request is not added to `_requests`, so
// Update never steps it and only the transfer's own time-out applies. Game id "g1" gives the
// content "g1-inAudit".
std::shared_ptr<IRequest> NetWork::SendAuidt() {
  _cryption = std::make_shared<Cryption>(KEY());
  const std::string json = engine::ToJsonText(CheckAuditReq{SDKManager::GetGameId() + kInAuditSuffix});
  engine::Log::Info(std::string("id:") + net_id::kCheckAudit);
  auto request = Build(net_id::kCheckAudit, json, {}, {});
  request->Send(static_cast<float>(Timeout));
  return request;
}

// The logged "id:" is the error code, not a request id. The error is copied, and stays queued
// until ConsumeError takes it.
void NetWork::AddErrorMessage(const std::optional<NetError>& error) {
  if (!error) return;
  engine::Log::Error("id:" + std::to_string(error->errorCode) + ", msg:" + engine::Log::Outside(error->errorMsg));
  _errors.push_back(*error);
}

std::optional<NetError> NetWork::ConsumeError() {
  if (_errors.empty()) return std::nullopt;
  NetError error = std::move(_errors.front());
  _errors.pop_front();
  return error;
}

// Handlers run inside this step, and so do the connect callbacks they lead to.
void NetWork::Update(float dt) {
  _requests.Step(dt, [this](const std::optional<NetError>& error) { AddErrorMessage(error); });
}

// --- the static routines ----------------------------------------------------------------------------

engine::Routine NetWork::Fetch(engine::HttpRequest request, SuccessAction successAction, ErrorAction errorAction) {
  engine::Engine* e = engine::Engine::Current();
  if (e == nullptr) {
    engine::Log::Error("http: no engine to send with");
    if (errorAction) errorAction();
    co_return;
  }
  // The parameters are taken by value so that they live in the coroutine's frame across the waits.
  // Two owners are kept: the guard aborts on an early stop, and `transfer` keeps the answer
  // readable once the guard is disarmed.
  AbortOnExit guard{e->Http().Start(std::move(request))};
  const std::shared_ptr<engine::HttpTransfer> transfer = guard.transfer;
  while (!transfer->done()) co_await engine::NextFrame();
  guard.transfer.reset();

  const bool httpError = transfer->isHttpError();
  const bool networkError = transfer->isNetworkError();
  // The success branch returns, so the two actions exclude each other.
  if (!httpError && !networkError && transfer->responseCode() == 200 && !transfer->body().empty()) {
    engine::Log::Info("downloadHandler.text:" + std::to_string(transfer->body().size()) + " bytes");
    if (successAction) successAction(transfer->body());
    co_return;
  }
  // An empty 200 answer is a failure too: whoever waits on it must hear something.
  engine::Log::Error(std::string("isHttpError:") + (httpError ? "true" : "false") +
                     ",isNetworkError:" + (networkError ? "true" : "false"));
  // A network error's text comes first, then "empty body", then "HTTP error": an empty 200 logs
  // "responseCode:200,error:empty body".
  engine::Log::Error("responseCode:" + std::to_string(transfer->responseCode()) + ",error:" +
                     (networkError ? engine::Log::Outside(transfer->error()) : transfer->body().empty() ? "empty body" : "HTTP error"));
  if (errorAction) errorAction();
}

engine::Routine NetWork::Request(std::string url, SuccessAction successAction, ErrorAction errorAction) {
  return Fetch(engine::HttpRequest{.method = engine::HttpMethod::Get,
                                   .url = std::move(url),
                                   .headers = {},
                                   .body = {},
                                   .timeoutSeconds = StaticTimeout()},
               std::move(successAction), std::move(errorAction));
}

engine::Routine NetWork::Post(std::string url, SuccessAction successAction, ErrorAction errorAction,
                              std::map<std::string, std::string> dic) {
  // The content type must match what FormEncode produces, so the two are set together.
  return Fetch(engine::HttpRequest{.method = engine::HttpMethod::Post,
                                   .url = std::move(url),
                                   .headers = {{"Content-Type", kFormContentType}},
                                   .body = engine::FormEncode(dic),
                                   .timeoutSeconds = StaticTimeout()},
               std::move(successAction), std::move(errorAction));
}
