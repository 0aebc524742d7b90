// What the host application says to the game: its answers to adverts and to the WeChat login
// (messages by name with one text), and the texts the game reads from it (the enciphered "getAs"
// text, the review end date). The first byte picks the message; the rest is its text.
//
// Properties: a rewarded video the host answered with any text pays the player exactly once, and the
// impression record passed on to the game server is the host's record as it parsed (record -> text
// -> record), or an empty one; a full-screen advert's waiter hears exactly once, skipped unless the
// text is "true"; the login's waiter hears the text as sent; a message of another name is refused;
// the shared text cipher gives back what it enciphered; the review flag goes on only for a readable
// date ahead of now.
#include <string>

#include "core/storage/cryption.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/host.h"
#include "engine/json.h"
#include "engine/prefs_store.h"
#include "fuzz_support.h"
#include "online/bridge/game_server_port.h"
#include "online/bridge/sdk_manager.h"

namespace {

class FuzzHost final : public engine::HostBridge {
 public:
  std::string text;
  void Call(const std::string&, const std::vector<engine::HostArg>&) override {}
  int CallInt(const std::string&) override { return 0; }
  bool CallBool(const std::string&) override { return false; }
  std::string CallString(const std::string&) override { return text; }
};

class Reports final : public IGameServerPort {
 public:
  int sent = 0;
  std::string id;
  std::string body;
  void Send(const std::string& what, const std::string& jsonText) override {
    ++sent;
    id = what;
    body = jsonText;
  }
};

struct Bridge {
  Bridge() {
    fuzz::Setup();
    engine::Clock::Set(*engine::ParseDateTime("2026-05-04 10:00:00"));
    SDKManager::SetActivity(&host);
    SDKManager::SetGameServer(&reports);
    engine::PrefsStore::SetCurrent(&store);
    sdk = engine.CreateNode("Services")->AddComponent<SDKManager>();
  }
  engine::Engine engine;
  FuzzHost host;
  Reports reports;
  engine::MemoryPrefsStore store;
  SDKManager* sdk = nullptr;
};

void RewardedVideo(Bridge& b, AdType type, SyncAdType booked, const std::string& text) {
  int paid = 0;
  b.reports = Reports{};
  b.sdk->PlayVideoAd(type, [&paid] { ++paid; });
  FUZZ_CHECK(b.sdk->VideoPending(), "the video was not asked for");
  b.sdk->ReceiveHostMessage("PlayVideoCallBack", text);
  FUZZ_CHECK(!b.sdk->VideoPending(), "the video still waits after the answer");
  FUZZ_CHECK(paid == (text.empty() ? 0 : 1), "paid " + std::to_string(paid) + " times for " + fuzz::Shown(text));
  if (text.empty()) {
    FUZZ_CHECK(b.reports.sent == 0, "a failed video was reported");
    return;
  }
  FUZZ_CHECK(b.reports.sent == 1 && b.reports.id == "addadcount", "the watched video was not reported once");
  AddAdCountReq report;
  FUZZ_CHECK(engine::ParseRecord(b.reports.body, report), "the report does not parse: " + fuzz::Shown(b.reports.body));
  FUZZ_CHECK(report.adType == static_cast<int>(booked), "booked as " + std::to_string(report.adType));
  AAdInfo info;
  if (!engine::ParseRecord(text, info)) info = AAdInfo{};
  FUZZ_CHECK(engine::ToJsonText(report.aAdInfo) == engine::ToJsonText(info),
             "the impression record changed on its way: " + fuzz::Shown(b.reports.body));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static Bridge b;
  if (size == 0) return 0;
  const std::string text(fuzz::Text(bytes + 1, size - 1));
  switch (bytes[0] % 8) {
    case 0: RewardedVideo(b, AdType::DoubleMoney, SyncAdType::Normal, text); break;
    case 1: RewardedVideo(b, AdType::ADWithDrawVideoTL, SyncAdType::DailyBenifit, text); break;
    case 2: {
      int heard = 0;
      bool skipped = false;
      b.sdk->PlayFullScreenAd([&](bool skip) { ++heard; skipped = skip; });
      b.sdk->ReceiveHostMessage("PlayFullScreenCallBack", text);
      FUZZ_CHECK(heard == 1 && skipped == (text == "true"), "full-screen answer " + fuzz::Shown(text));
      break;
    }
    case 3: {
      std::string heard = "(nothing)";
      b.sdk->WLogin([&](const std::string& code) { heard = code; });
      b.sdk->ReceiveHostMessage("WLoginCallBack", text);
      FUZZ_CHECK(heard == text, "the login heard " + fuzz::Shown(heard));
      break;
    }
    case 4: {
      const bool known = text == "PlayVideoCallBack" || text == "PlayFullScreenCallBack" || text == "WLoginCallBack";
      if (!known) FUZZ_CHECK(!b.sdk->ReceiveHostMessage(text, text), "a message named " + fuzz::Shown(text) + " was taken");
      break;
    }
    case 5: {
      b.host.text = text;
      const std::string plain = SDKManager::GetAs();
      const std::optional<std::string> again = AES::Decrypt(AES::Encrypt(plain));
      FUZZ_CHECK(again && *again == plain, "the text cipher did not give back " + fuzz::Shown(plain));
      const std::optional<std::string> own = AES::Decrypt(AES::Encrypt(text));
      FUZZ_CHECK(own && *own == text, "the text cipher did not give back " + fuzz::Shown(text));
      break;
    }
    case 6: {
      b.host.text = text;
      SDKManager::SetInAudit(false);
      SDKManager::CheckAuditTime();
      const std::optional<engine::DateTime> end = engine::ParseDate(text);
      const bool ahead = end && *end > engine::Clock::Now();
      FUZZ_CHECK(SDKManager::InAudit() == ahead, "review flag for the date " + fuzz::Shown(text));
      SDKManager::SetInAudit(false);
      break;
    }
    default: {
      // Messages posted from the host's thread wait for the next frame.
      SDKManager::PostHostMessage("PlayFullScreenCallBack", text);
      b.engine.Tick(0.0f);
      break;
    }
  }
  return 0;
}
