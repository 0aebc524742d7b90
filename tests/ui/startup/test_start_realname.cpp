// The start page's real-name step over the fake HTTP client: what each stored result leads to,
// the form and its failures, the secret from the version record, and the login report.
#include <gtest/gtest.h>

#include "engine/crypto.h"
#include "engine/widgets.h"
#include "start_fixture.h"
#include "support/id_numbers.h"
#include "ui/startup/id_page.h"

namespace {

using State = StartPage::State;

// Runs the start page up to and through its real-name step. Each run is a fresh Boot over the same
// `store`, so a result planted by `Store` is what the following BootToCheck finds. From there a
// test answers the service's query or fills in the form, then checks whether the page connects,
// shows the form or shows a tip.
class StartRealName : public StartFixture {
 protected:
  void SetUp() override {
    StartFixture::SetUp();
    // Set after the base SetUp, which resets all settings and would wipe it.
    engine::Settings::Set("idauth.url", "http://127.0.0.1:9/id/");
  }

  // A run up to the real-name step: the version record asks for it and the region is China.
  void BootToCheck(int audit = 0) {
    Boot();
    Answer("version", 200, VersionText(1, 1, audit, 1));
    // With audit on the flow skips the region check, so waiting for "json/" here would fail the
    // test.
    if (audit == 0) Answer("json/", 200, RegionText("China"));
  }

  // Leaves a result as an earlier run would: services only, so no page sends requests, and the
  // player record is loaded before the result is set.
  void Store(int age, int status) {
    Boot(false);
    data->Init();
    IDInfo info;
    info.age = age;
    info.status = status;
    info.pi = "pi-stored";
    id->setIDInfo(info);
  }

  bool Connecting() { return FramesUntil([&] { return Open("connect").has_value(); }, 10); }
  bool FormOpen() { return FramesUntil([&] { return page->FormShowing(); }, 10); }
  bool Tip(const char* key) {
    // The text is compared only once the tip shows; a tip that never comes gives false.
    return FramesUntil([&] { return page->TipShowing(); }, 10) && page->Tips->text() == Localize(key);
  }

  void Submit(const std::string& name, const std::string& number) {
    Require(page->FormShowing(), "the form is open");
    page->idPanel->txtName->EndEdit(name);
    page->idPanel->txtId->EndEdit(number);
    Require(page->idPanel->btnSure->Click(), "the submit takes the tap");
  }
};

TEST_F(StartRealName, EachStoredResultLeadsWhereItShould) {
  struct Case {
    const char* what;
    int age;  // 0: nothing stored
    int status;
    long queryCode;  // 0: no query expected; otherwise the HTTP status of its answer
    std::string answer;
    const char* outcome;  // "connect", "form" or a tip's text key
  };
  // The age limit is tried from both sides: 18 connects, 17 does not. An adult with status 1 needs
  // no query; with status 2 the query goes out, but even a failed one lets the player on. A stored
  // minor is asked about again, and only an answer of 18 or more opens the way.
  const Case cases[] = {
      {"an adult", 18, 1, 0, "", "connect"},
      {"an adult still being checked, answered", 18, 2, 200, IdAnswer(30), "connect"},
      {"an adult still being checked, no answer", 18, 2, 500, "", "connect"},
      {"a minor, still one", 17, 1, 200, IdAnswer(17), "IdAuthentic_age"},
      {"a minor, no answer", 17, 1, 500, "", "IdAuthentic_age"},
      {"a minor who has come of age", 17, 1, 200, IdAnswer(18), "connect"},
      {"nothing stored, a verified adult", 0, 0, 200, IdAnswer(30), "connect"},
      {"nothing stored, nothing verified", 0, 0, 200, IdAnswer(0, kIdStatusNone), "form"},
      {"nothing stored, no answer", 0, 0, 500, "", "form"},
      {"nothing stored, a refusal", 0, 0, 200, IdRefusal(2001), "form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The store outlives each Boot, so the previous case's result has to go first.
    store.DeleteKey(IdAuthentic::kIdKey);
    if (c.age > 0) Store(c.age, c.status);
    BootToCheck();
    if (c.queryCode != 0) Answer("api/open/queryRealName", c.queryCode, c.answer);
    const std::string outcome = c.outcome;
    if (outcome == "connect") {
      EXPECT_TRUE(Connecting());
    } else if (outcome == "form") {
      EXPECT_TRUE(FormOpen());
      EXPECT_TRUE(page->WaitsForPlayer()) << "the headless player stops at the form";
    } else {
      EXPECT_TRUE(Tip(c.outcome));
    }
    // Extra frames give a repeated query or a late connect the chance to show up in the counts,
    // which include answered requests.
    Frame(5);
    EXPECT_EQ(CountOf("api/open/queryRealName"), c.queryCode != 0 ? 1 : 0);
    if (outcome != "connect") {
      EXPECT_EQ(CountOf("connect"), 0);
    }
  }
}

TEST_F(StartRealName, TheFormPassesAnAdultAndTheLoginIsReportedUnderTheRecordsSecret) {
  BootToCheck();
  Answer("api/open/queryRealName", 200, IdAnswer(0, kIdStatusNone));
  ASSERT_TRUE(FormOpen());
  // On the fixture's clock, 2026-05-04, someone born 1990-03-07 is 36, the age the answer below
  // gives.
  Submit("李四", IdNumberBornOn(1990, 3, 7));
  Answer("api/open/realNameAuth", 200, IdAnswer(36, kIdStatusVerified, "pi-new"));
  ASSERT_TRUE(Connecting());
  EXPECT_FALSE(page->FormShowing());
  // Must hold before the lookup below, which dereferences the index it finds. No extra frames are
  // run, so the report has to be out by the time the connect is.
  ASSERT_EQ(CountOf("api/open/loginReport"), 1);
  const std::string body = http->Started().at(*[&] {
    for (size_t i = 0; i < http->Started().size(); ++i)
      if (http->Started()[i]->request().url.ends_with("loginReport")) return std::optional<size_t>(i);
    return std::optional<size_t>();
  }())->request().body;
  // The signature comes last and covers all the text before it: MD5 of that text plus ":secret".
  // The 6 below is the length of "&sign=".
  const size_t at = body.rfind("&sign=");
  EXPECT_NE(body.find("&pi=pi-new&"), std::string::npos) << body;
  // The version record's secret is "secret", enciphered under the text key.
  EXPECT_EQ(body.substr(at + 6), engine::Md5Hex(body.substr(0, at) + ":secret"));
}

TEST_F(StartRealName, InAuditModeNoLoginIsReported) {
  Store(30, 1);
  BootToCheck(1);
  // The audit report may be the request that goes out instead of the connect; left unanswered, it
  // is still open when the second wait looks for it.
  ASSERT_TRUE(Connecting() || FramesUntil([&] { return Open("checkaudit").has_value(); }, 10));
  Frame(5);
  EXPECT_EQ(CountOf("api/open/loginReport"), 0);
  EXPECT_EQ(CountOf("api/open/queryRealName"), 0) << "no real-name step in audit mode";
}

TEST_F(StartRealName, TheThirdFailureOffersOnlyQuittingAndTheNextRunCountsAgain) {
  int quits = 0;
  SDKManager::SetQuitHandler([&] { ++quits; });
  BootToCheck();
  Answer("api/open/queryRealName", 200, IdAnswer(0, kIdStatusNone));
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE(attempt);
    ASSERT_TRUE(FormOpen());
    Submit("李四", IdNumberBornOn(1990, 3, 7));
    Answer("api/open/realNameAuth", 200, IdRefusal(2003));
    ASSERT_TRUE(Tip(attempt < 3 ? "IdAuthentic_fail" : "IdAuthentic_failMax"));
    EXPECT_FALSE(page->FormShowing());
    // After failures 1 and 2 this brings the form back for the next round; after the third it
    // quits, so `quits` ends at 1.
    page->SureTipBtn->Click();
  }
  EXPECT_EQ(quits, 1);
  EXPECT_FALSE(page->FormShowing()) << "no form after the last failure";

  // The query is sent again, so the refusals left no stored result that would settle the step.
  BootToCheck();
  Answer("api/open/queryRealName", 200, IdAnswer(0, kIdStatusNone));
  ASSERT_TRUE(FormOpen());
  Submit("李四", IdNumberBornOn(1990, 3, 7));
  // A failed request shows the same tip as a refusal by the service.
  Answer("api/open/realNameAuth", 500, "");
  EXPECT_TRUE(Tip("IdAuthentic_fail")) << "a new run starts counting from 0";
  page->SureTipBtn->Click();
  // No frame runs after the click, so the form has to open within it.
  EXPECT_TRUE(page->FormShowing());
  // The handler refers to the local `quits`, which ends with this test.
  SDKManager::SetQuitHandler(nullptr);
}

TEST_F(StartRealName, AMinorFromTheFormIsRefusedAndTheConfirmQuits) {
  int quits = 0;
  SDKManager::SetQuitHandler([&] { ++quits; });
  BootToCheck();
  Answer("api/open/queryRealName", 200, IdAnswer(0, kIdStatusNone));
  ASSERT_TRUE(FormOpen());
  // Born 2012-06-01, the player turns 14 only next month on the fixture's clock, hence the 13
  // below.
  Submit("李四", IdNumberBornOn(2012, 6, 1));
  Answer("api/open/realNameAuth", 200, IdAnswer(13));
  ASSERT_TRUE(Tip("IdAuthentic_age"));
  page->SureTipBtn->Click();
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(CountOf("connect"), 0);
  SDKManager::SetQuitHandler(nullptr);
}

}  // namespace
