// A host that never answers, or answers too late: the rewarded video gives up after its time-out
// (mask down, the failure toast, nothing paid), the full-screen advert counts as skipped, and the
// late answer changes nothing. All of it on game time.
#include "bridge_fixture.h"
#include "online/bridge/scripted_host.h"

namespace {

constexpr float kVideoDefault = 60.0f;
constexpr float kFullScreenDefault = 30.0f;

}  // namespace

class UnansweredAdverts : public BridgeFixture {
 protected:
  void SetUp() override {
    BridgeFixture::SetUp();
    SDKManager::SetActivity(&scripted);
    NewPlayer();
    Toasts();
  }

  void Request() {
    sdk->PlayVideoAd(AdType::DoubleCharge, [this] { ++rewards; });
  }
  void RequestFullScreen() {
    sdk->PlayFullScreenAd([this](bool skip) { ends.push_back(skip); });
  }
  // A few frames, for the host's messages to arrive.
  void Frames(int n = 3) {
    for (int i = 0; i < n; ++i) engine_->Tick(0.016f);
  }

  ScriptedHost scripted{HostAdverts::Never};
  int rewards = 0;
  std::vector<bool> ends;  // each full-screen end the callers heard, skipped or not
};

// The same game time gives the same outcome, whatever the frame rate.
class VideoTimeOutAtFrameRate : public UnansweredAdverts, public ::testing::WithParamInterface<float> {};

TEST_P(VideoTimeOutAtFrameRate, AVideoNeverAnsweredFailsAfterSixtySecondsOfGameTime) {
  const float dt = GetParam();
  PlayerData& p = Player();
  const int adConut = p.AdConut;
  Request();
  Tick(kVideoDefault - 0.5f, dt);
  EXPECT_TRUE(maskComponent->Showing());
  EXPECT_FALSE(GameTakesTap()) << "held while the host may still answer";
  EXPECT_TRUE(Toasts().empty());

  Tick(1.0f, dt);
  EXPECT_FALSE(maskComponent->Showing());
  EXPECT_TRUE(GameTakesTap()) << "a tap after the time-out reaches the game";
  EXPECT_FALSE(sdk->VideoPending());
  EXPECT_EQ(Toasts(), std::vector<std::string>{Localize("rewardadfail")});
  EXPECT_EQ(rewards, 0);
  EXPECT_EQ(p.AdConut, adConut);
  EXPECT_TRUE(server.sent.empty());
  EXPECT_LE(data->ADCDTimes(), 0.0f) << "a video not watched starts no cool-down";
  EXPECT_TRUE(log.Contains("did not answer in time", engine::LogLevel::Warn));
}

INSTANTIATE_TEST_SUITE_P(FrameTimes, VideoTimeOutAtFrameRate, ::testing::Values(1.0f / 120, 1.0f / 60, 0.1f, 0.25f));

TEST_F(UnansweredAdverts, ALateAnswerAfterTheTimeOutChangesNothingAndTheNextVideoIsPaid) {
  for (HostAdverts late : {HostAdverts::Watch, HostAdverts::Abandon}) {
    SCOPED_TRACE(late == HostAdverts::Watch ? "late watched" : "late abandoned");
    scripted.adverts = HostAdverts::Never;
    data->SetADCDTimes(0);
    rewards = 0;
    server.sent.clear();
    PlayerData& p = Player();
    const int adConut = p.AdConut, total = p.TotalADCount;
    Request();
    Tick(kVideoDefault + 1.0f);
    ASSERT_FALSE(maskComponent->Showing());
    Toasts();

    EXPECT_EQ(scripted.AnswerLate(late), 1);
    Frames();
    EXPECT_EQ(rewards, 0);
    EXPECT_TRUE(Toasts().empty()) << "the player was told once";
    EXPECT_EQ(p.AdConut, adConut);
    EXPECT_EQ(p.TotalADCount, total);
    EXPECT_TRUE(server.sent.empty());
    EXPECT_LE(data->ADCDTimes(), 0.0f) << "a dropped answer starts no cool-down";
    EXPECT_TRUE(log.Contains("late answer", engine::LogLevel::Warn));

    // The dropped answer was that request's: the next one is answered and paid.
    scripted.adverts = HostAdverts::Watch;
    Request();
    Frames();
    EXPECT_EQ(rewards, 1);
    EXPECT_EQ(p.TotalADCount, total + 1);
  }
}

// A late answer that comes while a newer request waits is taken for that one (the host's answers
// name no request); the newer one's own answer is then the one dropped.
TEST_F(UnansweredAdverts, ALateAnswerOverANewerRequestIsCountedOnce) {
  Request();
  Tick(kVideoDefault + 1.0f);
  Request();
  EXPECT_EQ(scripted.AnswerLate(HostAdverts::Watch), 2);
  Frames();
  EXPECT_EQ(rewards, 1);
  EXPECT_EQ(AdCountRequests().size(), 1u);
  EXPECT_FALSE(maskComponent->Showing());
}

// An answer within the time-out ends the wait: no time-out follows it.
TEST_F(UnansweredAdverts, AnAnswerInTimeStopsTheClock) {
  struct Case {
    HostAdverts answer;
    int rewards;
    std::vector<std::string> toasts;
  };
  const Case cases[] = {{HostAdverts::Watch, 1, {}}, {HostAdverts::Abandon, 0, {Localize("rewardadfail")}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer == HostAdverts::Watch ? "watched" : "abandoned");
    data->SetADCDTimes(0);
    rewards = 0;
    Request();
    Tick(kVideoDefault / 2);
    scripted.AnswerLate(c.answer);
    Frames();
    EXPECT_EQ(rewards, c.rewards);
    EXPECT_EQ(Toasts(), c.toasts);
    Tick(kVideoDefault * 2);
    EXPECT_TRUE(Toasts().empty());
    EXPECT_EQ(rewards, c.rewards);
    EXPECT_FALSE(log.Contains("did not answer in time", engine::LogLevel::Warn));
  }
}

TEST_F(UnansweredAdverts, AFullScreenAdvertNeverEndedCountsAsSkippedAfterThirtySeconds) {
  RequestFullScreen();
  Tick(kFullScreenDefault - 0.5f);
  EXPECT_TRUE(ends.empty());
  Tick(1.0f);
  EXPECT_EQ(ends, std::vector<bool>{true});
  EXPECT_TRUE(log.Contains("full-screen advert: the host did not answer in time", engine::LogLevel::Warn));

  EXPECT_EQ(scripted.AnswerLate(HostAdverts::Watch), 1);
  Frames();
  EXPECT_EQ(ends, std::vector<bool>{true}) << "the late end is heard by nobody";

  // An end in time stops the clock.
  scripted.adverts = HostAdverts::Watch;
  RequestFullScreen();
  Frames();
  Tick(kFullScreenDefault * 2);
  EXPECT_EQ(ends, (std::vector<bool>{true, false}));
}

// Only a hung host lets a second full-screen advert be asked for over a pending one; the first
// caller hears "skipped" at once instead of never, and the second gets its own full time-out.
TEST_F(UnansweredAdverts, AFullScreenAdvertAskedOverAPendingOneEndsTheFirstAsSkipped) {
  int first = 0, second = 0;
  sdk->PlayFullScreenAd([&](bool skip) { first += skip ? 1 : 100; });
  Tick(10.0f);
  sdk->PlayFullScreenAd([&](bool skip) { second += skip ? 1 : 100; });
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  Tick(kFullScreenDefault - 0.5f);
  EXPECT_EQ(second, 0);
  Tick(1.0f);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
}

struct TimeOutSetting {
  const char* key;
  const char* text;  // nullptr: not set
  float seconds;     // when the advert is given up on
  bool logged;       // the setting is refused with an error line
};

TEST_F(UnansweredAdverts, TheTimeOutsFollowTheirSettingsAndRefuseNonsense) {
  const TimeOutSetting cases[] = {
      {"host.videoTimeoutSeconds", nullptr, kVideoDefault, false},
      {"host.videoTimeoutSeconds", "5", 5, false},
      {"host.videoTimeoutSeconds", "2.5", 2.5, false},
      {"host.videoTimeoutSeconds", "0", kVideoDefault, true},
      {"host.videoTimeoutSeconds", "-3", kVideoDefault, true},
      {"host.videoTimeoutSeconds", "soon", kVideoDefault, true},
      {"host.videoTimeoutSeconds", "inf", kVideoDefault, true},
      {"host.videoTimeoutSeconds", "nan", kVideoDefault, true},
      {"host.fullScreenTimeoutSeconds", nullptr, kFullScreenDefault, false},
      {"host.fullScreenTimeoutSeconds", "4", 4, false},
      {"host.fullScreenTimeoutSeconds", "0", kFullScreenDefault, true},
      {"host.fullScreenTimeoutSeconds", "1e999", kFullScreenDefault, true},
  };
  for (const TimeOutSetting& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + (c.text ? c.text : "(not set)"));
    engine::Settings::Reset();
    // The shipped file is the default; "not set" takes it away to reach the one in code.
    engine::Settings::Set(c.key, c.text ? c.text : "");
    engine::Log::ClearCaptured();
    const bool video = std::string(c.key) == "host.videoTimeoutSeconds";
    data->SetADCDTimes(0);
    ends.clear();
    if (video) {
      Request();
    } else {
      RequestFullScreen();
    }
    Tick(c.seconds - 0.5f);
    EXPECT_EQ(video ? sdk->VideoPending() : ends.empty(), true) << "given up on too soon";
    Tick(1.0f);
    EXPECT_EQ(video ? sdk->VideoPending() : ends.empty(), false) << "still waiting";
    const bool refused = log.Contains(std::string("setting ") + c.key + " is not a positive number", engine::LogLevel::Error);
    EXPECT_EQ(refused, c.logged);
  }
}

TEST_F(UnansweredAdverts, TheShippedSettingsHoldTheTimeOuts) {
  engine::Settings::Reset();
  EXPECT_EQ(engine::Settings::GetDouble("host.videoTimeoutSeconds", -1), kVideoDefault);
  EXPECT_EQ(engine::Settings::GetDouble("host.fullScreenTimeoutSeconds", -1), kFullScreenDefault);
}
