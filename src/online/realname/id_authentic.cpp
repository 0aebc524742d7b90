#include "online/realname/id_authentic.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/text/localization_manager.h"
#include "core/util/utils.h"
#include "engine/crypto.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/prefs_store.h"
#include "engine/settings.h"
#include "online/bridge/sdk_manager.h"
#include "player/data_manager.h"

namespace {

constexpr const char* kFormContentType = "application/x-www-form-urlencoded";

NetError IdTransportError() { return NetError{id_code::kTransport, Localize("net_error"), 1}; }

// Which of the values from outside the form (the host's ids, the record's player id, the stored
// pi) kept a request from going out: named, never shown.
void LogNotFormValue(const char* request, const std::vector<std::pair<std::string, std::string>>& values) {
  std::string named;
  for (const auto& [key, value] : values)
    if (!id_rules::IsFormValue(value)) named += (named.empty() ? "" : ", ") + key;
  engine::Log::Error(std::string(request) + ": not sent, " + named + " holds \"&\", \"=\" or \"%\"");
}

}  // namespace

// --- IDRequest -------------------------------------------------------------------------------------

IDRequest::IDRequest(engine::HttpRequest request, std::shared_ptr<ICryption> cryption, CallbackHandler callback,
                     ErrorHandler error, std::string name)
    : _httpRequest(std::move(request)),
      _cryption(std::move(cryption)),
      _callbackHandler(std::move(callback)),
      _errorHandler(std::move(error)),
      _name(std::move(name)) {}

void IDRequest::Send(float timeoutSeconds) {
  if (_send) return;
  _timeout = timeoutSeconds;
  _send = true;
  engine::Engine* e = engine::Engine::Current();
  if (e == nullptr) {
    engine::Log::Error(_name + " cannot go out: no engine");
    return;  // ends by its time-out like an unanswered request
  }
  _request = e->Http().Start(_httpRequest);
}

void IDRequest::Refuse(int code) { _refused = code; }

void IDRequest::Cancel() {
  if (_remove) return;
  _remove = true;
  _callbackHandler = nullptr;
  _errorHandler = nullptr;
  if (_request) _request->Abort();
  _request.reset();
}

void IDRequest::Detach() {
  _callbackHandler = nullptr;
  _errorHandler = nullptr;
}

void IDRequest::Finish() {
  _remove = true;
  _request.reset();
  _callbackHandler = nullptr;
  _errorHandler = nullptr;
}

void IDRequest::Fail(int code) {
  ErrorHandler handler = std::move(_errorHandler);
  Finish();
  if (handler) handler(code);
}

void IDRequest::Update(float deltaTime) {
  if (_remove) return;
  if (_refused) {
    Fail(*_refused);
    return;
  }
  if (!_request || !_request->done()) {
    if (!_send) return;
    _timeout -= deltaTime;
    if (_timeout > 0) return;
    // Given up on: the transfer goes too, so a late answer can neither arrive nor hold the line.
    _remove = true;
    _timedOut = true;
    if (_request) _request->Abort();
    _request.reset();
    _error = IdTransportError();
    engine::Log::Error("HandleTimeout:" + engine::Log::Outside(_error->errorMsg));
    // The callback stays attached: that is how the client tells a time-out and queues its error.
    if (ErrorHandler handler = _errorHandler) handler(id_code::kTransport);
    return;
  }

  const engine::HttpTransfer& answer = *_request;
  if (answer.isHttpError() || answer.isNetworkError() || answer.responseCode() != 200) {
    _error = IdTransportError();
    engine::Log::Error(_name + " failed: responseCode:" + std::to_string(answer.responseCode()) +
                       (answer.isNetworkError() ? ",error:" + engine::Log::Outside(answer.error()) : std::string()));
    engine::Log::Error("HandleResponse:" + engine::Log::Outside(_error->errorMsg));
    Fail(id_code::kTransport);
    return;
  }
  const std::optional<std::string> plain = _cryption->ConductDecrypt(answer.body());
  CheckIDResp resp;
  std::string why;
  if (!plain || plain->empty() || !engine::ParseRecord(*plain, resp, &why)) {
    // An answer nobody can read is no answer: the caller hears the transport failure.
    engine::Log::Error(_name + " answer is not a CheckIDResp (" + std::to_string(answer.body().size()) +
                       " bytes)" + (why.empty() ? std::string() : ": " + engine::Log::Outside(why)));
    Fail(id_code::kTransport);
    return;
  }
  if (resp.code != id_code::kOk) {
    engine::Log::Error(_name + " refused: code " + std::to_string(resp.code));
    Fail(resp.code);
    return;
  }
  CallbackHandler handler = std::move(_callbackHandler);
  Finish();
  if (handler) handler(resp.data);
}

// --- IdAuthentic -------------------------------------------------------------------------------------

IdAuthentic::IdAuthentic() : _cryption(std::make_shared<NoCryption>()) {}

void IdAuthentic::Awake() {
  // Our own server answers the real-name requests too: with no address of its own, the service
  // is the game server's.
  Url = engine::Settings::Get("idauth.url");
  if (Url.empty()) Url = engine::Settings::Get("server.url");
  Timeout = engine::Settings::GetInt("idauth.timeoutSeconds", Timeout);
  AppSecret = engine::Settings::Get("idauth.app_secret");
}

void IdAuthentic::LoadIDInfo() {
  const engine::PrefsText stored = engine::PrefsStore::Current().LookupString(kIdKey);
  if (!stored.Found() || stored.value.empty()) return;
  DataManager* data = DataManager::Instance();
  if (data == nullptr) {
    engine::Log::Error("LoadIDInfo: no save cipher yet; the stored result is not read");
    return;
  }
  const std::optional<std::string> plain = data->decrypt(stored.value);
  IDInfo info;
  std::string why;
  if (!plain || !engine::ParseRecord(*plain, info, &why)) {
    engine::Log::Error("LoadIDInfo: the stored result does not " + std::string(plain ? "parse: " + why : "decipher") +
                       "; the service will be asked again");
    return;
  }
  idInfo = std::move(info);
}

void IdAuthentic::setIDInfo(const IDInfo& data) {
  idInfo = data;
  DataManager* owner = DataManager::Instance();
  const std::string text = owner != nullptr ? owner->encrypt(engine::ToJsonText(data)) : std::string();
  if (text.empty()) {
    engine::Log::Error("setIDInfo: the result cannot be enciphered; it is kept for this run only");
    return;
  }
  engine::PrefsStore& store = engine::PrefsStore::Current();
  store.SetString(kIdKey, text);
  if (!store.Flush()) engine::Log::Error("setIDInfo: the result could not be stored; it is kept for this run only");
}

void IdAuthentic::setAppSecret(const std::string& str) {
  if (str.empty()) {
    engine::Log::Warn("setAppSecret: the version record has no secret; the one in use stays");
    return;
  }
  std::optional<std::string> secret = AES::Decrypt(str);
  if (!secret || secret->empty()) {
    engine::Log::Error("setAppSecret: the version record's secret does not decipher; the one in use stays");
    return;
  }
  AppSecret = std::move(*secret);
}

int IdAuthentic::idState() const {
  if (!idInfo) return 0;
  if (idInfo->age <= kIdMinorAge) return 1;
  return idInfo->status == kIdStatusPending ? 2 : 3;
}

std::string IdAuthentic::PlayerId() const {
  DataManager* data = DataManager::Instance();
  if (data == nullptr || data->PlayerData() == nullptr) return {};
  return data->PlayerData()->GUID;
}

int64_t IdAuthentic::TimeField() { return Utils::GetTimeStamp(engine::Clock::Now()) / 1000; }

std::string IdAuthentic::GetMD5WithString(const std::string& input) { return engine::Md5Hex(input); }

std::string IdAuthentic::GetSendStr(const std::string& str, const std::string& secret) {
  return id_rules::Sign(str, secret);
}

std::shared_ptr<IDRequest> IdAuthentic::Refused(int code, IDRequest::CallbackHandler callbackHandler,
                                                IDRequest::ErrorHandler errorHandler) {
  auto request = std::make_shared<IDRequest>(engine::HttpRequest{}, _cryption, std::move(callbackHandler),
                                             std::move(errorHandler), "refused");
  request->Refuse(code);
  _requests.push_back(request);
  return request;
}

std::shared_ptr<IRequest> IdAuthentic::sendCheckID(const std::string& checkName, const std::string& checkId,
                                                   IDRequest::CallbackHandler callbackHandler,
                                                   IDRequest::ErrorHandler errorHandler) {
  engine::Log::Info("sendCheckID");
  const bool nameOk = id_rules::IsRealName(checkName);
  const bool idOk = id_rules::IsIdNumberForm(checkId);
  if (!nameOk || !idOk) {
    // Never the values themselves: a name or a number is not for the log.
    engine::Log::Error(std::string("sendCheckID: not sent, the ") +
                       (!nameOk && !idOk ? "name and the identity number break"
                        : !nameOk        ? "name breaks"
                                         : "identity number breaks") +
                       " the form rules");
    return Refused(id_code::kFormRefused, std::move(callbackHandler), std::move(errorHandler));
  }
  const std::string appId = std::to_string(SDKManager::GetAppID());
  const std::string subAppId = std::to_string(SDKManager::GetSubAppID());
  const std::string playerId = PlayerId();
  const std::optional<std::string> body = id_rules::FormBody(
      {{"app_id", appId}, {"id_card", checkId}, {"player_id", playerId}, {"real_name", checkName}, {"sub_app_id", subAppId}});
  if (!body) {
    LogNotFormValue("sendCheckID", {{"app_id", appId}, {"player_id", playerId}, {"sub_app_id", subAppId}});
    return Refused(id_code::kFormRefused, std::move(callbackHandler), std::move(errorHandler));
  }
  return Send(Url + CheckID, GetSendStr(*body, AppSecret), std::move(callbackHandler), std::move(errorHandler));
}

std::shared_ptr<IRequest> IdAuthentic::sendQuery(IDRequest::CallbackHandler callbackHandler,
                                                 IDRequest::ErrorHandler errorHandler) {
  engine::Log::Info("sendQuery");
  const std::string appId = std::to_string(SDKManager::GetAppID());
  const std::string subAppId = std::to_string(SDKManager::GetSubAppID());
  const std::string playerId = PlayerId();
  const std::string time = std::to_string(TimeField());
  const std::optional<std::string> body =
      id_rules::FormBody({{"app_id", appId}, {"player_id", playerId}, {"sub_app_id", subAppId}, {"time", time}});
  if (!body) {
    LogNotFormValue("sendQuery", {{"app_id", appId}, {"player_id", playerId}, {"sub_app_id", subAppId}});
    return Refused(id_code::kFormRefused, std::move(callbackHandler), std::move(errorHandler));
  }
  return Send(Url + QueryName, GetSendStr(*body, AppSecret), std::move(callbackHandler), std::move(errorHandler));
}

std::shared_ptr<IRequest> IdAuthentic::sendLoginReport() {
  if (!idInfo || idInfo->pi.empty()) {
    engine::Log::Warn("sendLoginReport: no verified result to report");
    return nullptr;
  }
  const std::string appId = std::to_string(SDKManager::GetAppID());
  const std::string subAppId = std::to_string(SDKManager::GetSubAppID());
  const std::string playerId = PlayerId();
  const std::string time = std::to_string(TimeField());
  const std::optional<std::string> body = id_rules::FormBody(
      {{"app_id", appId}, {"pi", idInfo->pi}, {"player_id", playerId}, {"sub_app_id", subAppId}, {"time", time}});
  if (!body) {
    LogNotFormValue("sendLoginReport",
                    {{"app_id", appId}, {"pi", idInfo->pi}, {"player_id", playerId}, {"sub_app_id", subAppId}});
    return nullptr;
  }
  return Send(Url + Login, GetSendStr(*body, AppSecret), {}, {});
}

std::shared_ptr<IDRequest> IdAuthentic::Send(const std::string& url, const std::string& data,
                                             IDRequest::CallbackHandler callbackHandler,
                                             IDRequest::ErrorHandler errorHandler) {
  if (data.empty()) return nullptr;
  engine::HttpRequest http{.method = engine::HttpMethod::Post,
                           .url = url,
                           .headers = {{"Content-Type", kFormContentType}},
                           .body = _cryption->ConductEncryption(data),
                           .timeoutSeconds = static_cast<double>(Timeout)};
  // The path names the request in log lines; the address itself is a setting and stays out.
  const size_t slash = url.find_last_of('/');
  auto request = std::make_shared<IDRequest>(std::move(http), _cryption, std::move(callbackHandler),
                                             std::move(errorHandler),
                                             slash == std::string::npos ? url : url.substr(slash + 1));
  request->Send(static_cast<float>(Timeout));
  _requests.push_back(request);
  return request;
}

void IdAuthentic::AddErrorMessage(const std::optional<NetError>& error) {
  if (!error) return;
  engine::Log::Error("id:" + std::to_string(error->errorCode) + ", msg:" + engine::Log::Outside(error->errorMsg));
  _errors.push_back(*error);
}

std::optional<NetError> IdAuthentic::ConsumeError() {
  if (_errors.empty()) return std::nullopt;
  NetError error = std::move(_errors.front());
  _errors.pop_front();
  return error;
}

void IdAuthentic::Update(float dt) {
  // Up to the count at the start: a handler may send the next request, which waits a frame.
  const size_t count = _requests.size();
  for (size_t i = 0; i < count; ++i) {
    std::shared_ptr<IDRequest> request = _requests[i];
    request->Update(dt);
    if (request->Remove()) {
      if (request->CallbackAttached()) AddErrorMessage(request->Error());
      request->Detach();
      _remove.push_back(request);
    }
  }
  if (_remove.empty()) return;
  std::erase_if(_requests,
                [&](const auto& r) { return std::find(_remove.begin(), _remove.end(), r) != _remove.end(); });
  _remove.clear();
}
