// The rest of the bridge: the host's method names and arguments, full-screen and feed adverts,
// WeChat login, messages by name, the deciphered host text and the audit decision.
#include <functional>

#include "bridge_fixture.h"
#include "core/storage/cryption.h"

// Checks SDKManager from both sides. Going out, a test calls an operation and looks at what the
// recording host was asked. Coming back, it plays the host by calling one of the CallBack methods,
// or PostHostMessage, and looks at what the game's callback received. Callbacks wait in sdk
// between request and answer and are used up by the first answer. Answers to getters must be put
// into host.ints, host.bools or host.strings, under the host's method name, before the getter
// runs.
class BridgeCalls : public BridgeFixture {};

struct OutgoingCase {
  const char* method;
  // Takes the manager even though many operations are static and ignore it, so that static and
  // instance operations fit in one table.
  std::function<void(SDKManager&)> call;
  std::vector<engine::HostArg> args;
};

// The names are the host app's public methods: a letter off and the host never hears of it.
TEST_F(BridgeCalls, EachOperationCallsItsHostMethodWithItsArguments) {
  // Arguments are compared by type as well as value, because variants holding different
  // alternatives are never equal: LevelUp must send the int 4 and GetRedPocket the float 0.35f.
  // The advert rows pass null callbacks, so asking without a listener has to work too. PlayVideoAd
  // sends its kind as a number, 11 for AdType::Sign.
  const OutgoingCase cases[] = {
      {"SDKLogin", [](SDKManager&) { SDKManager::SDKLogin("guid-1"); }, {std::string("guid-1")}},
      {"SDKRegister", [](SDKManager&) { SDKManager::SDKRegister("guid-2"); }, {std::string("guid-2")}},
      {"levelUp", [](SDKManager&) { SDKManager::LevelUp(4); }, {4}},
      {"getRedPocket", [](SDKManager&) { SDKManager::GetRedPocket(0.35f); }, {0.35f}},
      {"guide", [](SDKManager&) { SDKManager::Guide(3); }, {3}},
      {"uiEvent", [](SDKManager&) { SDKManager::UIEvent("ui_sign", "SignBtn"); },
       {std::string("ui_sign"), std::string("SignBtn")}},
      {"gameEntrance", [](SDKManager&) { SDKManager::GameEntrance(); }, {}},
      {"clickLogin", [](SDKManager&) { SDKManager::ClickLogin(); }, {}},
      {"showRecommendationList", [](SDKManager&) { SDKManager::ShowRecommendationList(); }, {}},
      {"showBannerAd", [](SDKManager&) { SDKManager::PlayBannerAd(); }, {}},
      {"closeBannerAd", [](SDKManager&) { SDKManager::CloseBannerAd(); }, {}},
      {"showInteractionAd", [](SDKManager&) { SDKManager::PlayInteractionAd(); }, {}},
      {"playFullScreen", [](SDKManager& s) { s.PlayFullScreenAd(nullptr); }, {}},
      {"showFeedAd", [](SDKManager& s) { s.PlayFeedAd(nullptr, nullptr); }, {}},
      {"wLogin", [](SDKManager& s) { s.WLogin(nullptr); }, {}},
      {"playVideoAd", [](SDKManager& s) { s.PlayVideoAd(AdType::Sign, nullptr); }, {11}},
  };
  for (const OutgoingCase& c : cases) {
    SCOPED_TRACE(c.method);
    // Each row expects exactly one call, so those of the set-up and of earlier rows must go first.
    host.Clear();
    c.call(*sdk);
    ASSERT_EQ(host.Calls().size(), 1u);
    EXPECT_EQ(host.Calls()[0].method, c.method);
    EXPECT_EQ(host.Calls()[0].args, c.args);
  }
}

TEST_F(BridgeCalls, SwitchesAndIdsAreReadFromTheHost) {
  // The keys are host method names, which differ from the C++ ones: BeCheckUpdate asks for
  // "checkUpdate" and GetVersionURL for "getVersionURL". The three numbers differ, so a getter
  // asking for the wrong id shows up.
  host.ints = {{"getVersion", 12}, {"getAppID", 1001}, {"getSubAppID", 7}};
  host.bools = {{"getCheckID", true}, {"checkUpdate", true}, {"checkAudit", true}, {"isWAppInstalled", true}};
  host.strings = {{"auditTime", "2026-06-01"}, {"getGameId", "g-9"}, {"getVersionURL", "http://127.0.0.1/v"}};
  EXPECT_EQ(SDKManager::GetVersion(), 12);
  EXPECT_EQ(SDKManager::GetAppID(), 1001);
  EXPECT_EQ(SDKManager::GetSubAppID(), 7);
  EXPECT_TRUE(SDKManager::GetCheckID());
  EXPECT_TRUE(SDKManager::BeCheckUpdate());
  EXPECT_TRUE(SDKManager::BeCheckAudit());
  EXPECT_TRUE(SDKManager::isWAppInstalled());
  EXPECT_EQ(SDKManager::GetAuditTime(), "2026-06-01");
  EXPECT_EQ(SDKManager::GetGameId(), "g-9");
  EXPECT_EQ(SDKManager::GetVersionURL(), "http://127.0.0.1/v");
}

TEST_F(BridgeCalls, TheHostTextIsDecipheredAndAGarbledOneGivesNothing) {
  host.strings["getAs"] = AES::Encrypt("秘密 text");
  EXPECT_EQ(SDKManager::GetAs(), "秘密 text");
  EXPECT_EQ(SDKManager::GetCryptionKey(), AES::Key());

  // Text that cannot be deciphered must come back as the empty string with a single error, not as
  // an exception or half-read bytes. The captured log is cleared per row so that the count of one
  // belongs to that row alone.
  for (const char* garbled : {"%%%", "AAAA", "aGVsbG8gd29ybGQ="}) {
    SCOPED_TRACE(garbled);
    engine::Log::ClearCaptured();
    host.strings["getAs"] = garbled;
    EXPECT_EQ(SDKManager::GetAs(), "");
    EXPECT_EQ(log.Errors().size(), 1u);
  }
}

struct FullScreenCase {
  const char* msg;
  bool skip;
};

TEST_F(BridgeCalls, OnlyTheExactTextTrueMeansSkipped) {
  // The comparison is exact in case and length: "True" and "true " with a trailing space both
  // count as watched to the end, as does the empty text.
  const FullScreenCase cases[] = {{"true", true}, {"True", false}, {"false", false}, {"", false}, {"TRUE", false},
                                  {"true ", false}};
  for (const FullScreenCase& c : cases) {
    SCOPED_TRACE(c.msg);
    int calls = 0;
    // Starts as the opposite of the expected value, so a callback that never runs cannot pass by
    // luck.
    bool skip = !c.skip;
    sdk->PlayFullScreenAd([&](bool s) {
      ++calls;
      skip = s;
    });
    sdk->PlayFullScreenCallBack(c.msg);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(skip, c.skip);
    // The first answer used up the callback, so a repeated one finds nobody to tell.
    sdk->PlayFullScreenCallBack(c.msg);
    EXPECT_EQ(calls, 1) << "answered once";
  }
  EXPECT_TRUE(log.Contains("full screen callback"));
}

TEST_F(BridgeCalls, AFullScreenCallbackMayAskForTheNextAdvert) {
  int first = 0, second = 0;
  // The callback stores a new one while it is itself being run. The bridge has to let go of the
  // old callback before calling it; clearing afterwards would wipe the new request. The first
  // answer therefore gives first = 1, and the second goes to the inner callback and gives second =
  // 1.
  sdk->PlayFullScreenAd([&](bool) {
    ++first;
    sdk->PlayFullScreenAd([&](bool) { ++second; });
  });
  sdk->PlayFullScreenCallBack("false");
  sdk->PlayFullScreenCallBack("false");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
}

TEST_F(BridgeCalls, TheFeedAdvertHoldsForTheSettingThenLetsGo) {
  SetConfig("FeedAdDelaySeconds", "1.5");
  std::vector<std::string> steps;
  sdk->PlayFeedAd([&] { steps.push_back("before"); }, [&] { steps.push_back("after"); });
  // The first callback runs inside PlayFeedAd itself, before any frame has passed.
  EXPECT_EQ(steps, std::vector<std::string>{"before"});
  EXPECT_TRUE(sdk->ShowingFeedAd());
  // With a hold of 1.5 s, 1.4 s is still too early; the next 0.2 s brings the total to 1.6 s and
  // releases the caller.
  Tick(1.4f);
  EXPECT_EQ(steps.size(), 1u);
  Tick(0.2f);
  EXPECT_EQ(steps, (std::vector<std::string>{"before", "after"}));
  Tick(3.0f);
  EXPECT_EQ(steps.size(), 2u) << "once";
  EXPECT_TRUE(sdk->ShowingFeedAd()) << "the hold ending does not close the advert";

  // Closed exactly once, and only while one is showing.
  host.Clear();
  sdk->CloseFeedAd();
  sdk->CloseFeedAd();
  EXPECT_EQ(host.CallsOf("closeFeedAd").size(), 1u);
  EXPECT_FALSE(sdk->ShowingFeedAd());
}

TEST_F(BridgeCalls, TheFeedHoldEndsEvenWhenTheHostSaysNothingAndTheDefaultIsUsed) {
  int after = 0;
  sdk->PlayFeedAd(nullptr, [&] { ++after; });
  sdk->CloseFeedAd();  // closing early does not keep the caller's buttons locked
  // No delay is configured here, so the built-in hold applies: it is still running at 2.4 s and
  // over by 2.6 s. The timer belongs to the request and not to the advert, which is why the early
  // close neither cancels nor hastens it.
  Tick(2.4f);
  EXPECT_EQ(after, 0);
  Tick(0.2f);
  EXPECT_EQ(after, 1);
}

TEST_F(BridgeCalls, WeChatLoginHandsTheCodeToTheLatestCallerOnce) {
  std::vector<std::string> first, second;
  sdk->WLogin([&](const std::string& c) { first.push_back(c); });
  // Only one login callback is kept, so this request replaces the first caller, who then hears
  // nothing. The code is passed on whole, without being split at the colon.
  sdk->WLogin([&](const std::string& c) { second.push_back(c); });
  EXPECT_TRUE(log.Contains("wlogin"));
  sdk->WLoginCallBack("open-1:user-1");
  sdk->WLoginCallBack("open-2:user-2");
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(second, std::vector<std::string>{"open-1:user-1"});

  // A failed login reaches the caller as the empty text.
  sdk->WLogin([&](const std::string& c) { first.push_back(c); });
  sdk->WLoginCallBack("");
  // One empty entry is expected, not an empty list: failure is an answer and must still be
  // delivered.
  EXPECT_EQ(first, std::vector<std::string>{""});
}

TEST_F(BridgeCalls, HostMessagesArriveByNameWithTheNextFrame) {
  std::vector<std::string> codes;
  bool skipped = false;
  sdk->WLogin([&](const std::string& c) { codes.push_back(c); });
  sdk->PlayFullScreenAd([&](bool s) { skipped = s; });
  SDKManager::PostHostMessage("WLoginCallBack", "o:u");
  SDKManager::PostHostMessage("PlayFullScreenCallBack", "true");
  SDKManager::PostHostMessage("NoSuchCallBack", "x");
  // Posting only queues. Nothing may run inside PostHostMessage itself; the handlers run in the
  // engine's next tick.
  EXPECT_TRUE(codes.empty());
  engine_->Tick(0.016f);
  EXPECT_EQ(codes, std::vector<std::string>{"o:u"});
  EXPECT_TRUE(skipped);
  EXPECT_TRUE(log.Contains("NoSuchCallBack", engine::LogLevel::Error));
}

TEST_F(BridgeCalls, GameQuitRunsTheInstalledQuit) {
  int quits = 0;
  SDKManager::SetQuitHandler([&] { ++quits; });
  SDKManager::GameQuit();
  // The handler is static and captures a local by reference, so it must be removed before the test
  // returns.
  SDKManager::SetQuitHandler(nullptr);
  EXPECT_EQ(quits, 1);
  SDKManager::GameQuit();  // nothing installed: logged, no crash
  EXPECT_EQ(quits, 1);
}

// --- the audit decision ---------------------------------------------------------------------------

struct AuditCase {
  const char* name;
  int stored;  // -1: no stored decision
  const char* date;
  // The flag as it stands before the check. It matters because some outcomes leave the flag as it
  // was instead of setting it.
  bool before;
  bool after;
  // Whether the host is asked for the date at all.
  bool dateRead;
  bool error;
};

TEST_F(BridgeCalls, TheAuditFlagComesFromTheStoredDecisionElseTheReviewDate) {
  // The clock stands at 2026-05-04 10:00.
  const AuditCase cases[] = {
      {"review ends tomorrow", -1, "2026-05-05", false, true, true, false},
      {"review ended yesterday", -1, "2026-05-03", false, false, true, false},
      {"review ends today at midnight, already past", -1, "2026-05-04", false, false, true, false},
      {"a past date leaves an earlier decision", -1, "2020-01-01", true, true, true, false},
      {"stored 0 beats a future date", 0, "2027-01-01", false, false, false, false},
      {"stored 0 clears the flag", 0, "2027-01-01", true, false, false, false},
      {"stored 1 beats a past date", 1, "2020-01-01", false, true, false, false},
      {"stored 1 with a bad date never reads it", 1, "soon", false, true, false, false},
      {"stored 2 is not 1", 2, "2027-01-01", true, false, false, false},
      {"a date with a time is not a date", -1, "2027-01-01 10:00:00", false, false, true, true},
      {"slashes", -1, "2027/01/01", false, false, true, true},
      {"no leading zeros", -1, "2027-1-1", true, true, true, true},
      {"empty", -1, "", false, false, true, true},
      {"no such day", -1, "2027-02-30", true, true, true, true},
  };
  // A stored decision wins: 1 sets the flag, another value clears it, and the date is not read.
  // Without one, a date later than the clock sets the flag, while a past or unreadable date leaves
  // it alone. Thus 2026-05-04 means midnight, ten hours before the clock, and does not set it.
  for (const AuditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows without a stored decision need the key to be absent, not left over from the row before.
    store.DeleteKey("InAudit_KEPA");
    if (c.stored >= 0) store.SetInt("InAudit_KEPA", c.stored);
    host.strings["auditTime"] = c.date;
    host.Clear();
    engine::Log::ClearCaptured();
    SDKManager::SetInAudit(c.before);
    SDKManager::CheckAuditTime();
    EXPECT_EQ(SDKManager::InAudit(), c.after);
    EXPECT_EQ(host.CallsOf("auditTime").size(), c.dateRead ? 1u : 0u);
    EXPECT_EQ(log.Errors().size(), c.error ? 1u : 0u);
  }
}
