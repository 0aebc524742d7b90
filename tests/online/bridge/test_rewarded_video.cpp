// Rewarded videos through the bridge: the advert counters, what the game server is told, the
// cool-down and its toast, failed and garbled answers, and the mask that holds taps meanwhile.
#include "bridge_fixture.h"
#include "engine/scene.h"

namespace {

// Plays both ends of a rewarded video: Request asks for one, and PlayVideoCallBack stands for the
// host's answer. Empty text means failure, which only shows a toast and drops the caller. Other
// text counts as watched: it books the counters by advert kind, starts the cool-down, reports to
// the game server and pays the waiting callback. Either answer lowers the mask that the request
// raised. The cool-down outlives an answer, so a loop that asks repeatedly must set it to zero
// first.
AAdInfo SomeInfo() {
  AAdInfo info;
  info.a_networkFirmId = 8;
  info.a_adSourceId = "src-1";
  info.a_ecpm = "12.5";
  info.a_showId = "show-42";
  info.a_customRule = "{\"k\":1}";
  return info;
}

}  // namespace

class RewardedVideo : public BridgeFixture {
 protected:
  void SetUp() override {
    BridgeFixture::SetUp();
    NewPlayer();
    // Creating the player already called the host, and those calls must not mix with the ones a
    // test looks at.
    host.Clear();
  }

  // Asks for a video whose reward counts how often it was paid.
  void Request(AdType kind) {
    sdk->PlayVideoAd(kind, [this] { ++rewards; });
  }

  int rewards = 0;
};

struct CounterCase {
  const char* name;
  AdType kind;
  int dailyAdCoin;
  // The first is the final value; the others are gains over the starting values set in the loop.
  int dailyAfter, adCoinGain, adConutGain, totalGain;
  SyncAdType reported;
};

TEST_F(RewardedVideo, WatchedVideosMoveTheCountersByKindAndReportTheImpression) {
  // An ordinary video adds to AdCoin only while DailyAdCoin is below 50: from 49 both rise, at 50
  // neither does, yet AdConut and TotalADCount still go up. The two daily-benefit kinds move none
  // of the four and are reported under their own type.
  const CounterCase cases[] = {
      {"ordinary, one below the daily cap", AdType::DoubleCharge, 49, 50, 1, 1, 1, SyncAdType::Normal},
      {"ordinary, at the daily cap", AdType::Roulette, 50, 50, 0, 1, 1, SyncAdType::Normal},
      {"ordinary, first of the day", AdType::ADMoney, 0, 1, 1, 1, 1, SyncAdType::Normal},
      {"daily benefit TL", AdType::ADWithDrawVideoTL, 10, 10, 0, 0, 0, SyncAdType::DailyBenifit},
      {"daily benefit HB", AdType::ADWithDrawVideoHB, 10, 10, 0, 0, 0, SyncAdType::DailyBenifit},
  };
  for (const CounterCase& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerData& p = Player();
    p.DailyAdCoin = c.dailyAdCoin;
    // The counters start at different values, so a gain booked on the wrong one shows.
    p.AdCoin = 7;
    p.AdConut = 20;
    p.TotalADCount = 30;
    // The previous row's answer started a cool-down that would refuse this request.
    data->SetADCDTimes(0);
    server.sent.clear();
    host.Clear();
    rewards = 0;

    Request(c.kind);
    ASSERT_EQ(host.CallsOf("playVideoAd").size(), 1u);
    EXPECT_EQ(std::get<int>(host.CallsOf("playVideoAd")[0].args.at(0)), static_cast<int>(c.kind));
    EXPECT_EQ(rewards, 0) << "nothing is paid before the host answers";

    sdk->PlayVideoCallBack(engine::ToJsonText(SomeInfo()));
    EXPECT_EQ(rewards, 1);
    EXPECT_EQ(p.DailyAdCoin, c.dailyAfter);
    EXPECT_EQ(p.AdCoin, 7 + c.adCoinGain);
    EXPECT_EQ(p.AdConut, 20 + c.adConutGain);
    EXPECT_EQ(p.TotalADCount, 30 + c.totalGain);
    EXPECT_FLOAT_EQ(data->ADCDTimes(), 3.0f);

    const auto requests = AdCountRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["adType"], static_cast<int>(c.reported));
    // Reading the report back into the struct and writing it out again makes the comparison
    // independent of the order of keys in the request.
    AAdInfo forwarded;
    engine::FromJson(requests[0]["aAdInfo"], forwarded);
    EXPECT_EQ(engine::ToJsonText(forwarded), engine::ToJsonText(SomeInfo())) << "the impression goes on untouched";
  }
}

TEST_F(RewardedVideo, TheImpressionRecordKeepsItsMembersInOrder) {
  AddAdCountReq req;
  req.adType = 2;
  req.aAdInfo = SomeInfo();
  const std::string text = engine::ToJsonText(req);
  // rfind with position 0 matches only at the very start, so this checks the beginning of the text
  // and with it the order of the first members.
  EXPECT_EQ(text.rfind("{\"adType\":2,\"aAdInfo\":{\"a_networkFirmId\":8,\"a_adSourceId\":\"src-1\",", 0), 0u) << text;
  // The ordered type keeps the keys as they stand in the text; a sorting one would hide a change
  // of order.
  const engine::OrderedJson j = engine::OrderedJson::parse(text);
  std::vector<std::string> keys;
  for (auto it = j["aAdInfo"].begin(); it != j["aAdInfo"].end(); ++it) keys.push_back(it.key());
  // Asserted, because the lines below index into the list.
  ASSERT_EQ(keys.size(), 22u);
  EXPECT_EQ(keys[4], "a_headerBiddingAdSource");
  EXPECT_EQ(keys[13], "a_networkPlacementId");
  EXPECT_EQ(keys.back(), "a_customRule");
}

struct CoolDownCase {
  float left;
  const char* seconds;
};

TEST_F(RewardedVideo, DuringTheCoolDownOnlyAToastSaysHowLongToWait) {
  // The wait is rounded up to whole seconds: 2.8 gives 3, an exact 3.0 stays 3, and even 0.0001
  // gives 1, so the player is never told to wait zero seconds.
  const CoolDownCase cases[] = {{2.8f, "3"}, {3.0f, "3"}, {0.4f, "1"}, {0.0001f, "1"}, {1.2f, "2"}};
  for (const CoolDownCase& c : cases) {
    SCOPED_TRACE(c.left);
    data->SetADCDTimes(c.left);
    host.Clear();
    Request(AdType::DoubleCharge);
    EXPECT_TRUE(host.CallsOf("playVideoAd").empty());
    const auto shown = Toasts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], LocalizeFormat("adcdtiming", {std::stod(c.seconds)}));
    // Checks the number in the finished text as well, since a translation without a placeholder
    // would satisfy the comparison above.
    EXPECT_NE(shown[0].find(c.seconds), std::string::npos) << shown[0];
    // A refused request gets no answer from the host, so a mask raised here would have nothing to
    // lower it but the time-out.
    EXPECT_FALSE(maskComponent->Showing());
  }
  // The refused request left nothing pending: a late answer pays nobody.
  data->SetADCDTimes(0);
  sdk->PlayVideoCallBack(engine::ToJsonText(SomeInfo()));
  EXPECT_EQ(rewards, 0);
}

TEST_F(RewardedVideo, TheCoolDownRunsOnGameTimeAfterEachWatchedVideo) {
  Request(AdType::Publicity);
  sdk->PlayVideoCallBack(engine::ToJsonText(SomeInfo()));
  // Leaves 2.8 s of the default 3 s, which the toast rounds up to 3.
  Tick(0.2f);
  Request(AdType::Publicity);
  EXPECT_EQ(Toasts(), std::vector<std::string>{LocalizeFormat("adcdtiming", {3.0})});
  Tick(2.4f);  // 0.4 s left
  Request(AdType::Publicity);
  EXPECT_EQ(Toasts(), std::vector<std::string>{LocalizeFormat("adcdtiming", {1.0})});
  // 0.5 s is more than the 0.4 s left, so the next request goes through.
  Tick(0.5f);
  host.Clear();
  Request(AdType::Publicity);
  EXPECT_EQ(host.CallsOf("playVideoAd").size(), 1u) << "over once the cool-down has run out";
  EXPECT_TRUE(Toasts().empty());
}

TEST_F(RewardedVideo, TheCoolDownFollowsTheSetting) {
  SetConfig("ADCD", "7");
  Request(AdType::Seven);
  // The length is read from the setting when the video is booked; without it the other tests see 3
  // s.
  sdk->PlayVideoCallBack(engine::ToJsonText(SomeInfo()));
  EXPECT_FLOAT_EQ(data->ADCDTimes(), 7.0f);
}

TEST_F(RewardedVideo, AFailedVideoPaysNothingAndDropsTheCaller) {
  PlayerData& p = Player();
  const int adConut = p.AdConut;
  Request(AdType::DoubleCharge);
  EXPECT_TRUE(maskComponent->Showing());
  // The empty text is how the host reports a video that failed or was abandoned.
  sdk->PlayVideoCallBack("");
  EXPECT_EQ(rewards, 0);
  EXPECT_FALSE(maskComponent->Showing());
  EXPECT_EQ(Toasts(), std::vector<std::string>{Localize("rewardadfail")});
  EXPECT_TRUE(log.Contains("reward video fail"));
  EXPECT_EQ(p.AdConut, adConut);
  EXPECT_TRUE(server.sent.empty());
  EXPECT_FLOAT_EQ(data->ADCDTimes(), 0.0f) << "a failure does not start the cool-down";

  // The dropped caller is not paid by the next success either.
  sdk->PlayVideoCallBack(engine::ToJsonText(SomeInfo()));
  EXPECT_EQ(rewards, 0);
}

TEST_F(RewardedVideo, AnAnswerWithNothingPendingStillCountsReportsAndCoolsDown) {
  PlayerData& p = Player();
  const int total = p.TotalADCount;
  sdk->PlayVideoCallBack(engine::ToJsonText(SomeInfo()));
  // With no request made, the answer is booked as an ordinary video; a daily-benefit kind would
  // leave this counter alone.
  EXPECT_EQ(p.TotalADCount, total + 1);
  EXPECT_EQ(AdCountRequests().size(), 1u);
  EXPECT_FLOAT_EQ(data->ADCDTimes(), 3.0f);
}

TEST_F(RewardedVideo, ASecondRequestReplacesTheFirstCaller) {
  int first = 0, second = 0;
  sdk->PlayVideoAd(AdType::DoubleCharge, [&] { ++first; });
  sdk->PlayVideoAd(AdType::ADWithDrawVideoHB, [&] { ++second; });
  // Read after both requests and before the answer, so the check covers only what the answer
  // books. The later request replaces the advert kind together with the callback.
  const int adConut = Player().AdConut;
  sdk->PlayVideoCallBack(engine::ToJsonText(SomeInfo()));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(Player().AdConut, adConut) << "booked as the later, daily-benefit kind";
  sdk->PlayVideoCallBack(engine::ToJsonText(SomeInfo()));
  EXPECT_EQ(second, 1) << "a callback is called once";
}

TEST_F(RewardedVideo, AGarbledImpressionIsLoggedAndTheVideoStillCounts) {
  // Covers text that is no JSON, JSON of the wrong shape, a member of the wrong type and text that
  // breaks off. None of them is empty, so each still counts as a watched video.
  const char* texts[] = {"not json at all", "[1, 2, 3]", "{\"a_networkFirmId\": \"eight\"}", "42", "{\"a_ecpm\":"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    engine::Log::ClearCaptured();
    server.sent.clear();
    rewards = 0;
    data->SetADCDTimes(0);
    const int adConut = Player().AdConut;
    Request(AdType::ADMoney);
    sdk->PlayVideoCallBack(text);
    EXPECT_EQ(rewards, 1);
    EXPECT_EQ(Player().AdConut, adConut + 1);
    EXPECT_FALSE(maskComponent->Showing());
    EXPECT_EQ(log.Errors().size(), 1u);
    const auto requests = AdCountRequests();
    ASSERT_EQ(requests.size(), 1u);
    // The report carries a default record in place of the unreadable one. The expected text is
    // parsed and dumped again so that both sides have their keys in the same order.
    EXPECT_EQ(requests[0]["aAdInfo"].dump(), engine::Json::parse(engine::ToJsonText(AAdInfo{})).dump());
  }
}

TEST_F(RewardedVideo, TheReportGoesNowhereInAuditModeOrWithoutAServer) {
  SDKManager::SetInAudit(true);
  // The answers are given directly, without a request, so the cool-down started by this one cannot
  // get in the way of the second.
  sdk->PlayVideoCallBack(engine::ToJsonText(SomeInfo()));
  EXPECT_TRUE(server.sent.empty());

  SDKManager::SetInAudit(false);
  SDKManager::SetGameServer(nullptr);
  sdk->PlayVideoCallBack(engine::ToJsonText(SomeInfo()));
  // A missing server is an ordinary state: the report is dropped with a log line that is not an
  // error.
  EXPECT_TRUE(log.Contains("addadcount request dropped: no game server"));
  EXPECT_TRUE(log.Errors().empty());
}

// The mask holds every tap from the request until the host's answer, whatever it is (a host that
// never answers is the time-out's business).
TEST_F(RewardedVideo, TheMaskHoldsTapsUntilTheAnswerArrives) {
  for (const std::string& answer : {engine::ToJsonText(SomeInfo()), std::string()}) {
    SCOPED_TRACE(answer.empty() ? "abandoned" : "watched");
    // The watched round leaves a cool-down behind, and the abandoned round would then be refused
    // before the mask went up.
    data->SetADCDTimes(0);
    ASSERT_TRUE(GameTakesTap());
    Request(AdType::DoubleCharge);
    EXPECT_FALSE(GameTakesTap());
    Tick(1.0f);
    EXPECT_FALSE(GameTakesTap()) << "the mask waits for the host while the time-out runs";
    SDKManager::PostHostMessage("PlayVideoCallBack", answer);
    EXPECT_FALSE(GameTakesTap()) << "the answer arrives with the next frame";
    engine_->Tick(0.016f);
    EXPECT_TRUE(GameTakesTap());
  }
}

TEST_F(RewardedVideo, TheMaskStaysOnTopOfWhatOpensAfterTheSceneLoaded) {
  // Created after the mask, so it starts out above it. Showing the mask has to bring it to the
  // front, or the popup would take the tap.
  engine::Node* popup = engine_->CreateNode("Popup");
  popup->SetSize({720.0f, 1280.0f});
  int popupTaps = 0;
  popup->AddComponent<engine::Button>()->AddListener([&] { ++popupTaps; });
  Request(AdType::DoubleCharge);
  EXPECT_FALSE(engine::HitTest::Tap(root, {0.0f, 0.0f}));
  EXPECT_EQ(popupTaps, 0);
}

TEST(MaskScene, AMaskFromSceneDataUsesItsImageAndStartsHidden) {
  engine::Engine engine;
  engine::Node* scene = engine::SceneLoader::LoadFromText(R"({"name": "Main", "size": [720, 1280], "children": [
      {"name": "Mask", "components": [{"type": "Mask", "MaskImage": "Mask/Cover"}],
       "children": [{"name": "Cover", "size": [720, 1280], "components": [{"type": "Image"}]}]}]})",
                                                          "mask");
  ASSERT_NE(scene, nullptr);
  Mask* mask = Mask::Instance();
  ASSERT_NE(mask, nullptr);
  engine::Node* cover = scene->Find("Mask/Cover");
  // The path "Mask/Cover" in the scene data must have been resolved to that node's Image
  // component.
  ASSERT_EQ(mask->MaskImage, cover->GetComponent<engine::Image>());
  EXPECT_FALSE(cover->ActiveSelf());
  // The mask already has an image from the scene, so it must not build a cover of its own.
  EXPECT_EQ(scene->Find("Mask")->ChildCount(), 1) << "no second overlay is made";
  mask->ShowMask();
  EXPECT_TRUE(cover->ActiveInHierarchy());
  // The scene data gives Cover nothing but an Image, so the part that stops taps has to be added
  // in code.
  EXPECT_NE(cover->GetComponent<engine::RaycastBlocker>(), nullptr);
  mask->HideMask();
  EXPECT_FALSE(cover->ActiveSelf());
}
