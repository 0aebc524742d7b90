#pragma once
// The start page's flow as the game boots it, for the targets of its three answers: a new engine
// for every input with the run-wide services the page reads (bridge, texts, record owner, game-server
// client) over a fake transport, a new in-memory store, a host that asks for the update check, a
// real-name step that only notes the secret it is handed, and the page on a node of its own (no
// scene: its panels are not there, which it logs and goes on without).
#include <memory>
#include <optional>
#include <variant>
#include <string>
#include <vector>

#include "core/tables/table_manager.h"
#include "core/text/localization_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/host.h"
#include "engine/http.h"
#include "engine/json.h"
#include "engine/node.h"
#include "engine/prefs_store.h"
#include "engine/random.h"
#include "engine/settings.h"
#include "fuzz_support.h"
#include "online/bridge/sdk_manager.h"
#include "online/network/net_messages.h"
#include "online/network/network.h"
#include "player/data_manager.h"
#include "ui/startup/real_name_check.h"
#include "ui/startup/start_page.h"

namespace fuzz {

// The build the store starts at: the host's version, as on a first start.
inline constexpr int kAppVersion = 1;
inline constexpr const char* kServerUrl = "http://127.0.0.1:9/";

class StartHost final : public engine::HostBridge {
 public:
  void Call(const std::string& method, const std::vector<engine::HostArg>& args) override {
    if (method == "openURL" && args.size() == 1 && std::holds_alternative<std::string>(args[0]))
      opened.push_back(std::get<std::string>(args[0]));
  }
  int CallInt(const std::string& method) override { return method == "getVersion" ? kAppVersion : 0; }
  bool CallBool(const std::string& method) override { return method == "checkUpdate"; }
  std::string CallString(const std::string& method) override { return method == "getGameId" ? "fuzz-game" : ""; }
  std::vector<std::string> opened;  // the addresses the game had the host open
};

// Notes what the page hands the real-name step; the step itself goes straight on.
class SecretNotes final : public RealNameCheck {
 public:
  void SetAppSecret(const std::string& enciphered) override { secrets.push_back(enciphered); }
  void Check(StartPage& page) override { page.ProceedToConnect(); }
  void SendLoginReport() override {}
  std::vector<std::string> secrets;
};

class StartFlow {
 public:
  StartFlow() {
    Setup();
    engine::Settings::Set("server.url", kServerUrl);
    SDKManager::SetActivity(&host);
    RealNameCheck::Install(&notes);
  }

  // A first start: nothing stored, the shipped tables, the page about to ask for the version record.
  void Boot() {
    page = nullptr;
    _engine.reset();
    // Nothing holds a row of the last input's tables any more.
    TableManager::ReleaseRetired();
    engine::Clock::Set(*engine::ParseDateTime("2026-05-04 10:00:00"));
    engine::Random::Seed(1);
    SDKManager::SetInAudit(false);
    notes.secrets.clear();
    host.opened.clear();
    _store = std::make_unique<engine::MemoryPrefsStore>();
    engine::PrefsStore::SetCurrent(_store.get());
    engine::PrefsStore::SetBackup(nullptr);
    // The tables come with the page's Start, as in the game.
    _engine = std::make_unique<engine::Engine>();
    auto fake = std::make_unique<engine::FakeHttpClient>();
    http = fake.get();
    _engine->SetHttp(std::move(fake));
    engine::Node* services = _engine->CreateNode("Services");
    services->AddComponent<SDKManager>();
    lang = services->AddComponent<LocalizationManager>();
    data = services->AddComponent<DataManager>();
    services->AddComponent<NetWork>();
    page = _engine->CreateNode("StartPage")->AddComponent<StartPage>();
  }

  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) _engine->Tick(1.0f / 60.0f);
  }

  // The transfer not answered yet whose address ends with `suffix`, waiting a few frames for it.
  std::optional<size_t> Open(const std::string& suffix, int frames = 5) {
    for (int i = 0;; ++i) {
      const auto& started = http->Started();
      for (size_t k = 0; k < started.size(); ++k) {
        const std::string& url = started[k]->request().url;
        if (!started[k]->done() && url.ends_with(suffix)) return k;
      }
      if (i == frames) return std::nullopt;
      Frame();
    }
  }
  // Answers the open request to ...`suffix`; the page has read it when this returns.
  void Answer(const std::string& suffix, long code, const std::string& body) {
    const std::optional<size_t> open = Open(suffix);
    FUZZ_CHECK(open.has_value(), "the page sent no request to ..." + suffix + " (state " +
                                     std::to_string(static_cast<int>(page->GetState())) + ")");
    http->Answer(*open, code, body);
    Frame();
  }
  size_t Sent() const { return http->Started().size(); }

  engine::MemoryPrefsStore& Store() { return *_store; }

  static std::string VersionText(int version, int updateType, int audit = 0, int checkIds = 0) {
    return engine::ToJsonText(
        VersionJson{version, updateType, std::string(kServerUrl) + "tables", audit, checkIds, "c2VjcmV0"});
  }

  StartHost host;
  SecretNotes notes;
  StartPage* page = nullptr;
  DataManager* data = nullptr;
  LocalizationManager* lang = nullptr;
  engine::FakeHttpClient* http = nullptr;

 private:
  std::unique_ptr<engine::MemoryPrefsStore> _store;
  std::unique_ptr<engine::Engine> _engine;
};

}  // namespace fuzz
