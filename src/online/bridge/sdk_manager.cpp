#include "online/bridge/sdk_manager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/media/mask.h"
#include "core/services.h"
#include "core/storage/cryption.h"
#include "player/data_manager.h"
#include "core/tables/config.h"
#include "core/text/localization_manager.h"
#include "core/util/toast.h"
#include "core/util/utils.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/json.h"
#include "engine/log.h"
#include "engine/prefs_store.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "online/bridge/game_server_port.h"

namespace {

constexpr const char* kInAuditKey = "InAudit_KEPA";

engine::NullHost g_nullHost;
engine::HostBridge* g_activity = nullptr;
IGameServerPort* g_gameServer = nullptr;

std::function<void()>& QuitHandler() {
  static std::function<void()> quit;
  return quit;
}

void ShowMask() {
  if (Mask* mask = Mask::Instance()) mask->ShowMask();
}

void HideMask() {
  if (Mask* mask = Mask::Instance()) mask->HideMask();
}

// How long the host may keep an advert waiting, in seconds of game time. A setting that is not a
// positive number would lock the game again, so it is logged and the default serves.
double AnswerTimeout(const std::string& key, double defaultSeconds) {
  if (engine::Settings::Get(key).empty()) return defaultSeconds;
  const double seconds = engine::Settings::GetDouble(key, std::numeric_limits<double>::quiet_NaN());
  if (!(seconds > 0.0) || !std::isfinite(seconds)) {
    engine::Log::Error("setting " + key + " is not a positive number of seconds; the default is used");
    return defaultSeconds;
  }
  return seconds;
}

}  // namespace

// --- the host ------------------------------------------------------------------------------------

namespace {

// The bridge as the records' port to the host: their statistics and the app's version.
class BridgeReports final : public HostReports {
 public:
  void SDKRegister(const std::string& playerId) override { SDKManager::SDKRegister(playerId); }
  void LevelUp(int level) override { SDKManager::LevelUp(level); }
  void GetRedPocket(float amount) override { SDKManager::GetRedPocket(amount); }
  void UIEvent(const std::string& window, const std::string& btn) override { SDKManager::UIEvent(window, btn); }
  int AppVersion() override { return SDKManager::GetVersion(); }
};

BridgeReports g_reports;

}  // namespace

void SDKManager::SetActivity(engine::HostBridge* host) {
  g_activity = host;
  HostReports::Install(host != nullptr ? &g_reports : nullptr);
}
engine::HostBridge& SDKManager::activity() { return g_activity ? *g_activity : g_nullHost; }
void SDKManager::SetGameServer(IGameServerPort* port) { g_gameServer = port; }
void SDKManager::SetQuitHandler(std::function<void()> quit) { QuitHandler() = std::move(quit); }

void SDKManager::PostHostMessage(const std::string& method, const std::string& text) {
  engine::Engine::Post([method, text] {
    SDKManager* sdk = Instance();
    if (sdk == nullptr) {
      engine::Log::Error("host message " + engine::Log::Outside(method) + " dropped: no SDKManager");
      return;
    }
    sdk->ReceiveHostMessage(method, text);
  });
}

bool SDKManager::ReceiveHostMessage(const std::string& method, const std::string& text) {
  if (method == "PlayVideoCallBack") {
    PlayVideoCallBack(text);
  } else if (method == "PlayFullScreenCallBack") {
    PlayFullScreenCallBack(text);
  } else if (method == "WLoginCallBack") {
    WLoginCallBack(text);
  } else {
    engine::Log::Error("unknown host message " + engine::Log::Outside(method) + " dropped");
    return false;
  }
  return true;
}

// --- the audit flag ------------------------------------------------------------------------------

bool SDKManager::InAudit() { return AuditState::InAudit(); }
void SDKManager::SetInAudit(bool inAudit) { AuditState::SetInAudit(inAudit); }

void SDKManager::CheckAuditTime() {
  engine::PrefsStore& store = engine::PrefsStore::Current();
  if (store.HasKey(kInAuditKey)) {
    // Once the start flow has decided, that decision stands whatever the host's date says.
    SetInAudit(store.GetInt(kInAuditKey) == 1);
    return;
  }
  const std::string text = GetAuditTime();
  const std::optional<engine::DateTime> end = engine::ParseDate(text);
  if (!end) {
    // Start-up must go on; without a readable date the flag stays as start-up has it.
    engine::Log::Error("audit time \"" + engine::Log::Outside(text) + "\" is not a yyyy-MM-dd date; audit flag left as it is");
    return;
  }
  if (*end > engine::Clock::Now()) SetInAudit(true);
}

// --- switches and ids ----------------------------------------------------------------------------

int SDKManager::GetVersion() { return activity().CallInt("getVersion"); }
int SDKManager::GetAppID() { return activity().CallInt("getAppID"); }
int SDKManager::GetSubAppID() { return activity().CallInt("getSubAppID"); }
bool SDKManager::GetCheckID() { return activity().CallBool("getCheckID"); }
bool SDKManager::BeCheckUpdate() { return activity().CallBool("checkUpdate"); }
bool SDKManager::BeCheckAudit() { return activity().CallBool("checkAudit"); }
std::string SDKManager::GetAuditTime() { return activity().CallString("auditTime"); }
std::string SDKManager::GetGameId() { return activity().CallString("getGameId"); }
std::string SDKManager::GetVersionURL() { return activity().CallString("getVersionURL"); }
bool SDKManager::isWAppInstalled() { return activity().CallBool("isWAppInstalled"); }
std::string SDKManager::GetCryptionKey() { return AES::Key(); }

std::string SDKManager::GetAs() {
  const std::string text = activity().CallString("getAs");
  if (text.empty()) return {};
  std::optional<std::string> plain = AES::Decrypt(text);
  if (!plain) {
    engine::Log::Error("getAs: the host's text does not decipher");
    return {};
  }
  return *plain;
}

// --- statistics ----------------------------------------------------------------------------------

void SDKManager::SDKLogin(const std::string& playerId) { activity().Call("SDKLogin", {playerId}); }
void SDKManager::SDKRegister(const std::string& playerId) { activity().Call("SDKRegister", {playerId}); }
void SDKManager::LevelUp(int level) { activity().Call("levelUp", {level}); }
void SDKManager::GetRedPocket(float amount) { activity().Call("getRedPocket", {amount}); }
void SDKManager::Guide(int guideStep) { activity().Call("guide", {guideStep}); }
void SDKManager::UIEvent(const std::string& window, const std::string& btn) {
  activity().Call("uiEvent", {window, btn});
}
void SDKManager::GameEntrance() { activity().Call("gameEntrance", {}); }
void SDKManager::ClickLogin() { activity().Call("clickLogin", {}); }

void SDKManager::ShowRecommendationList() {
  engine::Log::Info("showRecommendationList");
  activity().Call("showRecommendationList", {});
}

void SDKManager::OpenURL(const std::string& url) { activity().Call("openURL", {url}); }

void SDKManager::GameQuit() {
  engine::Log::Info("game quit");
  if (QuitHandler()) {
    QuitHandler()();
  } else {
    engine::Log::Warn("game quit asked for, but nothing is set up to end the run");
  }
}

// --- rewarded video ------------------------------------------------------------------------------

void SDKManager::PlayVideoAd(AdType adType, RewardVideoCallback callback) {
  DataManager* data = DataManager::Instance();
  const float coolDown = data != nullptr ? data->ADCDTimes() : 0.0f;
  if (data == nullptr) engine::Log::Error("PlayVideoAd: no DataManager, so no advert cool-down");
  if (coolDown > 0.0f) {
    // Never "0 seconds": a fraction left still reads as one more second to wait.
    const double seconds = std::max(std::ceil(static_cast<double>(coolDown)), 1.0);
    Toast::Show(LocalizeFormat("adcdtiming", {seconds}));
    return;
  }
  ShowMask();
  _adType = adType;
  _rewardVideoCallback = std::move(callback);
  _videoWaited = 0.0;
  _videoTimeout = AnswerTimeout("host.videoTimeoutSeconds", 60.0);
  activity().Call("playVideoAd", {static_cast<int>(adType)});
}

void SDKManager::VideoTimedOut() {
  engine::Log::Warn("reward video: the host did not answer in time; taken as not watched");
  _videoWaited.reset();
  ++_videosGivenUp;
  HideMask();
  Toast::Show(Localize("rewardadfail"));
  _rewardVideoCallback = nullptr;
}

void SDKManager::PlayVideoCallBack(const std::string& data) {
  if (_videoWaited) {
    _videoWaited.reset();
  } else if (_videosGivenUp > 0) {
    // The answer to a request already given up on: the player has been told it failed.
    --_videosGivenUp;
    engine::Log::Warn("reward video: a late answer from the host is dropped");
    return;
  }
  if (data.empty()) {
    engine::Log::Info("reward video fail");
    HideMask();
    Toast::Show(Localize("rewardadfail"));
    _rewardVideoCallback = nullptr;
    return;
  }
  engine::Log::Info("reward video success");
  HideMask();

  AAdInfo info;
  std::string why;
  if (!engine::ParseRecord(data, info, &why)) {
    // The player did watch it; a host that garbles the record must not cost them the reward.
    engine::Log::Error("reward video record is not an AAdInfo (" + engine::Log::Outside(why) + "); reported empty");
    info = AAdInfo{};
  }

  DataManager* manager = DataManager::Instance();
  if (_adType == AdType::ADWithDrawVideoTL || _adType == AdType::ADWithDrawVideoHB) {
    // The daily benefits keep their own count of these videos.
    ExeWatchVideo(info, SyncAdType::DailyBenifit);
  } else {
    if (manager != nullptr && manager->PlayerData() != nullptr) {
      manager->PlayerData()->AddAdCount();
    } else {
      engine::Log::Error("reward video watched with no player record; advert counters not updated");
    }
    ExeWatchVideo(info, SyncAdType::Normal);
  }
  if (manager != nullptr) manager->ResetADCDTime();

  if (_rewardVideoCallback) {
    // Moved out first: the reward may well ask for the next video.
    RewardVideoCallback callback = std::move(_rewardVideoCallback);
    _rewardVideoCallback = nullptr;
    callback();
  }
}

void SDKManager::ExeWatchVideo(const AAdInfo& info, SyncAdType adType) {
  if (InAudit()) return;  // under review the game server hears nothing
  AddAdCountReq req;
  req.adType = static_cast<int>(adType);
  req.aAdInfo = info;
  if (g_gameServer == nullptr) {
    engine::Log::Info("addadcount request dropped: no game server");
    return;
  }
  g_gameServer->Send("addadcount", engine::ToJsonText(req));
}

// --- full-screen, feed, banner and interstitial adverts ------------------------------------------

void SDKManager::PlayFullScreenAd(FullScreenCallback callback) {
  FullScreenCallback replaced = std::move(_fullScreenCallback);
  _fullScreenCallback = std::move(callback);
  _fullScreenWaited = 0.0;
  _fullScreenTimeout = AnswerTimeout("host.fullScreenTimeoutSeconds", 30.0);
  activity().Call("playFullScreen", {});
  if (replaced) {
    // Only a host that hangs lets a second advert be asked for over the first; the first one's
    // caller may be owed a payment.
    engine::Log::Warn("full-screen advert asked for while one was pending; the pending one counts as skipped");
    replaced(true);
  }
}

void SDKManager::FullScreenTimedOut() {
  engine::Log::Warn("full-screen advert: the host did not answer in time; taken as skipped");
  _fullScreenWaited.reset();
  FullScreenCallback callback = std::move(_fullScreenCallback);
  _fullScreenCallback = nullptr;
  if (callback) callback(true);
}

void SDKManager::PlayFullScreenCallBack(const std::string& msg) {
  engine::Log::Info("full screen callback");
  _fullScreenWaited.reset();
  if (!_fullScreenCallback) return;
  // Cleared before the call: the callback may well ask for the next advert.
  FullScreenCallback callback = std::move(_fullScreenCallback);
  _fullScreenCallback = nullptr;
  callback(msg == "true");
}

void SDKManager::Update(float dt) {
  // Game time, as every wait of the game: a paused or stepped game gives the host no less time.
  if (_videoWaited) {
    *_videoWaited += dt;
    if (*_videoWaited >= _videoTimeout) VideoTimedOut();
  }
  if (_fullScreenWaited) {
    *_fullScreenWaited += dt;
    if (*_fullScreenWaited >= _fullScreenTimeout) FullScreenTimedOut();
  }
}

void SDKManager::PlayFeedAd(const std::function<void()>& before, const std::function<void()>& after) {
  _showingFeedAd = true;
  if (before) before();
  activity().Call("showFeedAd", {});
  if (!after) return;
  const float delay = Config::Get<float>("FeedAdDelaySeconds", 2.5f);
  // On this component, so the hold ends even when the view that asked has moved on.
  if (!StartRoutine(Utils::DelayInvoke(after, delay)).Valid()) {
    // A bridge that cannot wait must not leave the caller's buttons locked for good.
    engine::Log::Error("PlayFeedAd: the bridge is not active; the follow-up runs at once");
    after();
  }
}

void SDKManager::CloseFeedAd() {
  if (!_showingFeedAd) return;
  _showingFeedAd = false;
  activity().Call("closeFeedAd", {});
}

void SDKManager::PlayBannerAd() { activity().Call("showBannerAd", {}); }
void SDKManager::CloseBannerAd() { activity().Call("closeBannerAd", {}); }
void SDKManager::PlayInteractionAd() { activity().Call("showInteractionAd", {}); }

// --- WeChat login --------------------------------------------------------------------------------

void SDKManager::WLogin(WLoginCallback callback) {
  engine::Log::Info("wlogin");
  _wloginCallback = std::move(callback);
  activity().Call("wLogin", {});
}

void SDKManager::WLoginCallBack(const std::string& code) {
  WLoginCallback callback = std::move(_wloginCallback);
  _wloginCallback = nullptr;
  if (callback) callback(code);
}

DH_SCENE_COMPONENT(SDKManager)
