// The start flow's real-name step (IdCheck) with the real form (the shipped layout) and the real
// service over loopback: what a player sees for each stored result and each answer.
#include <gtest/gtest.h>

#include "core/text/localization_manager.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "realname_fixture.h"
#include "ui/startup/id_check.h"
#include "ui/startup/id_page.h"

namespace {

// The start page as far as the step sees it: the tip panel, the next state and the quit.
struct PageSeen : IdCheckHost {
  std::vector<std::string> tips;  // every tip shown, by text key
  std::function<void()> sure;
  bool tipShown = false;
  int passed = 0;
  int quits = 0;
  void ShowCheckTip(const std::string& key, std::function<void()> action) override {
    tips.push_back(key);
    sure = std::move(action);
    tipShown = true;
  }
  void HideCheckTip() override { tipShown = false; }
  void CheckPassed() override { ++passed; }
  void QuitGame() override { ++quits; }
  void PressSure() {
    ASSERT_TRUE(tipShown);
    sure();
  }
};

class RealNameFlow : public RealNameLoopback {
 protected:
  void SetUp() override {
    RealNameLoopback::SetUp();
    form = LoadForm();
    check = std::make_unique<IdCheck>(page, form);
  }
  void TearDown() override {
    check.reset();
    RealNameLoopback::TearDown();
  }

  IdPage* LoadForm() {
    engine::Node* n = engine::SceneLoader::Load("startup/id_page");
    Require(n != nullptr, "the form's layout loads");
    auto* f = n->GetComponent<IdPage>();
    Require(f != nullptr, "the layout's root is an IdPage");
    Require(f->btnSure && f->btnXieyi && f->btnClose && f->txtName && f->txtId && f->tipObj && f->txtHint,
            "every part of the form is bound");
    return f;
  }

  // The player closes the game and starts it again: a new client reads the store.
  void Restart() {
    check.reset();
    engine::Node* old = id->node();
    engine::Destroy(old);
    engine_->Tick(0.01f);
    engine::Node* fresh = engine_->CreateNode("IdServices");
    id = fresh->AddComponent<IdAuthentic>();
    id->Url = BaseUrl();
    id->Timeout = 1;
    page = PageSeen{};
    check = std::make_unique<IdCheck>(page, form);
  }

  bool FormShown() const { return form->node()->ActiveInHierarchy(); }

  // Types into both fields as the player does and confirms.
  void Submit(const std::string& name, const std::string& number) {
    ASSERT_TRUE(FormShown());
    ASSERT_TRUE(form->txtName->EndEdit(name));
    ASSERT_TRUE(form->txtId->EndEdit(number));
    ASSERT_TRUE(form->btnSure->Click());
  }

  // Frames until the step has decided something: passed, a tip, or the form (again).
  bool Settle() {
    return Frames([&] { return page.passed > 0 || page.tipShown || (FormShown() && id->InFlight() == 0); });
  }

  PageSeen page;
  IdPage* form = nullptr;
  std::unique_ptr<IdCheck> check;
};

TEST_F(RealNameFlow, ANewPlayerGetsTheFormAndATypedAdultPasses) {
  check->Run();
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(FormShown()) << "nothing verified: the form";
  EXPECT_EQ(Served(RealNameService::kQuery), 1);
  EXPECT_TRUE(form->namePlaceholder->ActiveSelf());
  EXPECT_TRUE(form->txtName->text().empty());

  form->btnXieyi->Click();
  EXPECT_TRUE(form->tipObj->ActiveSelf());
  form->btnClose->Click();
  EXPECT_FALSE(form->tipObj->ActiveSelf());

  // A name typed with blanks around, the number's final X in lower case: the form cleans both up.
  std::string number = IdNumberBornOn(1985, 11, 2, "440305", "102");
  ASSERT_EQ(number.back(), 'X');
  number.back() = 'x';
  Submit("  李四 ", number);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(page.passed, 1);
  EXPECT_FALSE(FormShown());
  EXPECT_TRUE(page.tips.empty());
  ASSERT_TRUE(id->idInfo.has_value());
  EXPECT_EQ(id->idInfo->real_name, "李四");
  EXPECT_EQ(id->idState(), 3);
  // Stored enciphered with the save cipher: the name is not in the stored text.
  const std::string stored = store.GetString(IdAuthentic::kIdKey);
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored.find("real_name"), std::string::npos);
  EXPECT_NE(data->decrypt(stored).value_or("").find("李四"), std::string::npos);
}

TEST_F(RealNameFlow, AMinorIsRefusedWithTheAgeTextAndTheConfirmQuits) {
  check->Run();
  ASSERT_TRUE(Settle());
  Submit("王小明", IdNumberBornOn(2012, 6, 1));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(page.passed, 0);
  ASSERT_EQ(page.tips, std::vector<std::string>{"IdAuthentic_age"});
  EXPECT_EQ(Localize("IdAuthentic_age"), "根据防沉迷规定，未满18周岁的用户暂时无法进入游戏");
  EXPECT_FALSE(FormShown());
  EXPECT_EQ(id->idState(), 1) << "the minor is stored";
  page.PressSure();
  EXPECT_EQ(page.quits, 1);
}

TEST_F(RealNameFlow, FailedSubmissionsReopenTheFormTwiceThenOnlyQuitting) {
  SetFaults(R"({"endpoints": {"realNameAuth": {"fault": "refuse", "code": 2107}}})");
  check->Run();
  ASSERT_TRUE(Settle());
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE(attempt);
    Submit("赵六", IdNumberBornOn(1990, 3, 7));
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(FormShown());
    EXPECT_EQ(page.tips.back(), attempt < 3 ? "IdAuthentic_fail" : "IdAuthentic_failMax");
    page.PressSure();
    if (attempt < 3) {
      EXPECT_FALSE(page.tipShown);
      EXPECT_TRUE(FormShown());
      EXPECT_TRUE(form->txtName->text().empty()) << "the form opens cleared";
    }
  }
  EXPECT_EQ(page.quits, 1);
  EXPECT_EQ(check->checkIDCount, 3);
}

TEST_F(RealNameFlow, AValueOutOfFormShowsItsRuleAndIsNeitherSentNorCounted) {
  check->Run();
  ASSERT_TRUE(Settle());
  const int before = ServedAll();
  Submit("Li Si", IdNumberBornOn(1990, 3, 7));
  EXPECT_EQ(form->txtHint->text(), Localize("IdPage_nameRule"));
  Submit("李四", "11010519900307");
  EXPECT_EQ(form->txtHint->text(), Localize("IdPage_idRule"));
  // An empty field: the confirm does nothing at all.
  Submit("", IdNumberBornOn(1990, 3, 7));
  FramesFor(0.1);
  EXPECT_EQ(ServedAll(), before);
  EXPECT_EQ(check->checkIDCount, 0);
  EXPECT_TRUE(FormShown());
  EXPECT_TRUE(page.tips.empty());
}

TEST_F(RealNameFlow, ADoubleTapSendsOneRequest) {
  check->Run();
  ASSERT_TRUE(Settle());
  Submit("李四", IdNumberBornOn(1990, 3, 7));
  EXPECT_FALSE(form->btnSure->Click()) << "the button takes no second tap";
  ASSERT_TRUE(Settle());
  EXPECT_EQ(page.passed, 1);
  EXPECT_EQ(Served(RealNameService::kAuth), 1);
}

TEST_F(RealNameFlow, AStoredAdultStartsWithoutARequest) {
  check->Run();
  ASSERT_TRUE(Settle());
  Submit("李四", IdNumberBornOn(1990, 3, 7));
  ASSERT_TRUE(Settle());
  ASSERT_EQ(page.passed, 1);

  Restart();
  const int before = ServedAll();
  check->Run();
  EXPECT_EQ(page.passed, 1) << "in at once";
  FramesFor(0.1);
  EXPECT_EQ(ServedAll(), before) << "no request";
  EXPECT_FALSE(FormShown());
}

// The stored age never changes on the phone: a stored minor asks the service again at every
// start, and the day they come of age they are let in.
TEST_F(RealNameFlow, AStoredMinorWhoHasComeOfAgePassesAfterTheQuery) {
  const std::string number = IdNumberBornOn(2008, 5, 5);  // 17 today, 18 tomorrow
  check->Run();
  ASSERT_TRUE(Settle());
  Submit("陈七", number);
  ASSERT_TRUE(Settle());
  ASSERT_EQ(page.tips, std::vector<std::string>{"IdAuthentic_age"});

  // The same day: asked again, still a minor.
  Restart();
  check->Run();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(page.tips, std::vector<std::string>{"IdAuthentic_age"});
  EXPECT_EQ(Served(RealNameService::kQuery), 2);

  // The service cannot be reached: the stored refusal stands.
  Restart();
  SetFaults(R"({"endpoints": {"queryRealName": {"fault": "http_500"}}})");
  check->Run();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(page.tips, std::vector<std::string>{"IdAuthentic_age"});
  EXPECT_EQ(page.passed, 0);

  // The next day.
  SetFaults("{}");
  Both("2026-05-05 09:00:00");
  Restart();
  check->Run();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(page.passed, 1);
  EXPECT_TRUE(page.tips.empty());
  EXPECT_EQ(id->idInfo->age, 18);
  Restart();
  check->Run();
  EXPECT_EQ(page.passed, 1) << "stored as an adult now: in without a request";
}

TEST_F(RealNameFlow, AStoredPendingAdultIsLetInWhenTheQueryFails) {
  SetFaults(R"({"switches": {"id_pending": true}})");
  check->Run();
  ASSERT_TRUE(Settle());
  Submit("李四", IdNumberBornOn(1990, 3, 7));
  ASSERT_TRUE(Settle());
  ASSERT_EQ(page.passed, 1);
  EXPECT_EQ(id->idState(), 2);

  Restart();
  SetFaults(R"({"endpoints": {"queryRealName": {"fault": "http_500"}}})");
  check->Run();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(page.passed, 1);

  Restart();
  SetFaults("{}");
  check->Run();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(page.passed, 1);
  EXPECT_EQ(id->idState(), 3) << "the finished check is stored";
}

TEST_F(RealNameFlow, AStoredResultThatDoesNotDecipherIsAskedForAgain) {
  store.SetString(IdAuthentic::kIdKey, "not-a-stored-result");
  check->Run();
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(FormShown());
  EXPECT_EQ(Served(RealNameService::kQuery), 1);
  EXPECT_TRUE(log.Contains("LoadIDInfo: the stored result does not decipher", engine::LogLevel::Error));
}

}  // namespace
