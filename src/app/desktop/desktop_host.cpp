#include "app/desktop/desktop_host.h"

#include <spawn.h>

#include <cmath>
#include <functional>
#include <map>
#include <utility>

#include "engine/engine.h"
#include "engine/hit_test.h"
#include "engine/json.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "engine/widgets.h"
#include "online/bridge/scripted_host.h"
#include "online/bridge/sdk_manager.h"

extern char** environ;

namespace {

// The design canvas, for an overlay root that was made without a size.
constexpr engine::Vec2 kCanvas{720.0f, 1280.0f};

// Sprite names of the host's own furniture; the colours do the rest.
constexpr const char* kPanelSprite = "host_panel";
constexpr const char* kButtonSprite = "host_button";

constexpr engine::Color kDark{0.08f, 0.08f, 0.1f, 0.92f};
constexpr engine::Color kPlaceholder{0.85f, 0.85f, 0.8f, 0.95f};
constexpr engine::Color kButton{0.95f, 0.95f, 0.95f, 1.0f};
constexpr engine::Color kLight{1.0f, 1.0f, 1.0f, 1.0f};
constexpr engine::Color kInk{0.2f, 0.2f, 0.2f, 1.0f};

engine::Label* AddLabel(engine::Node* parent, const std::string& name, const std::string& text, engine::Vec2 size,
                        engine::Vec3 position, float fontSize, engine::Color color) {
  engine::Node* n = parent->CreateChild(name);
  n->SetSize(size);
  n->SetLocalPosition(position);
  auto* label = n->AddComponent<engine::Label>();
  label->SetText(text);
  label->fontSize = fontSize;
  label->color = color;
  return label;
}

engine::Node* AddPanel(engine::Node* parent, const std::string& name, engine::Vec2 size, engine::Vec3 position,
                       engine::Color color) {
  engine::Node* n = parent->CreateChild(name);
  n->SetSize(size);
  n->SetLocalPosition(position);
  auto* image = n->AddComponent<engine::Image>();
  image->SetSprite(kPanelSprite);
  image->color = color;
  return n;
}

int SecondsLeft(float remaining) { return std::max(0, static_cast<int>(std::ceil(remaining))); }

std::string CountdownText(float remaining) { return "广告剩余 " + std::to_string(SecondsLeft(remaining)) + " 秒"; }

}  // namespace

// Lives on the overlay root: owns the panels, counts their time down every frame, and lets the
// host know when the root goes away with its engine.
class DesktopHostOverlay : public engine::Component {
 public:
  explicit DesktopHostOverlay(DesktopHost* host) : _host(host) {}
  ~DesktopHostOverlay() override { Detach(); }

  struct Timed {
    engine::Label* countdown = nullptr;  // none for the interstitial
    float remaining = 0;
    std::string message;                 // posted when the time is up; empty: nothing is posted
    std::string finished;
  };

  void Detach() {
    if (_host != nullptr && _host->_overlay == this) _host->_overlay = nullptr;
    _host = nullptr;
  }

  engine::Vec2 Area() const {
    const engine::Vec2 size = node()->Size();
    return (size.x > 0.0f && size.y > 0.0f) ? size : kCanvas;
  }

  // Shows `panel` under the name, replacing (without an answer) one already open under it.
  void Put(const std::string& name, engine::Node* panel) {
    Close(name);
    _panels[name] = panel;
    // Scenes loaded after the overlay was made are drawn above it otherwise.
    node()->SetAsLastSibling();
  }

  void Close(const std::string& name) {
    auto it = _panels.find(name);
    if (it == _panels.end()) return;
    // Hidden at once so a second tap in the same frame finds nothing; freed at the frame's end.
    it->second->SetActive(false);
    engine::Destroy(it->second);
    _panels.erase(it);
    _timed.erase(name);
  }

  engine::Node* Panel(const std::string& name) const {
    auto it = _panels.find(name);
    return it == _panels.end() ? nullptr : it->second;
  }

  // Counts the open panel down; when the time is up it closes and `message` (if any) is posted.
  void SetTimer(const std::string& name, Timed timed) { _timed[name] = std::move(timed); }

 protected:
  void Update(float dt) override {
    std::vector<std::string> over;
    for (auto& [name, t] : _timed) {
      t.remaining -= dt;
      if (t.countdown != nullptr) t.countdown->SetText(CountdownText(t.remaining));
      if (t.remaining <= 0.0f) over.push_back(name);
    }
    for (const std::string& name : over) {
      const Timed t = _timed[name];
      Close(name);
      if (!t.message.empty()) SDKManager::PostHostMessage(t.message, t.finished);
    }
  }

  void OnDestroy() override {
    _panels.clear();
    _timed.clear();
    Detach();
  }

 private:
  DesktopHost* _host;
  std::map<std::string, engine::Node*> _panels;
  std::map<std::string, Timed> _timed;
};

DesktopHost::DesktopHost(const std::string& dataDir) {
  if (!dataDir.empty()) _logPath = dataDir + "/host.log";
}

DesktopHost::~DesktopHost() {
  if (_overlay != nullptr) _overlay->Detach();
}

void DesktopHost::SetOverlayRoot(engine::Node* root) {
  if (_overlay != nullptr) {
    _overlay->Detach();
    _overlay = nullptr;
  }
  if (root == nullptr) return;
  if (root->Size().x <= 0.0f || root->Size().y <= 0.0f) root->SetSize(kCanvas);
  _overlay = root->AddComponent<DesktopHostOverlay>(this);
}

engine::Node* DesktopHost::Panel(const std::string& name) const {
  return _overlay != nullptr ? _overlay->Panel(name) : nullptr;
}

void DesktopHost::Call(const std::string& method, const std::vector<engine::HostArg>& args) {
  WriteLog(method, args);
  if (_overlay == nullptr) {
    // Nobody gave us a place to draw: make one on top of the running game.
    if (engine::Engine* e = engine::Engine::Current()) SetOverlayRoot(e->CreateNode("HostOverlay"));
  }
  if (method == "playVideoAd") {
    const int adType = !args.empty() && std::holds_alternative<int>(args[0]) ? std::get<int>(args[0]) : 0;
    OpenTimedAd("RewardVideoAd", "关闭", static_cast<float>(engine::Settings::GetDouble("host.video_seconds", 5.0)),
                "PlayVideoCallBack", engine::ToJsonText(StandInAdInfo(adType, ++_videos)), "");
  } else if (method == "playFullScreen") {
    OpenTimedAd("FullScreenAd", "跳过", static_cast<float>(engine::Settings::GetDouble("host.fullscreen_seconds", 5.0)),
                "PlayFullScreenCallBack", "false", "true");
  } else if (method == "showInteractionAd") {
    OpenInteraction();
  } else if (method == "showBannerAd") {
    OpenPlaceholder("BannerAd", "横幅广告", true);
  } else if (method == "closeBannerAd") {
    ClosePanel("BannerAd");
  } else if (method == "showFeedAd") {
    OpenPlaceholder("FeedAd", "信息流广告", false);
  } else if (method == "closeFeedAd") {
    ClosePanel("FeedAd");
  } else if (method == "wLogin") {
    Answer("WLoginCallBack", engine::Settings::Get("host.wechat"));
  } else if (method == "openURL") {
    OpenInBrowser(!args.empty() && std::holds_alternative<std::string>(args[0]) ? std::get<std::string>(args[0]) : "");
  }
}

void DesktopHost::OpenInBrowser(const std::string& url) {
  // The address comes from a server: only web addresses, handed to the desktop's opener as one
  // argument, never through a shell.
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
    engine::Log::Error("openURL: not a web address; nothing opened");
    return;
  }
  std::string opener = "xdg-open";
  std::string address = url;
  char* argv[] = {opener.data(), address.data(), nullptr};
  pid_t pid = 0;
  // Not waited for: the browser outlives the request, and the child is reaped when the game ends.
  if (posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ) != 0)
    engine::Log::Error("openURL: the desktop has no xdg-open to open the page with");
}

int DesktopHost::CallInt(const std::string& method) { return engine::Settings::GetInt("host." + method, 0); }

bool DesktopHost::CallBool(const std::string& method) {
  const std::string value = engine::Settings::Get("host." + method);
  return value == "true" || value == "1";
}

std::string DesktopHost::CallString(const std::string& method) { return engine::Settings::Get("host." + method); }

void DesktopHost::Answer(const std::string& message, const std::string& text) {
  SDKManager::PostHostMessage(message, text);
}

void DesktopHost::OpenTimedAd(const std::string& name, const std::string& buttonText, float seconds,
                              const std::string& message, const std::string& finished, const std::string& closed) {
  if (_overlay == nullptr) {
    engine::Log::Error("desktop host: nowhere to show the advert; answered as closed");
    Answer(message, closed);
    return;
  }
  if (!(seconds > 0.0f)) seconds = 1.0f;
  DesktopHostOverlay* overlay = _overlay;
  const engine::Vec2 area = overlay->Area();
  engine::Node* panel = AddPanel(overlay->node(), name, area, {}, kDark);
  // Modal: nothing of the game beneath takes a tap while the advert runs.
  panel->AddComponent<engine::RaycastBlocker>();
  AddLabel(panel, "Title", "广告", {area.x, 80.0f}, {0.0f, area.y * 0.1f, 0.0f}, 64.0f, kLight);
  engine::Label* countdown = AddLabel(panel, "Countdown", CountdownText(seconds), {area.x * 0.5f, 60.0f},
                                      {area.x * 0.2f, area.y * 0.5f - 70.0f, 0.0f}, 30.0f, kLight);

  engine::Node* close = AddPanel(panel, "CloseBtn", {140.0f, 64.0f}, {-area.x * 0.5f + 100.0f, area.y * 0.5f - 70.0f, 0.0f},
                                 kButton);
  close->GetComponent<engine::Image>()->SetSprite(kButtonSprite);
  AddLabel(close, "Text", buttonText, {140.0f, 64.0f}, {}, 30.0f, kInk);
  auto* button = close->AddComponent<engine::Button>();
  button->AddListener([overlay, name, message, closed] {
    overlay->Close(name);
    SDKManager::PostHostMessage(message, closed);
  });

  overlay->Put(name, panel);
  overlay->SetTimer(name, {countdown, seconds, message, finished});
}

void DesktopHost::OpenInteraction() {
  if (_overlay == nullptr) return;
  DesktopHostOverlay* overlay = _overlay;
  const engine::Vec2 area = overlay->Area();
  // Around the panel the game is held off, as on a phone; the panel itself closes on a tap.
  engine::Node* shade = overlay->node()->CreateChild("InteractionAd");
  shade->SetSize(area);
  shade->AddComponent<engine::RaycastBlocker>();
  engine::Node* panel = AddPanel(shade, "Panel", {area.x * 0.8f, area.y * 0.5f}, {}, kPlaceholder);
  AddLabel(panel, "Title", "插屏广告", {area.x * 0.8f, 80.0f}, {0.0f, 40.0f, 0.0f}, 48.0f, kInk);
  AddLabel(panel, "Hint", "点击关闭", {area.x * 0.8f, 50.0f}, {0.0f, -60.0f, 0.0f}, 26.0f, kInk);
  panel->AddComponent<engine::Button>()->AddListener([overlay] { overlay->Close("InteractionAd"); });
  overlay->Put("InteractionAd", shade);
  overlay->SetTimer("InteractionAd",
                    {nullptr, static_cast<float>(engine::Settings::GetDouble("host.interstitial_seconds", 3.0)), "", ""});
}

void DesktopHost::OpenPlaceholder(const std::string& name, const std::string& text, bool bottom) {
  if (_overlay == nullptr) return;
  if (_overlay->Panel(name) != nullptr) return;  // already up
  const engine::Vec2 area = _overlay->Area();
  // Banners hug the bottom edge; a feed advert sits in the lower part of a popup.
  const engine::Vec2 size = bottom ? engine::Vec2{area.x, area.y * 0.08f} : engine::Vec2{area.x * 0.9f, area.y * 0.18f};
  const float y = bottom ? -area.y * 0.5f + size.y * 0.5f : -area.y * 0.28f;
  engine::Node* panel = AddPanel(_overlay->node(), name, size, {0.0f, y, 0.0f}, kPlaceholder);
  AddLabel(panel, "Text", text, size, {}, 30.0f, kInk);
  _overlay->Put(name, panel);
  // Under any advert that holds the screen, as the phone's native views would lie.
  panel->SetAsFirstSibling();
}

void DesktopHost::ClosePanel(const std::string& name) {
  if (_overlay != nullptr) _overlay->Close(name);
}

void DesktopHost::WriteLog(const std::string& method, const std::vector<engine::HostArg>& args) {
  if (_logPath.empty() || _logFailed) return;
  if (!_log.is_open()) {
    _log.open(_logPath, std::ios::app);
    if (!_log) {
      _logFailed = true;
      engine::Log::Error("desktop host: cannot write " + _logPath);
      return;
    }
  }
  std::string line = "{\"method\":";
  engine::AppendJsonString(line, method);
  line += ",\"args\":[";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += ',';
    std::visit(
        [&line](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::string>) {
            engine::AppendJsonString(line, v);
          } else if constexpr (std::is_same_v<V, int>) {
            engine::AppendJsonNumber(line, static_cast<int64_t>(v));
          } else {
            engine::AppendJsonNumber(line, v);
          }
        },
        args[i]);
  }
  line += "]}\n";
  _log << line;
  _log.flush();
}
