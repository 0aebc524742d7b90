// WeChatUtil over the game-server client and the fake HTTP client: the login answer, the binding
// request and its outcomes, and the payout request's contract with its callers (exactly one of the
// two actions per call, the server's figures stored before either runs, the review build's
// release).
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "online/network/network_fixture.h"
#include "online/wechat/wechat_util.h"
#include "support/toast_recorder.h"

namespace {

// Tests here play both the server and the host by hand. Requests are answered by their index in
// starting order, and a tick follows so the client gets a frame to handle the reply before the
// checks.
class WeChatUtilTest : public NetWorkFixture {
 protected:
  void SetUp() override {
    NetWorkFixture::SetUp();
    util = services->AddComponent<WeChatUtil>();
  }
  // A new game core and a new player for the next case of a table.
  void Fresh() {
    // The stored keys are deleted between the old core's end and the new one's start, so SetUp
    // finds no record to load. The host's calls are cleared too, because a case expects exactly
    // one "wLogin" of its own.
    TearDown();
    store.DeleteKey(DataManager::kPlayerKey);
    store.DeleteKey(DataManager::kPlayerBackupKey);
    host.Clear();
    SetUp();
  }
  std::string Text(const std::string& key) const { return lang->GetString(key); }
  // Requests already answered still count, so an unchanged number after another call proves that
  // nothing new was sent.
  size_t RequestsTo(const std::string& id) const {
    size_t n = 0;
    for (const auto& t : http->Started())
      if (t->request().url.ends_with(id)) ++n;
    return n;
  }
  // Answers request `index` with a success envelope around `record`.
  void AnswerWith(size_t index, const std::string& record) {
    http->Answer(index, 200, EnvelopeText("success", record));
    engine_->Tick(0.1f);
  }

  WeChatUtil* util = nullptr;
  // Fresh does not renew this recorder, so each case has to drain it with Take or its toasts would
  // show up in the next one.
  ToastRecorder toasts;
};

TEST_F(WeChatUtilTest, TheLoginAnswerIsTwoIdentifiersJoinedByOneColon) {
  struct Case {
    const char* answer;
    bool stored;
  };
  // Both sides must be non-empty and a second colon spoils the answer. A bad answer is dropped
  // whole: "open-1:" leaves OpenId empty too.
  const Case cases[] = {
      {"open-1:user-1", true}, {"", false},       {"open-1", false},    {":user-1", false},
      {"open-1:", false},      {":", false},      {"a:b:c", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("answer \"") + c.answer + "\"");
    Fresh();
    // False means "not bound yet", but the call is more than a question: it also starts the login.
    EXPECT_FALSE(util->CheckWeChat());
    ASSERT_EQ(host.CallsOf("wLogin").size(), 1u) << "no identifiers yet: the host is asked to log in";
    SDKManager::PostHostMessage("WLoginCallBack", c.answer);
    engine_->Tick(0.1f);
    if (c.stored) {
      EXPECT_EQ(Player().OpenId, "open-1");
      EXPECT_EQ(Player().UserId, "user-1");
      // A good login runs straight on into the binding request without a second call. That request
      // is still unanswered here, so there is no toast and BindWeChat stays false.
      ASSERT_EQ(RequestsTo("bindwechat"), 1u);
      EXPECT_EQ(Sent(0).body, R"({"userId":"user-1","openId":"open-1"})");
      EXPECT_TRUE(toasts.Take().empty());
    } else {
      EXPECT_EQ(Player().OpenId, "");
      EXPECT_EQ(Player().UserId, "");
      EXPECT_EQ(http->Started().size(), 0u);
      EXPECT_EQ(toasts.Take(), std::vector<std::string>{Text("BindedWeChat_Fail")});
    }
    EXPECT_FALSE(Player().BindWeChat);
  }
}

TEST_F(WeChatUtilTest, TheBindingAnswerDecidesTheFlag) {
  struct Case {
    const char* name;
    std::function<void()> answer;
    bool bound;
  };
  // A "no" can come as false inside a success envelope or as a fail envelope, and both must end
  // alike. The lambdas capture this, so they use the HTTP client the fixture holds when they run,
  // after Fresh.
  const Case cases[] = {
      {"yes", [this] { AnswerWith(0, R"({"success":true})"); }, true},
      {"no", [this] { AnswerWith(0, R"({"success":false})"); }, false},
      {"refusal envelope",
       [this] {
         http->Answer(0, 200, EnvelopeText("fail", NetErrorText(1003, "no", 0)));
         engine_->Tick(0.1f);
       },
       false},
      {"answer that is not the record", [this] { AnswerWith(0, "[1,2]"); }, false},
      {"HTTP 500",
       [this] {
         http->Answer(0, 500, "");
         engine_->Tick(0.1f);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // An earlier login left the identifiers: the binding request goes out without a new login.
    Player().OpenId = "open-2";
    Player().UserId = "user-2";
    EXPECT_FALSE(util->CheckWeChat());
    EXPECT_TRUE(host.CallsOf("wLogin").empty());
    ASSERT_EQ(RequestsTo("bindwechat"), 1u);
    util->BindWeChat();
    EXPECT_EQ(RequestsTo("bindwechat"), 1u) << "one binding request at a time";
    c.answer();
    EXPECT_FALSE(util->Binding());
    EXPECT_EQ(Player().BindWeChat, c.bound);
    EXPECT_EQ(Player().OpenId, "open-2") << "identifiers are kept either way";
    EXPECT_EQ(toasts.Take(), std::vector<std::string>{Text(c.bound ? "BindedWeChat_Success" : "BindedWeChat_Fail")});
    // After a failed binding this call may start another request. Nobody answers it, and it goes
    // away with the case's core; the toasts were taken before it for the same reason.
    EXPECT_EQ(util->CheckWeChat(), c.bound);
  }
}

// The flag alone is enough: this player has no OpenId or UserId.
TEST_F(WeChatUtilTest, ABoundPlayerPassesWithoutHostOrServer) {
  Player().BindWeChat = true;
  EXPECT_TRUE(util->CheckWeChat());
  EXPECT_TRUE(host.CallsOf("wLogin").empty());
  EXPECT_TRUE(http->Started().empty());
}

// Counters rather than flags, so an action that runs twice is noticed. The -1 matches no expected
// figure, so an action that never ran fails the check as well.
struct Heard {
  int success = 0;
  int fail = 0;
  int adCoinAtAction = -1;  // the record's AdCoin when the action ran
};

TEST_F(WeChatUtilTest, EveryPayoutCallEndsInExactlyOneActionAfterTheFiguresAreStored) {
  struct Case {
    const char* name;
    std::function<void()> answer;
    int success, fail;
    int adCoinAfter;
    bool failToast;
  };
  // Each case starts with 30 coins. A readable record replaces them even when it refuses (4 when
  // paid, 5 when refused); without one the 30 stay. The time-out case sends no answer and only
  // lets 2.5 seconds pass.
  const Case cases[] = {
      {"paid", [this] { AnswerWith(0, R"({"success":true,"adCoin":4,"adCount":9})"); }, 1, 0, 4,
       false},
      {"refused with figures", [this] { AnswerWith(0, R"({"success":false,"adCoin":5,"adCount":9})"); },
       0, 1, 5, true},
      {"answer that is not the record", [this] { AnswerWith(0, "\"paid\""); }, 0, 1, 30, true},
      {"network error",
       [this] {
         http->FailNetwork(0);
         engine_->Tick(0.1f);
       },
       0, 1, 30, true},
      {"time-out", [this] { Tick(2.5f); }, 0, 1, 30, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Player().AdCoin = 30;
    Heard heard;
    util->WithDraw(
        203, "test",
        [&] {
          ++heard.success;
          heard.adCoinAtAction = Player().AdCoin;
        },
        [&] {
          ++heard.fail;
          heard.adCoinAtAction = Player().AdCoin;
        });
    ASSERT_EQ(http->Started().size(), 1u);
    // The id goes in as a number and travels as a string; the "test" argument is not sent.
    EXPECT_EQ(Sent(0).body, R"({"withdrawId":"203"})");
    EXPECT_TRUE(util->InFlight(203));
    c.answer();
    // A late second action, such as a time-out after an answer, would be counted during these
    // seconds.
    Tick(3.0f);  // nothing more comes
    EXPECT_EQ(heard.success, c.success);
    EXPECT_EQ(heard.fail, c.fail);
    EXPECT_EQ(heard.adCoinAtAction, c.adCoinAfter) << "the server's figures are in before either action";
    EXPECT_EQ(Player().AdCoin, c.adCoinAfter);
    EXPECT_FALSE(util->InFlight(203));
    // The caller shows "withdraw_success" once it has applied the payout; only failures are told here.
    EXPECT_EQ(toasts.Take(), c.failToast ? std::vector<std::string>{Text("withdraw_fail")} : std::vector<std::string>{});
  }
}

TEST_F(WeChatUtilTest, TheReviewBuildAndASecondCallForTheSameIdReleaseTheCallerAtOnce) {
  Heard first, second;
  util->WithDraw(101, "test", [&] { ++first.success; }, [&] { ++first.fail; });
  util->WithDraw(101, "test", [&] { ++second.success; }, [&] { ++second.fail; });
  // No tick has run yet, so the second caller is released inside its own call while the first
  // still waits for the server.
  EXPECT_EQ(second.fail, 1) << "the second call for an id on its way is let go";
  EXPECT_EQ(RequestsTo("withdraw"), 1u);
  AnswerWith(0, R"({"success":true,"adCoin":0,"adCount":1})");
  EXPECT_EQ(first.success, 1);
  // The answer reaches only the first caller; the released one must not hear of it again.
  EXPECT_EQ(first.fail + second.success, 0);

  SDKManager::SetInAudit(true);
  Heard review;
  util->WithDraw(102, "test", [&] { ++review.success; }, [&] { ++review.fail; });
  EXPECT_EQ(review.fail, 1) << "in review nothing is sent and nothing would answer";
  EXPECT_EQ(RequestsTo("withdraw"), 1u);
  EXPECT_FALSE(util->InFlight(102));
  // Empties the recorder so that the check below covers the binding alone.
  toasts.Take();
  Player().OpenId = "o";
  Player().UserId = "u";
  util->RealBindWeChat();
  EXPECT_FALSE(util->Binding()) << "a binding that was never sent is not waited for";
  EXPECT_TRUE(toasts.Take().empty()) << "the review build ends both silently";
  // The flag is set through a static call rather than on this test's util, so it is put back by
  // hand. The checks since it was switched on are EXPECTs, which do not leave the test early and
  // skip this line.
  SDKManager::SetInAudit(false);
}

}  // namespace
