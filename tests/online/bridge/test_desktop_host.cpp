// The desktop host as a player meets it: advert overlays ticked through or closed with a tap,
// placeholder panels, the WeChat answer, switches from settings and the host.log lines.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/desktop/desktop_host.h"
#include "bridge_fixture.h"
#include "engine/label.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Puts the real DesktopHost behind SDKManager and checks what the player sees and what the game
// hears back. A request opens a named panel under the overlay node, engine ticks count it down or
// a tap closes it, and the answer reaches the game's callback with a following frame. Durations
// and the host's own answers come from settings, and statistics go to host.log in a temporary
// directory. A test that replaces the host must hand the new one to SDKManager before making
// further calls.
std::vector<std::string> Lines(const fs::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string LabelText(engine::Node* panel, const char* path) {
  engine::Node* n = panel ? panel->Find(path) : nullptr;
  auto* label = n ? n->GetComponent<engine::Label>() : nullptr;
  return label ? label->text() : "<none>";
}

}  // namespace

class DesktopHostTest : public BridgeFixture {
 protected:
  void SetUp() override {
    BridgeFixture::SetUp();
    // Short adverts keep the tests to a few frames: at 0.1 s a frame, 2 s is 20 frames and the
    // interstitial's 1 s is 10.
    engine::Settings::Set("host.video_seconds", "2");
    engine::Settings::Set("host.fullscreen_seconds", "2");
    engine::Settings::Set("host.interstitial_seconds", "1");
    desktop = std::make_unique<DesktopHost>(dir.string());
    // Created after the game button and the mask, so the adverts lie above both and their close
    // buttons can be tapped while the mask is up.
    overlay = engine_->CreateNode("Overlay");
    overlay->SetSize({720.0f, 1280.0f});
    desktop->SetOverlayRoot(overlay);
    SDKManager::SetActivity(desktop.get());
    // Has to follow SetActivity: registering the new player is a host call, and the log test
    // expects it as the first line.
    NewPlayer();
  }

  void TearDown() override {
    // The base goes first, while the host that SDKManager points to still exists. The host is then
    // destroyed before the directory holding its log is removed.
    BridgeFixture::TearDown();
    desktop.reset();
    fs::remove_all(dir);
  }

  void Frames(int n) {
    // Tests ask for one or two frames more than the time needs, for example 11 for one second,
    // which leaves room for rounding and for the frame that delivers the answer.
    for (int i = 0; i < n; ++i) engine_->Tick(0.1f);
  }

  // Taps the button under `path` of the named panel where a player would see it.
  bool TapButton(const char* panel, const char* path) {
    engine::Node* p = desktop->Panel(panel);
    engine::Node* button = p ? p->Find(path) : nullptr;
    if (button == nullptr) return false;
    // Goes through the hit test instead of calling the button directly, so the tap also fails when
    // something lies over the button.
    return engine::HitTest::Tap(root, button->WorldPosition().XY());
  }

  test_support::TempDir dir{"desktop-host"};
  std::unique_ptr<DesktopHost> desktop;
  engine::Node* overlay = nullptr;
};

TEST_F(DesktopHostTest, ARewardedVideoSatThroughCountsDownThenPays) {
  int paid = 0;
  const int adConut = Player().AdConut;
  sdk->PlayVideoAd(AdType::DoubleCharge, [&] { ++paid; });
  engine::Node* panel = desktop->Panel("RewardVideoAd");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(LabelText(panel, "Title"), "广告");
  EXPECT_EQ(LabelText(panel, "Countdown"), "广告剩余 2 秒");
  EXPECT_EQ(LabelText(panel, "CloseBtn/Text"), "关闭");
  EXPECT_FALSE(GameTakesTap());

  // After 1.1 s there is 0.9 s left, and the countdown shows it rounded up as 1.
  Frames(11);
  EXPECT_EQ(LabelText(panel, "Countdown"), "广告剩余 1 秒");
  EXPECT_EQ(paid, 0);
  Frames(11);  // past the end: the answer arrives with the frame after the countdown ran out
  EXPECT_EQ(desktop->Panel("RewardVideoAd"), nullptr);
  EXPECT_EQ(paid, 1);
  EXPECT_EQ(Player().AdConut, adConut + 1);
  ASSERT_EQ(AdCountRequests().size(), 1u);
  EXPECT_TRUE(log.Errors().empty());
  EXPECT_TRUE(GameTakesTap());
  Frames(30);
  EXPECT_EQ(paid, 1);
}

TEST_F(DesktopHostTest, ClosingTheVideoAbandonsIt) {
  int paid = 0;
  sdk->PlayVideoAd(AdType::DoubleCharge, [&] { ++paid; });
  Frames(5);
  ASSERT_NE(desktop->Panel("RewardVideoAd"), nullptr);
  // The position is taken now because the panel is gone after the first tap, and the second tap
  // must land on the same spot.
  const engine::Vec2 close = desktop->Panel("RewardVideoAd")->Find("CloseBtn")->WorldPosition().XY();
  ASSERT_TRUE(engine::HitTest::Tap(root, close));
  EXPECT_EQ(desktop->Panel("RewardVideoAd"), nullptr);
  // The mask stays up until the next frame brings the answer, so this tap does not fall through to
  // the game's button either.
  EXPECT_FALSE(engine::HitTest::Tap(root, close)) << "nothing left to tap a second time";
  Frames(1);
  EXPECT_EQ(paid, 0);
  const auto shown = Toasts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], Localize("rewardadfail"));
  EXPECT_TRUE(GameTakesTap());
  // Runs well past the 2 s at which the video would have ended, in case the countdown outlived its
  // panel.
  Frames(30);
  EXPECT_EQ(paid, 0) << "an abandoned video never answers twice";
  EXPECT_TRUE(server.sent.empty());
}

struct FullScreenCase {
  const char* name;
  bool tapSkip;
  bool skipped;
};

TEST_F(DesktopHostTest, AFullScreenAdvertIsSkippedOrRunsToItsEnd) {
  for (const FullScreenCase& c : {FullScreenCase{"skipped", true, true}, FullScreenCase{"sat through", false, false}}) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    // Starts as the opposite of what is expected, so the value has to come from the callback.
    bool skipped = !c.skipped;
    sdk->PlayFullScreenAd([&](bool s) {
      ++calls;
      skipped = s;
    });
    ASSERT_NE(desktop->Panel("FullScreenAd"), nullptr);
    EXPECT_EQ(LabelText(desktop->Panel("FullScreenAd"), "CloseBtn/Text"), "跳过");
    EXPECT_FALSE(GameTakesTap());
    if (c.tapSkip) {
      ASSERT_TRUE(TapButton("FullScreenAd", "CloseBtn"));
      Frames(1);
    } else {
      // 2.2 s, past the 2 s set for this advert. The skipped case needs just one frame, for the
      // answer to be delivered.
      Frames(22);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(skipped, c.skipped);
    EXPECT_EQ(desktop->Panel("FullScreenAd"), nullptr);
    EXPECT_TRUE(GameTakesTap());
  }
}

struct PlaceholderCase {
  // Serves both as the name given to Panel() and as the node's name under the overlay.
  const char* panel;
  const char* text;
  std::function<void(SDKManager&)> show;
  std::function<void(SDKManager&)> close;
};

TEST_F(DesktopHostTest, BannerAndFeedPlaceholdersOpenAndCloseWithTheCalls) {
  const PlaceholderCase cases[] = {
      {"BannerAd", "横幅广告", [](SDKManager&) { SDKManager::PlayBannerAd(); },
       [](SDKManager&) { SDKManager::CloseBannerAd(); }},
      {"FeedAd", "信息流广告", [](SDKManager& s) { s.PlayFeedAd(nullptr, nullptr); },
       [](SDKManager& s) { s.CloseFeedAd(); }},
  };
  for (const PlaceholderCase& c : cases) {
    SCOPED_TRACE(c.panel);
    c.show(*sdk);
    // Showing twice must reuse the open panel; a second copy would be left behind by the single
    // close below.
    c.show(*sdk);
    engine::Node* panel = desktop->Panel(c.panel);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->ActiveInHierarchy());
    EXPECT_EQ(LabelText(panel, "Text"), c.text);
    Frames(50);
    EXPECT_EQ(desktop->Panel(c.panel), panel) << "stays until closed, and is not doubled";
    c.close(*sdk);
    // The host forgets the panel at once, while the node is looked for under the overlay only
    // after a further frame.
    EXPECT_EQ(desktop->Panel(c.panel), nullptr);
    Frames(1);
    EXPECT_EQ(overlay->FindChild(c.panel), nullptr);
  }
}

TEST_F(DesktopHostTest, AnInterstitialClosesByItselfOrOnATap) {
  SDKManager::PlayInteractionAd();
  ASSERT_NE(desktop->Panel("InteractionAd"), nullptr);
  EXPECT_EQ(LabelText(desktop->Panel("InteractionAd"), "Panel/Title"), "插屏广告");
  EXPECT_FALSE(GameTakesTap());
  // 1.1 s against the 1 s set for interstitials.
  Frames(11);
  EXPECT_EQ(desktop->Panel("InteractionAd"), nullptr);
  EXPECT_TRUE(GameTakesTap());

  // A feed advert opened meanwhile lies under it, never over it.
  SDKManager::PlayInteractionAd();
  sdk->PlayFeedAd(nullptr, nullptr);
  // Later siblings are drawn on top, so the feed panel, though opened second, has to be placed
  // before the interstitial.
  EXPECT_LT(desktop->Panel("FeedAd")->GetSiblingIndex(), desktop->Panel("InteractionAd")->GetSiblingIndex());
  ASSERT_TRUE(TapButton("InteractionAd", "Panel"));
  EXPECT_EQ(desktop->Panel("InteractionAd"), nullptr);
  // The feed advert is still open here, so its placeholder must leave the middle of the screen to
  // the game.
  EXPECT_TRUE(GameTakesTap());
}

TEST_F(DesktopHostTest, WeChatLoginAnswersFromTheSetting) {
  for (const char* setting : {"open-9:user-9", ""}) {
    SCOPED_TRACE(setting);
    engine::Settings::Set("host.wechat", setting);
    // Differs from both settings, so an empty answer can be told from no answer at all.
    std::string code = "unset";
    sdk->WLogin([&](const std::string& c) { code = c; });
    Frames(1);
    EXPECT_EQ(code, setting);
  }
}

TEST_F(DesktopHostTest, SwitchesAndIdsComeFromTheSettings) {
  // The key is "host." followed by the host method's name, the same name the bridge calls.
  engine::Settings::Set("host.checkUpdate", "true");
  engine::Settings::Set("host.checkAudit", "false");
  engine::Settings::Set("host.getAppID", "77");
  engine::Settings::Set("host.auditTime", "2031-01-01");
  EXPECT_TRUE(SDKManager::BeCheckUpdate());
  EXPECT_FALSE(SDKManager::BeCheckAudit());
  EXPECT_EQ(SDKManager::GetAppID(), 77);
  EXPECT_EQ(SDKManager::GetAuditTime(), "2031-01-01");
  // With no stored decision, a date later than the game's clock turns the flag on, so the setting
  // is followed all the way through to the audit decision.
  SDKManager::CheckAuditTime();
  EXPECT_TRUE(SDKManager::InAudit());
}

TEST_F(DesktopHostTest, TheShippedSettingsGiveEveryHostAnswer) {
  // Drops the values from SetUp, so the checks below read the settings the game ships with.
  engine::Settings::Reset();
  EXPECT_TRUE(SDKManager::BeCheckUpdate()) << "the embedded server answers the version check";
  EXPECT_TRUE(engine::ParseDate(SDKManager::GetAuditTime()).has_value());
  EXPECT_FALSE(SDKManager::GetGameId().empty());
  EXPECT_GT(SDKManager::GetVersion(), 0);
  EXPECT_NE(engine::Settings::Get("host.wechat").find(':'), std::string::npos);
}

TEST_F(DesktopHostTest, StatisticsAreAppendedToHostLogAsJsonLines) {
  SDKManager::LevelUp(3);
  SDKManager::UIEvent("ui_sign", "Sign\"Btn");
  SDKManager::GetRedPocket(0.1f);
  SDKManager::GameEntrance();
  // A restart opens the same file again and goes on after what is there.
  desktop = std::make_unique<DesktopHost>(dir.string());
  // Assigning the new host destroyed the old one, and SDKManager still holds the old pointer until
  // it is replaced here.
  SDKManager::SetActivity(desktop.get());
  SDKManager::SDKLogin("guid-1");

  // Read while the host is still alive, so lines must reach the file as the calls are made and not
  // when the host is destroyed.
  const auto lines = Lines(dir / "host.log");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(engine::Json::parse(lines[0])["method"], "SDKRegister") << "the new player of the set-up";
  EXPECT_EQ(lines[1], R"({"method":"levelUp","args":[3]})");
  // The float must be written as 0.1 and not with the extra digits it gains when widened to a
  // double.
  EXPECT_EQ(lines[3], R"({"method":"getRedPocket","args":[0.1]})");
  EXPECT_EQ(lines[4], R"({"method":"gameEntrance","args":[]})");
  const engine::Json ui = engine::Json::parse(lines[2]);
  EXPECT_EQ(ui["args"], (engine::Json{"ui_sign", "Sign\"Btn"}));
  EXPECT_EQ(engine::Json::parse(lines[5]), (engine::Json{{"method", "SDKLogin"}, {"args", engine::Json::array({"guid-1"})}}));
}

TEST_F(DesktopHostTest, AnUnwritableLogIsReportedOnceAndTheGameGoesOn) {
  // The parent directories do not exist, so the log cannot be opened. Both calls below must still
  // return, and the second adds no further error.
  desktop = std::make_unique<DesktopHost>((dir / "no" / "such" / "dir").string());
  SDKManager::SetActivity(desktop.get());
  SDKManager::LevelUp(2);
  SDKManager::LevelUp(3);
  EXPECT_EQ(log.Errors().size(), 1u);
}

TEST(DesktopHostLifetime, TheOverlayGoesWithItsEngineAndAFreshOneIsMadeInTheNext) {
  DesktopHost host("");
  {
    engine::Engine first;
    engine::Node* overlay = first.CreateNode("Overlay");
    host.SetOverlayRoot(overlay);
    host.Call("showBannerAd", {});
    ASSERT_NE(host.Panel("BannerAd"), nullptr);
  }
  // The engine took the overlay and its panels with it, so the host must have forgotten them; a
  // kept pointer would now dangle.
  EXPECT_EQ(host.Panel("BannerAd"), nullptr);
  host.Call("showBannerAd", {});  // no engine at all: nothing to draw on, nothing breaks

  engine::Engine second;
  // Gives the root a child first, so that being last among its children really means lying above
  // the game. No overlay root is set for this engine, which makes the host create its own.
  second.CreateNode("Scene");
  host.Call("showBannerAd", {});
  engine::Node* made = second.Root()->FindChild("HostOverlay");
  ASSERT_NE(made, nullptr);
  EXPECT_NE(host.Panel("BannerAd"), nullptr);
  EXPECT_EQ(made->GetSiblingIndex(), second.Root()->ChildCount() - 1) << "drawn above the game";
}
