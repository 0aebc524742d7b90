#pragma once
// The client of the real-name verification service: the three signed form requests (verify a
// name and identity number, query the stored result, report a login), the result kept on the
// phone under "ID_KEPA" (the save cipher), and what that stored result says about the player
// (idState). The start flow decides what to do with it.
//
// Requests are tracked frame by frame like the game server's: a time-out from the setting
// "idauth.timeoutSeconds", and exactly one of the two handlers called for each, always from the
// frame step, in the order the requests were sent. The error handler hears a code: 1001 for no
// usable answer (time-out, network or HTTP error, an answer that does not read), 1002 when the
// client would not send the values, otherwise the service's own `code`.
//
// Form values go into the body as they are, unescaped, and the signature covers that same text.
// The name and the number are held to the form rules (id_rules), which leave no room for "&", "="
// or "%"; any other value holding one (the host's app ids, the record's player id, a stored pi)
// keeps the request from going out (1002, or no login report), so nothing can add a field to the
// signed body.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/storage/cryption.h"
#include "engine/http.h"
#include "engine/singleton.h"
#include "online/network/net_messages.h"
#include "online/network/network.h"
#include "online/realname/id_messages.h"

// One request to the verification service.
class IDRequest final : public PumpedRequest {
 public:
  using CallbackHandler = std::function<void(const IDInfo& info)>;
  using ErrorHandler = std::function<void(int code)>;

  IDRequest(engine::HttpRequest request, std::shared_ptr<ICryption> cryption, CallbackHandler callback,
            ErrorHandler error, std::string name);

  // Ends a request that was never sent with `code`, at its next frame step.
  void Refuse(int code) { _refused = code; }
  bool CallbackAttached() const override { return static_cast<bool>(_callbackHandler); }

 private:
  void Answered(const engine::HttpTransfer& answer) override;
  void GaveUp() override;
  bool EndsBeforeAnswer() override;
  void DropHandlers() override;
  void Fail(int code);

  std::shared_ptr<ICryption> _cryption;
  CallbackHandler _callbackHandler;
  ErrorHandler _errorHandler;
  std::optional<int> _refused;
};

class IdAuthentic : public engine::SingletonBehaviour<IdAuthentic> {
 public:
  static constexpr const char* kIdKey = "ID_KEPA";

  IdAuthentic();

  // The service's base address (paths are appended as they are), from "idauth.url"; when that is
  // empty, the game server's ("server.url").
  std::string Url;
  std::string CheckID = id_path::kCheckID;
  std::string QueryName = id_path::kQueryName;
  std::string Login = id_path::kLogin;
  // Seconds a request may take, from "idauth.timeoutSeconds".
  int Timeout = 3;
  std::optional<IDInfo> idInfo;

  // Reads the stored result. Nothing stored leaves idInfo as it is; a stored text that does not
  // decipher or parse is logged and leaves it as it is too (the service is then asked again).
  void LoadIDInfo();
  // Keeps `data` as the result and stores it under "ID_KEPA", enciphered with the save cipher.
  void setIDInfo(const IDInfo& data);
  // The secret from the version record, enciphered under the text key. One that does not decipher
  // (or an empty one) is logged and the secret in use stays.
  void setAppSecret(const std::string& str);
  // 0 nothing stored; 1 a minor (age 17 or less); 2 an adult still being checked (status 2);
  // 3 an adult otherwise.
  int idState() const;

  std::shared_ptr<IRequest> sendCheckID(const std::string& checkName, const std::string& checkId,
                                        IDRequest::CallbackHandler callbackHandler,
                                        IDRequest::ErrorHandler errorHandler);
  std::shared_ptr<IRequest> sendQuery(IDRequest::CallbackHandler callbackHandler,
                                      IDRequest::ErrorHandler errorHandler);
  // Without handlers: nobody reads the answer. Nothing is sent without a stored `pi`.
  std::shared_ptr<IRequest> sendLoginReport();

  // `str` + "&sign=" + the signature of `str` under `secret`.
  static std::string GetSendStr(const std::string& str, const std::string& secret);
  static std::string GetMD5WithString(const std::string& input);

  // Posts `data` (already signed) to `url`; none for empty data.
  std::shared_ptr<IDRequest> Send(const std::string& url, const std::string& data,
                                  IDRequest::CallbackHandler callbackHandler, IDRequest::ErrorHandler errorHandler);
  void AddErrorMessage(const std::optional<NetError>& error);
  std::optional<NetError> ConsumeError();

  // The secret requests are signed with now (tests; never logged).
  const std::string& CurrentSecret() const { return AppSecret; }
  int InFlight() const { return _requests.InFlight(); }

  // Whole seconds from local midnight of 1970-01-01 to the device clock's now.
  static int64_t TimeField();

 protected:
  void Awake() override;
  void Update(float dt) override;

 private:
  // A request that is not sent: its error handler hears `code` at the next frame step.
  std::shared_ptr<IDRequest> Refused(int code, IDRequest::CallbackHandler callbackHandler,
                                     IDRequest::ErrorHandler errorHandler);
  std::string PlayerId() const;

  std::string AppSecret;
  std::shared_ptr<ICryption> _cryption;
  RequestPump<IDRequest> _requests;
  std::deque<NetError> _errors;
};
