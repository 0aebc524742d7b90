// The reference server's game-server requests as its listener hands them over: the path or the
// "url" header that names the request, the token header, and the body, plain, under the text key,
// under a connection's own key or as it came. The input's first bytes pick those; the rest is the
// body (or, when the harness enciphers it, the text it enciphers).
//
// Properties: every answer has one of the statuses the server gives; every 200 answer is an
// envelope readable under a key the client holds, and a refusal's message is a NetError; a connect
// that succeeds hands out a token and a key the client's cipher takes.
#include <fuzzer/FuzzedDataProvider.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>
#include <string>

#include "core/storage/cryption.h"
#include "engine/json.h"
#include "fuzz_support.h"
#include "online/network/net_messages.h"
#include "server/game_server.h"

namespace {

struct Server {
  Server() {
    fuzz::Setup();
    folder = (std::filesystem::temp_directory_path() / "dumpling-fuzz-server-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    ServerOptions options = ServerOptions::FromSettings();
    options.host = "127.0.0.1";
    options.port = 0;
    options.dataDir = folder;
    options.logSink = [](const std::string&) {};
    textKey = options.textKey;
    server = std::make_unique<GameServer>(options);
    std::string error;
    if (!server->Start(error)) {
      std::fprintf(stderr, "the server did not start: %s\n", error.c_str());
      std::abort();
    }
    // One connection of our own, so that requests can come with a token and a key we know.
    httplib::Request request;
    request.method = "POST";
    request.path = "/connect";
    request.body = AES::Encrypt(engine::ToJsonText(ConnectReq{"fuzz-player", "fuzz-game"}));
    httplib::Response response;
    server->HandleGameRequest(request, response);
    ConnectResp answer;
    Response envelope;
    const auto plain = Cryption(textKey).ConductDecrypt(response.body);
    if (!plain || !engine::ParseRecord(*plain, envelope) || !engine::ParseRecord(envelope.msg, answer)) std::abort();
    token = answer.token;
    signKey = answer.signKey;
  }
  ~Server() {
    server.reset();
    std::filesystem::remove_all(folder);
  }

  std::string folder;
  std::string textKey;
  std::string token;
  std::string signKey;
  // The key of every connection the inputs opened, by its token: the fuzzer learns tokens from the
  // store's comparisons and sends them back, and their answers come under their own keys.
  std::map<std::string, std::string> opened;
  std::unique_ptr<GameServer> server;
};

constexpr const char* kIds[] = {net_id::kConnect, net_id::kCheckAudit, net_id::kAddAdCount, net_id::kSyncAdCount,
                                net_id::kBindWeChat};

std::string Pick(FuzzedDataProvider& in) {
  const size_t n = in.ConsumeIntegralInRange<size_t>(0, std::size(kIds));
  return n < std::size(kIds) ? kIds[n] : in.ConsumeRandomLengthString(24);
}

// The envelope in `body` under one of the keys the client can hold: none, the text key, ours, or
// that of the connection the request named.
std::optional<Response> Envelope(const Server& s, const std::string& body, const std::string& token) {
  std::vector<std::optional<std::string>> keys = {std::nullopt, s.textKey, s.signKey};
  if (const auto named = s.opened.find(token); named != s.opened.end()) keys.push_back(named->second);
  for (const std::optional<std::string>& key : keys) {
    std::optional<std::string> plain = key ? Cryption(*key).ConductDecrypt(body) : std::optional<std::string>(body);
    Response envelope;
    if (plain && engine::ParseRecord(*plain, envelope)) return envelope;
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static Server s;
  FuzzedDataProvider in(bytes, size);
  const uint8_t how = in.ConsumeIntegral<uint8_t>();
  httplib::Request request;
  request.method = "POST";
  request.remote_addr = "127.0.0.1";
  const std::string id = Pick(in);
  request.path = (how & 1) ? "/" + id : "/game/api/" + in.ConsumeRandomLengthString(16) + id;
  if (how & 2) request.headers.emplace("url", Pick(in));
  switch ((how >> 2) % 3) {
    case 0: break;
    case 1: request.headers.emplace("token", s.token); break;
    default: request.headers.emplace("token", in.ConsumeRandomLengthString(40)); break;
  }
  const std::string text = in.ConsumeRemainingBytesAsString();
  switch ((how >> 4) % 4) {
    case 0: request.body = text; break;
    case 1: request.body = text.empty() ? text : Cryption(s.textKey).ConductEncryption(text); break;
    case 2: request.body = text.empty() ? text : Cryption(s.signKey).ConductEncryption(text); break;
    default: request.body = text; break;
  }

  httplib::Response response;
  s.server->HandleGameRequest(request, response);
  const int status = response.status;
  FUZZ_CHECK(status == 200 || status == 400 || status == 401 || status == 404 || status == 503,
             "status " + std::to_string(status));
  if (status != 200) return 0;
  const std::optional<Response> envelope = Envelope(s, response.body, request.get_header_value("token"));
  FUZZ_CHECK(envelope.has_value(), "a 200 answer that is no envelope: " + fuzz::Shown(response.body));
  if (envelope->status != kResponseSuccess) {
    NetError refusal;
    FUZZ_CHECK(engine::ParseRecord(envelope->msg, refusal), "a refusal without a NetError: " + fuzz::Shown(envelope->msg));
    return 0;
  }
  ConnectResp connected;
  if (engine::ParseRecord(envelope->msg, connected) && !connected.token.empty()) {
    FUZZ_CHECK(connected.signKey.size() == kSignKeyLength, "a connect handed out the key " + fuzz::Shown(connected.signKey));
    s.opened[connected.token] = connected.signKey;
  }
  return 0;
}
