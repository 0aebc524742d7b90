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
    : PumpedRequest(std::move(request), std::move(name)),
      _cryption(std::move(cryption)),
      _callbackHandler(std::move(callback)),
      _errorHandler(std::move(error)) {}

void IDRequest::DropHandlers() {
  _callbackHandler = nullptr;
  _errorHandler = nullptr;
}

// The handler is moved out before Finish clears it and runs on a finished request. The code
// reaches that handler alone: with the callback gone, IdAuthentic::Update queues nothing.
void IDRequest::Fail(int code) {
  ErrorHandler handler = std::move(_errorHandler);
  Finish();
  if (handler) handler(code);
}

bool IDRequest::EndsBeforeAnswer() {
  if (!_refused) return false;
  Fail(*_refused);
  return true;
}

void IDRequest::GaveUp() {
  _error = IdTransportError();
  engine::Log::Error("HandleTimeout:" + engine::Log::Outside(_error->errorMsg));
  if (ErrorHandler handler = _errorHandler) handler(id_code::kTransport);
}

void IDRequest::Answered(const engine::HttpTransfer& answer) {
  if (answer.isHttpError() || answer.isNetworkError() || answer.responseCode() != 200) {
    _error = IdTransportError();
    engine::Log::Error(Name() + " failed: responseCode:" + std::to_string(answer.responseCode()) +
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
    engine::Log::Error(Name() + " answer is not a CheckIDResp (" + std::to_string(answer.body().size()) +
                       " bytes)" + (why.empty() ? std::string() : ": " + engine::Log::Outside(why)));
    Fail(id_code::kTransport);
    return;
  }
  if (resp.code != id_code::kOk) {
    engine::Log::Error(Name() + " refused: code " + std::to_string(resp.code));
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
  // The present value is the default, so a missing setting leaves the time-out as it was.
  Timeout = engine::Settings::GetInt("idauth.timeoutSeconds", Timeout);
  // A later setAppSecret replaces this value; called before Awake, its secret would be overwritten
  // here.
  AppSecret = engine::Settings::Get("idauth.app_secret");
}

// Every failure returns before `idInfo` is touched: nothing stored, no DataManager, text that does
// not decipher or a record that does not parse all leave the state as it was. Call it only once
// the DataManager exists, or the stored result is skipped.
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

// The copy in memory is set first, so idState and sendLoginReport use the new result even when
// enciphering or storing fails. An empty cipher text counts as failure and is not written, which
// keeps the previously stored result.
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

// AppSecret changes only after the new text has deciphered to something non-empty. Requests
// already sent are not affected, as their bodies were signed when they were built.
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

// 0 without a result, 1 for an age up to and including kIdMinorAge, 2 while the result is pending,
// 3 for any other status. Age is tested first: a pending result at exactly kIdMinorAge gives 1,
// and one above that age gives 2.
int IdAuthentic::idState() const {
  if (!idInfo) return 0;
  if (idInfo->age <= kIdMinorAge) return 1;
  return idInfo->status == kIdStatusPending ? 2 : 3;
}

// Empty when there is no player record yet; the senders then still post the `player_id` field,
// with no value.
std::string IdAuthentic::PlayerId() const {
  DataManager* data = DataManager::Instance();
  if (data == nullptr || data->PlayerData() == nullptr) return {};
  return data->PlayerData()->GUID;
}

// Whole-number division drops the last three digits: a time stamp of 1700000123456 gives
// 1700000123.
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
  _requests.Add(request);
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
  _requests.Add(request);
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
  _requests.Step(dt, [this](const std::optional<NetError>& error) { AddErrorMessage(error); });
}
