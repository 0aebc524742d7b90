// The WeChat binding and the payouts: the host's login answer ("openId:userId"), and the game
// server's answers to "bindwechat" and "withdraw" as WeChatUtil reads them, through the game's
// client on a fake transport. The first byte picks the case, the second a payout id or status.
//
// Properties: a login answer is stored exactly when it is two non-empty identifiers joined by one
// colon, and only then is the binding sent; the account counts as bound exactly when the answer
// parses and says so; a payout runs exactly one of its caller's two actions, success exactly when
// the answer parses and says so, and the record then holds the server's figures as sent; nothing
// stays marked as on its way.
#include <memory>
#include <string>

#include "engine/http.h"
#include "engine/json.h"
#include "game_core.h"
#include "online/bridge/sdk_manager.h"
#include "online/network/net_messages.h"
#include "online/network/network.h"
#include "online/wechat/wechat_util.h"

namespace {

struct WeChat {
  WeChat() {
    SDKManager::SetInAudit(false);
    core.FreshStore();
    core.data->Init();
    net = core.services->AddComponent<NetWork>();
    util = core.services->AddComponent<WeChatUtil>();
  }

  // A transport of its own for each input; the last request sent is answered with (code, body).
  void Fresh() {
    auto fake = std::make_unique<engine::FakeHttpClient>();
    http = fake.get();
    core.Engine().SetHttp(std::move(fake));
  }
  void Answer(long code, std::string body) {
    FUZZ_CHECK(!http->Started().empty(), "nothing was sent");
    http->Answer(http->Started().size() - 1, code, std::move(body));
    core.Engine().Tick(1.0f / 60.0f);
  }
  static std::string Success(const std::string& msg) { return engine::ToJsonText(Response{kResponseSuccess, msg}); }
  // The message as the client reads it out of that envelope (bytes that are not UTF-8 are written
  // as U+FFFD).
  static std::string Carried(const std::string& msg) {
    Response envelope;
    FUZZ_CHECK(engine::ParseRecord(Success(msg), envelope), "an envelope we wrote does not parse");
    return envelope.msg;
  }

  PlayerData& Player() { return *core.data->PlayerData(); }

  fuzz::GameCore core;
  NetWork* net = nullptr;
  WeChatUtil* util = nullptr;
  engine::FakeHttpClient* http = nullptr;
};

bool TwoIdentifiers(const std::string& text) {
  const size_t colon = text.find(':');
  return colon != std::string::npos && colon > 0 && colon + 1 < text.size() && text.find(':', colon + 1) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static WeChat w;
  if (size < 2) return 0;
  const std::string text(fuzz::Text(bytes + 2, size - 2));
  w.Fresh();
  PlayerData& player = w.Player();
  switch (bytes[0] % 4) {
    case 0: {
      player.OpenId.clear();
      player.UserId.clear();
      w.util->WLoginCallback(text);
      const bool formed = TwoIdentifiers(text);
      if (formed) {
        const size_t colon = text.find(':');
        FUZZ_CHECK(player.OpenId == text.substr(0, colon) && player.UserId == text.substr(colon + 1),
                   "the identifiers were stored otherwise: " + fuzz::Shown(text));
      } else {
        FUZZ_CHECK(player.OpenId.empty() && player.UserId.empty(), "a malformed login was stored: " + fuzz::Shown(text));
      }
      FUZZ_CHECK(w.http->Started().size() == (formed ? 1u : 0u), "bindings sent for " + fuzz::Shown(text));
      if (formed) w.Answer(500, "");
      FUZZ_CHECK(!w.util->Binding(), "still binding after the answer");
      break;
    }
    case 1: {
      player.OpenId = "open-1";
      player.UserId = "user-1";
      player.BindWeChat = false;
      w.util->RealBindWeChat();
      w.Answer(200, WeChat::Success(text));
      BindWeChatResp said;
      const bool bound = engine::ParseRecord(WeChat::Carried(text), said) && said.success;
      FUZZ_CHECK(player.BindWeChat == bound, "bound " + std::to_string(player.BindWeChat) + " for " + fuzz::Shown(text));
      FUZZ_CHECK(!w.util->Binding(), "still binding after the answer");
      break;
    }
    default: {
      const int id = 1 + bytes[1];
      player.AdCoin = -7;
      player.TotalADCount = -7;
      int successes = 0;
      int failures = 0;
      w.util->WithDraw(id, "fuzz", [&] { ++successes; }, [&] { ++failures; });
      FUZZ_CHECK(w.util->InFlight(id), "the payout is not on its way");
      const bool plainAnswer = bytes[0] % 4 == 2;
      w.Answer(plainAnswer ? 200 : 200 + bytes[1] % 4 * 100, plainAnswer ? WeChat::Success(text) : text);
      FUZZ_CHECK(successes + failures == 1, std::to_string(successes) + " successes and " + std::to_string(failures) +
                                                " failures for " + fuzz::Shown(text));
      FUZZ_CHECK(!w.util->InFlight(id), "the payout stays on its way");
      WithdrawResp said;
      if (plainAnswer && engine::ParseRecord(WeChat::Carried(text), said)) {
        FUZZ_CHECK(successes == (said.success ? 1 : 0), "the payout's outcome is not the server's");
        FUZZ_CHECK(player.AdCoin == said.adCoin && player.TotalADCount == said.adCount, "the server's figures were not stored");
      } else if (plainAnswer) {
        FUZZ_CHECK(successes == 0, "an answer that does not parse paid out");
      }
      break;
    }
  }
  return 0;
}
