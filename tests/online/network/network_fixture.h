#pragma once
// The game-server client on a game core, with the fake HTTP client under it, and the pieces of a
// server's answer (the envelope, enciphered under a key).
#include <memory>
#include <string>

#include "core/storage/cryption.h"
#include "engine/http.h"
#include "engine/json.h"
#include "online/network/network.h"
#include "support/game_fixture.h"
#include "support/handler_calls.h"


inline std::string EnvelopeText(const std::string& status, const std::string& msg) {
  engine::OrderedJson j;
  j["status"] = status;
  j["msg"] = msg;
  return j.dump();
}

inline std::string Sealed(const std::string& key, const std::string& text) {
  if (key.empty()) return text;
  return Cryption(key).ConductEncryption(text);
}

inline std::string Opened(const std::string& key, const std::string& text) {
  if (key.empty()) return text;
  return Cryption(key).ConductDecrypt(text).value_or("<does not decipher>");
}

inline std::string ConnectAnswerText(const std::string& token, const std::string& signKey, int adCoin = 7,
                                     int adCount = 3, bool guest = false) {
  engine::OrderedJson j;
  j["token"] = token;
  j["signKey"] = signKey;
  j["adCoin"] = adCoin;
  j["adCount"] = adCount;
  j["guest"] = guest;
  return j.dump();
}

inline std::string NetErrorText(int code, const std::string& msg, int action) {
  engine::OrderedJson j;
  j["errorCode"] = code;
  j["errorMsg"] = msg;
  j["action"] = action;
  return j.dump();
}

inline const std::string kServerKey = "0123456789abcdef";

class NetWorkFixture : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    host.strings["getGameId"] = "game-7";
    NewPlayer();
    auto fake = std::make_unique<engine::FakeHttpClient>();
    http = fake.get();
    engine_->SetHttp(std::move(fake));
    net = services->AddComponent<NetWork>();
    net->Url = "http://127.0.0.1:1/game/";
    net->Timeout = 2;
  }

  // A new game core, client and fake, for the next case of a table.
  void Fresh() {
    TearDown();
    SetUp();
  }

  // The text key the connect and the audit report go under.
  static std::string TextKey() { return AES::Key(); }

  const engine::HttpRequest& Sent(size_t index) const { return http->Started().at(index)->request(); }
  static std::string Header(const engine::HttpRequest& r, const std::string& name) {
    for (const auto& [n, v] : r.headers)
      if (n == name) return v;
    return "<absent>";
  }

  engine::FakeHttpClient* http = nullptr;
  NetWork* net = nullptr;
};
