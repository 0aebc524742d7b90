// The game server's answers as the game's client reads them: the HTTP status, the cipher (none
// before the first connect, the text key for the connect, the connection's own key after it), the
// envelope, the refusal's NetError and the connect answer. Every request goes through a fake
// transport that answers it with the input. The first byte picks the case.
//
// Properties: every request hears exactly one of its two handlers, once; a connect hears its
// callback once, and a connect that says it succeeded has left the client with a cipher that works.
#include <memory>
#include <string>

#include "core/storage/cryption.h"
#include "engine/engine.h"
#include "engine/http.h"
#include "engine/json.h"
#include "engine/node.h"
#include "fuzz_support.h"
#include "online/bridge/sdk_manager.h"
#include "online/network/network.h"

namespace {

// The connection key the good connect answer hands out.
constexpr const char* kSignKey = "0123456789abcdef";

struct Client {
  Client() {
    fuzz::Setup();
    SDKManager::SetInAudit(false);
  }

  // A client of its own for each input, on a transport of its own.
  void Start() {
    auto fake = std::make_unique<engine::FakeHttpClient>();
    http = fake.get();
    engine.SetHttp(std::move(fake));
    node = engine.CreateNode("Net");
    net = node->AddComponent<NetWork>();
  }
  void Stop() {
    engine::Destroy(node);
    engine.Tick(0.0f);
  }

  // Answers the last request sent and runs the frame that reads the answer.
  void Answer(long code, std::string body) {
    FUZZ_CHECK(!http->Started().empty(), "nothing was sent");
    http->Answer(http->Started().size() - 1, code, std::move(body));
    engine.Tick(1.0f / 60.0f);
  }

  // Sends one request and answers it; exactly one handler must hear of it.
  void Request(const std::string& id, const std::string& json, long code, std::string body) {
    int successes = 0;
    int failures = 0;
    net->Send(id, json, [&](const std::string&) { ++successes; }, [&] { ++failures; });
    Answer(code, std::move(body));
    FUZZ_CHECK(successes + failures == 1, id + ": " + std::to_string(successes) + " successes and " +
                                              std::to_string(failures) + " failures");
    FUZZ_CHECK(code == 200 || successes == 0, id + ": an answer with status " + std::to_string(code) + " succeeded");
  }

  // Connects with `body` as the answer; the connect's callback must hear once.
  bool Connect(std::string body) {
    int heard = 0;
    bool ok = false;
    net->Connect("fuzz-player", [&](bool result) {
      ++heard;
      ok = result;
    });
    Answer(200, std::move(body));
    FUZZ_CHECK(heard == 1, "the connect heard " + std::to_string(heard) + " times");
    FUZZ_CHECK(ok == net->Connected(), "the connect's callback and the client disagree");
    if (ok) {
      const std::string probe = R"({"probe":1})";
      const std::shared_ptr<ICryption>& cipher = net->CurrentCryption();
      const std::optional<std::string> back = cipher->ConductDecrypt(cipher->ConductEncryption(probe));
      FUZZ_CHECK(back && *back == probe, "the connection's cipher does not work");
    }
    return ok;
  }

  engine::Engine engine;
  engine::FakeHttpClient* http = nullptr;
  engine::Node* node = nullptr;
  NetWork* net = nullptr;
};

std::string GoodConnect() {
  const ConnectResp answer{"token-1", kSignKey, 3, 4, true};
  return AES::Encrypt(engine::ToJsonText(Response{kResponseSuccess, engine::ToJsonText(answer)}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static Client client;
  if (size < 2) return 0;
  const std::string text(fuzz::Text(bytes + 2, size - 2));
  client.Start();
  switch (bytes[0] % 6) {
    case 0: client.Request(net_id::kSyncAdCount, "", 200, text); break;          // plain, before any connect
    case 1: client.Request(net_id::kAddAdCount, "{}", 200 + bytes[1] % 4 * 100, text); break;
    case 2: client.Connect(AES::Encrypt(text)); break;                            // the envelope under the text key
    case 3: client.Connect(text); break;                                          // the enciphered text itself
    case 4: {
      // An envelope under the connection's own key.
      FUZZ_CHECK(client.Connect(GoodConnect()), "the good connect failed");
      client.Request(net_id::kWithdraw, "{}", 200, Cryption(kSignKey).ConductEncryption(text));
      break;
    }
    default: {
      // The connect answer's record inside a good envelope.
      client.Connect(AES::Encrypt(engine::ToJsonText(Response{kResponseSuccess, text})));
      break;
    }
  }
  client.Stop();
  return 0;
}
