// The reference server's real-name service as its listener hands requests over: the endpoint from
// the path and the raw form body. The input's first byte picks the endpoint and whether the harness
// signs the rest with the service's secret (so that inputs get past the signature and reach the
// form's rules); the rest is the body.
//
// Properties: the service answers 200 with a CheckIDResp (or 503 when its store failed); every
// code is success or one of the service's own; a success only ever answers a body that carries the
// right signature over the rest of it; an answer never shows an identity number beyond its last
// four characters, and a minor's not even those; `md5_id_card` is empty or 32 lower-case hex
// digits; an answer to a query or a login report shows a name's first character only.
#include <fuzzer/FuzzedDataProvider.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/json.h"
#include "fuzz_support.h"
#include "online/realname/id_messages.h"
#include "server/game_server.h"

namespace {

struct Service {
  Service() {
    fuzz::Setup();
    folder = (std::filesystem::temp_directory_path() / "dumpling-fuzz-realname-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    ServerOptions options = ServerOptions::FromSettings();
    options.host = "127.0.0.1";
    options.port = 0;
    options.dataDir = folder;
    options.logSink = [](const std::string&) {};
    secret = options.appSecret;
    server = std::make_unique<GameServer>(options);
    std::string error;
    if (!server->Start(error)) {
      std::fprintf(stderr, "the server did not start: %s\n", error.c_str());
      std::abort();
    }
  }
  ~Service() {
    server.reset();
    std::filesystem::remove_all(folder);
  }

  std::string folder;
  std::string secret;
  std::unique_ptr<GameServer> server;
};

constexpr const char* kEndpoints[] = {id_path::kCheckID, id_path::kQueryName, id_path::kLogin};

bool SignedRight(const std::string& body, const std::string& secret) {
  const size_t at = body.rfind("&sign=");
  return at != std::string::npos && id_rules::Signature(body.substr(0, at), secret) == body.substr(at + 6);
}

bool Masked(const std::string& number) {
  for (size_t i = 0; i + 4 < number.size(); ++i)
    if (number[i] != '*') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Service service;
  FuzzedDataProvider in(data, size);
  const uint8_t pick = in.ConsumeIntegral<uint8_t>();
  const std::string rest = in.ConsumeRemainingBytesAsString();

  httplib::Request request;
  request.method = "POST";
  request.path = std::string("/") + kEndpoints[pick % std::size(kEndpoints)];
  request.body = (pick & 0x80) != 0 ? id_rules::Sign(rest, service.secret) : rest;
  httplib::Response response;
  service.server->HandleRealNameRequest(request, response);

  FUZZ_CHECK(response.status == 200 || response.status == 503, "status " + std::to_string(response.status));
  if (response.status != 200) return 0;
  CheckIDResp answer;
  FUZZ_CHECK(engine::ParseRecord(response.body, answer), fuzz::Shown(response.body));
  FUZZ_CHECK(answer.code == id_code::kOk || (answer.code >= id_code::kRefused && answer.code <= id_code::kNumberHeld),
             "code " + std::to_string(answer.code));
  if (answer.code == id_code::kOk)
    FUZZ_CHECK(SignedRight(request.body, service.secret), "a success for a body without its signature: " +
                                                              fuzz::Shown(request.body));
  FUZZ_CHECK(Masked(answer.data.id_card), "an answer shows a number: " + fuzz::Shown(answer.data.id_card));
  if (answer.code == id_code::kOk && answer.data.age <= kIdMinorAge)
    FUZZ_CHECK(answer.data.id_card.find_first_not_of('*') == std::string::npos,
               "a minor's answer shows part of the number: " + fuzz::Shown(answer.data.id_card));
  const std::string& digest = answer.data.ids.md5_id_card;
  FUZZ_CHECK(digest.empty() || (digest.size() == 32 && digest.find_first_not_of("0123456789abcdef") == std::string::npos),
             "md5_id_card out of form: " + fuzz::Shown(digest));
  if (request.path != std::string("/") + id_path::kCheckID)
    FUZZ_CHECK(id_rules::MaskName(answer.data.real_name) == answer.data.real_name,
               "an answer shows a name: " + fuzz::Shown(answer.data.real_name));
  return 0;
}
