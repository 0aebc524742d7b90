#pragma once
// The single place where the game talks to the host application: adverts, WeChat login, the
// host's statistics, its start-up switches and ids. Owns the game-wide audit flag.
//
// Calls go out synchronously to the host (activity()). The host's answers come back as messages
// addressed by name to this component (PostHostMessage), delivered on the main thread between
// frames.
#include <functional>
#include <optional>
#include <string>

#include "engine/host.h"
#include "engine/singleton.h"
#include "online/bridge/ad_types.h"

class IGameServerPort;

class SDKManager : public engine::SingletonBehaviour<SDKManager> {
 public:
  using RewardVideoCallback = std::function<void()>;
  using FullScreenCallback = std::function<void(bool skip)>;
  using WLoginCallback = std::function<void(const std::string& code)>;

  // --- the host ------------------------------------------------------------------------------
  // The host that receives every call (not owned). A NullHost serves until one is set.
  static void SetActivity(engine::HostBridge* host);
  static engine::HostBridge& activity();
  // Where watched videos are reported (not owned); none: the reports are dropped (logged).
  static void SetGameServer(IGameServerPort* port);
  // What GameQuit runs: the window or the headless player ends its loop.
  static void SetQuitHandler(std::function<void()> quit);

  // The host's messages, addressed by method name with one text ("PlayVideoCallBack",
  // "PlayFullScreenCallBack", "WLoginCallBack"). Safe from any thread: the message waits for the
  // next frame and then goes to the bridge in the scene. Unknown names are logged and dropped.
  static void PostHostMessage(const std::string& method, const std::string& text);
  // Delivers one message now; false (logged) for a name the bridge does not know.
  bool ReceiveHostMessage(const std::string& method, const std::string& text);

  // --- the audit flag ------------------------------------------------------------------------
  // Static so that start-up code that runs before the bridge exists and the table loader read the
  // one flag.
  static bool InAudit();
  // Sets the flag and nothing else; remembering the decision is the start flow's business.
  static void SetInAudit(bool inAudit);
  // A stored decision ("InAudit_KEPA") wins; otherwise the flag goes on while the host's review
  // end date lies ahead. A date not written "yyyy-MM-dd" is logged and leaves the flag alone.
  static void CheckAuditTime();

  // --- switches and ids the host decides ------------------------------------------------------
  static int GetVersion();
  static int GetAppID();
  static int GetSubAppID();
  static bool GetCheckID();
  static bool BeCheckUpdate();
  static bool BeCheckAudit();
  static std::string GetAuditTime();
  static std::string GetGameId();
  static std::string GetVersionURL();
  // The host's enciphered text, deciphered with the built-in text key; empty when it does not
  // decipher (logged).
  static std::string GetAs();
  static bool isWAppInstalled();
  static std::string GetCryptionKey();

  // --- statistics ----------------------------------------------------------------------------
  static void SDKLogin(const std::string& playerId);
  static void SDKRegister(const std::string& playerId);
  static void LevelUp(int level);
  static void GetRedPocket(float amount);
  static void Guide(int guideStep);
  static void UIEvent(const std::string& window, const std::string& btn);
  static void GameEntrance();
  static void ClickLogin();
  static void ShowRecommendationList();
  static void GameQuit();
  // Asks the host to open an address in the system browser (the download page of a new package).
  static void OpenURL(const std::string& url);

  // --- adverts -------------------------------------------------------------------------------
  // A rewarded video. During the advert cool-down only a toast says how long to wait. Otherwise
  // the input mask goes up and the host is asked; `callback` (replacing any pending one) runs
  // only when the host reports the video watched. A host that has not answered after the setting
  // "host.videoTimeoutSeconds" of game time (default 60) is taken as a video not watched, and its
  // answer, should it still come, is dropped.
  void PlayVideoAd(AdType adType, RewardVideoCallback callback);
  // The host's answer: empty when the video failed or was abandoned, else its AAdInfo as JSON.
  void PlayVideoCallBack(const std::string& data);
  // A rewarded video request is waiting for the host's answer.
  bool VideoPending() const { return _videoWaited.has_value(); }
  // Reports a watched video to the game server ("addadcount"); nothing is sent in audit mode.
  static void ExeWatchVideo(const AAdInfo& info, SyncAdType adType);

  // Stores the callback, then asks the host for the advert. A callback still pending is told
  // "skipped" rather than dropped, and so is one the host has not answered after the setting
  // "host.fullScreenTimeoutSeconds" of game time (default 30): whoever waits on the advert's end
  // (a pickup's payment) is never left waiting for good.
  void PlayFullScreenAd(FullScreenCallback callback);
  // The host's message when the full-screen advert is over; skip is true exactly for "true".
  void PlayFullScreenCallBack(const std::string& msg);

  // Runs `before` at once, shows the feed advert, and runs `after` "FeedAdDelaySeconds" later
  // (the feed advert never says when it is over). Either may be empty.
  void PlayFeedAd(const std::function<void()>& before, const std::function<void()>& after);
  // Closes the feed advert if one is showing.
  void CloseFeedAd();
  bool ShowingFeedAd() const { return _showingFeedAd; }

  static void PlayBannerAd();
  static void CloseBannerAd();
  // Interstitial advert; it has no callback.
  static void PlayInteractionAd();

  // --- WeChat login --------------------------------------------------------------------------
  // Stores the callback (replacing any pending one) and asks the host to log in with WeChat.
  void WLogin(WLoginCallback callback);
  // The host's answer: "openId:userId", or empty when the login failed.
  void WLoginCallBack(const std::string& code);

 protected:
  // Counts the game time the host has kept the pending adverts waiting.
  void Update(float dt) override;

 private:
  // The host never answered: the video counts as not watched.
  void VideoTimedOut();
  void FullScreenTimedOut();

  RewardVideoCallback _rewardVideoCallback;
  AdType _adType = AdType::DoubleMoney;
  // Seconds of game time the pending video has waited for the host, and how long it may wait;
  // empty when no video is pending.
  std::optional<double> _videoWaited;
  double _videoTimeout = 0;
  // Videos given up on whose answers have not come yet: each such answer, when it does come, is
  // dropped. The host's answers carry no request, so a late one can only be told by its count.
  int _videosGivenUp = 0;
  FullScreenCallback _fullScreenCallback;
  std::optional<double> _fullScreenWaited;
  double _fullScreenTimeout = 0;
  WLoginCallback _wloginCallback;
  bool _showingFeedAd = false;

};
