// The scripted host as the game meets it: each answer mode end to end through the bridge, the
// answers to switches and ids, and the record of calls.
#include "bridge_fixture.h"
#include "online/bridge/scripted_host.h"

// Drives the bridge from the game's side while a host under the test's control stands behind it.
// The fixture installs `scripted` as the activity, so calls made through `sdk` and `SDKManager`
// land in it. Adverts, logins and hand-sent messages are answered on a later engine tick, so those
// tests make the call, run some frames and then check callbacks, toasts and counts. Switches and
// ids come back at once, as return values. The last test checks the mode names alone and needs no
// fixture.
class ScriptedHostTest : public BridgeFixture {
 protected:
  void SetUp() override {
    BridgeFixture::SetUp();
    SDKManager::SetActivity(&scripted);
    NewPlayer();
    // Last, so that nothing recorded during the set-up is left: the record test expects exactly
    // four calls.
    scripted.Clear();
  }

  // Three frames are 0.048 s of game time, enough for an answer to arrive but far too short to use
  // up the cool-down.
  void Frames(int n = 3) {
    for (int i = 0; i < n; ++i) engine_->Tick(0.016f);
  }

  ScriptedHost scripted;
};

struct ModeCase {
  HostAdverts mode;
  bool paid;           // the rewarded video's caller is called
  const char* toast;   // key of the toast the player sees, or ""
  // When this or `loginCalls` is 0, the value expected beside it (`skipped`, `code`) is not
  // compared.
  int fullScreenCalls;
  bool skipped;
  int loginCalls;
  const char* code;
};

TEST_F(ScriptedHostTest, EachModeAnswersVideosFullScreenAdvertsAndLoginsItsWay) {
  engine::Settings::Set("host.wechat", "open-7:user-7");
  const ModeCase cases[] = {
      {HostAdverts::Watch, true, "", 1, false, 1, "open-7:user-7"},
      {HostAdverts::Abandon, false, "rewardadfail", 1, true, 1, ""},
      {HostAdverts::Never, false, "", 0, false, 0, ""},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    scripted.adverts = c.mode;
    // The rows share one player and one bridge. Without this reset, the cool-down started by the
    // watched video would block the next row's video.
    data->SetADCDTimes(0);
    maskComponent->HideMask();
    // Reading the toasts also empties the list, so the check below sees only this row's.
    Toasts();
    int paid = 0, fullScreen = 0, logins = 0;
    bool skipped = false;
    // Differs from the empty text that an abandoned login hands over, so "answered with nothing"
    // and "not answered" stay apart.
    std::string code = "unset";
    const int adConut = Player().AdConut;

    sdk->PlayVideoAd(AdType::DoubleCharge, [&] { ++paid; });
    sdk->PlayFullScreenAd([&](bool s) {
      ++fullScreen;
      skipped = s;
    });
    sdk->WLogin([&](const std::string& text) {
      ++logins;
      code = text;
    });
    EXPECT_EQ(paid + fullScreen + logins, 0) << "a host answers between frames, never inside the call";
    Frames();

    EXPECT_EQ(paid, c.paid ? 1 : 0);
    EXPECT_EQ(Player().AdConut, adConut + (c.paid ? 1 : 0));
    EXPECT_EQ(maskComponent->Showing(), c.mode == HostAdverts::Never) << "the mask waits for an answer";
    const auto shown = Toasts();
    EXPECT_EQ(shown.size(), *c.toast ? 1u : 0u);
    // A failed EXPECT does not stop the test, so the emptiness check keeps `shown[0]` within
    // bounds.
    if (*c.toast && !shown.empty()) {
      EXPECT_EQ(shown[0], Localize(c.toast));
    }
    EXPECT_EQ(fullScreen, c.fullScreenCalls);
    if (c.fullScreenCalls) {
      EXPECT_EQ(skipped, c.skipped);
    }
    EXPECT_EQ(logins, c.loginCalls);
    if (c.loginCalls) {
      EXPECT_EQ(code, c.code);
    }
  }
}

TEST_F(ScriptedHostTest, AWatchedVideoReportsAWellFormedImpression) {
  sdk->PlayVideoAd(AdType::Roulette, nullptr);
  Frames();
  sdk->PlayVideoAd(AdType::Roulette, nullptr);  // in the cool-down: no second video
  Tick(3.1f);
  sdk->PlayVideoAd(AdType::Roulette, nullptr);
  Frames();
  const auto requests = AdCountRequests();
  // Three videos were asked for, but the one inside the cool-down sends nothing, which leaves two.
  // ASSERT, because the lines below index both.
  ASSERT_EQ(requests.size(), 2u);
  // The streamed message is evaluated only on failure, so `front()` is not called on an empty
  // list.
  EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
  EXPECT_EQ(requests[0]["aAdInfo"].size(), 22u);
  EXPECT_NE(requests[0]["aAdInfo"]["a_showId"], requests[1]["aAdInfo"]["a_showId"]) << "each impression is its own";

  // A test can make the host report a given impression.
  AAdInfo fixed;
  fixed.a_showId = "fixed";
  scripted.adInfo = fixed;
  Tick(3.1f);
  sdk->PlayVideoAd(AdType::Roulette, nullptr);
  Frames();
  // The list still holds the two earlier requests, so the fixed impression is at index 2.
  ASSERT_EQ(AdCountRequests().size(), 3u);
  EXPECT_EQ(AdCountRequests()[2]["aAdInfo"]["a_showId"], "fixed");
}

TEST_F(ScriptedHostTest, TestsCanSendAnyMessage) {
  int paid = 0;
  // Keeps the host silent, so the message sent by hand is the only answer the video gets. The
  // caller is still paid although the record costs an error line.
  scripted.adverts = HostAdverts::Never;
  sdk->PlayVideoAd(AdType::Publicity, [&] { ++paid; });
  scripted.Send("PlayVideoCallBack", "{\"a_ecpm\": 3}");  // a garbled record, as a buggy host would
  EXPECT_EQ(paid, 0);
  Frames(1);
  EXPECT_EQ(paid, 1);
  EXPECT_EQ(log.Errors().size(), 1u);
}

TEST_F(ScriptedHostTest, AnswersComeFromTheTableThenTheSettings) {
  engine::Settings::Set("host.getAppID", "41");
  engine::Settings::Set("host.getSubAppID", "not a number");
  engine::Settings::Set("host.checkUpdate", "true");
  engine::Settings::Set("host.checkAudit", "1");
  engine::Settings::Set("host.getCheckID", "yes");
  engine::Settings::Set("host.getGameId", "from-settings");
  scripted.ints["getVersion"] = 9;
  scripted.ints["getAppID"] = 42;
  scripted.bools["isWAppInstalled"] = true;
  scripted.strings["getVersionURL"] = "from-table";

  EXPECT_EQ(SDKManager::GetVersion(), 9);
  EXPECT_EQ(SDKManager::GetAppID(), 42) << "the table wins over the settings";
  // Text that is no number reads as 0.
  EXPECT_EQ(SDKManager::GetSubAppID(), 0);
  EXPECT_TRUE(SDKManager::BeCheckUpdate());
  EXPECT_TRUE(SDKManager::BeCheckAudit());
  // "true" and "1" above count as true, but "yes" does not.
  EXPECT_FALSE(SDKManager::GetCheckID());
  EXPECT_TRUE(SDKManager::isWAppInstalled());
  EXPECT_EQ(SDKManager::GetGameId(), "from-settings");
  EXPECT_EQ(SDKManager::GetVersionURL(), "from-table");
}

TEST_F(ScriptedHostTest, EveryCallIsRecordedWithItsArguments) {
  SDKManager::LevelUp(5);
  SDKManager::UIEvent("ui_task", "GetBtn");
  SDKManager::LevelUp(6);
  SDKManager::BeCheckAudit();
  ASSERT_EQ(scripted.Calls().size(), 4u);
  EXPECT_EQ(scripted.Count("levelUp"), 2);
  const auto levels = scripted.CallsOf("levelUp");
  // Calls keep their order, so index 1 is the second `levelUp`, the one with 6, though a `uiEvent`
  // came between.
  EXPECT_EQ(std::get<int>(levels[1].args.at(0)), 6);
  EXPECT_EQ(scripted.CallsOf("uiEvent")[0].args,
            (std::vector<engine::HostArg>{std::string("ui_task"), std::string("GetBtn")}));
  EXPECT_EQ(scripted.Calls()[3].method, "checkAudit");
}

TEST(HostAdvertsText, OnlyTheThreeModeNamesParse) {
  EXPECT_EQ(ParseHostAdverts("watch"), HostAdverts::Watch);
  EXPECT_EQ(ParseHostAdverts("abandon"), HostAdverts::Abandon);
  EXPECT_EQ(ParseHostAdverts("never"), HostAdverts::Never);
  // The match is exact: other case, a trailing space or empty text gives no value instead of
  // falling back to a mode.
  for (const char* bad : {"", "Watch", "watch ", "skip"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseHostAdverts(bad).has_value());
  }
}
