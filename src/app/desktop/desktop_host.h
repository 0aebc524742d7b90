#pragma once
// The host app of the desktop game, standing in for the phone's Java layer. Adverts are drawn in
// the game's own tree: a rewarded or full-screen advert is a modal overlay with a countdown that
// can be sat through or closed; banner, feed and interstitial adverts are placeholder panels.
// A WeChat login is answered from the setting "host.wechat"; "openURL" opens a web address in the
// desktop's browser. Statistics (every call without an
// answer) are appended to host.log in the data directory as JSON lines {"method", "args"}. The
// host's switches and ids come from the settings "host.<method>".
//
// Everything is plain engine widgets under the overlay root, counted down by a component on that
// root, so it runs the same in a window and headless.
#include <fstream>
#include <string>
#include <vector>

#include "engine/host.h"
#include "engine/node.h"

class DesktopHostOverlay;

class DesktopHost final : public engine::HostBridge {
 public:
  // host.log goes into `dataDir`; an empty one writes no log.
  explicit DesktopHost(const std::string& dataDir);
  ~DesktopHost() override;
  DesktopHost(const DesktopHost&) = delete;
  DesktopHost& operator=(const DesktopHost&) = delete;

  // The top-level node (canvas-sized, drawn above the game) the adverts go under. A new engine
  // (a restart) needs it set again. Without one the host makes its own top-level "HostOverlay"
  // in the current engine; with no engine at all, adverts that wait for an answer are answered
  // at once as closed, so the game never waits on a screen nobody can see.
  void SetOverlayRoot(engine::Node* root);

  void Call(const std::string& method, const std::vector<engine::HostArg>& args) override;
  int CallInt(const std::string& method) override;
  bool CallBool(const std::string& method) override;
  std::string CallString(const std::string& method) override;

  // The panels on screen now (null when closed): "RewardVideoAd", "FullScreenAd", "BannerAd",
  // "FeedAd", "InteractionAd".
  engine::Node* Panel(const std::string& name) const;

 private:
  friend class DesktopHostOverlay;

  void WriteLog(const std::string& method, const std::vector<engine::HostArg>& args);
  void OpenTimedAd(const std::string& name, const std::string& buttonText, float seconds,
                   const std::string& message, const std::string& finished, const std::string& closed);
  void OpenInteraction();
  void OpenPlaceholder(const std::string& name, const std::string& text, bool bottom);
  void ClosePanel(const std::string& name);
  // "openURL": the page in the desktop's browser.
  void OpenInBrowser(const std::string& url);
  void Answer(const std::string& message, const std::string& text);

  std::string _logPath;
  std::ofstream _log;
  bool _logFailed = false;
  DesktopHostOverlay* _overlay = nullptr;
  int _videos = 0;
};
