// The view stack as callers live with it: what is on screen, what comes back on close and with
// which arguments, and what an unknown name or a stray close does. Three small recording views sit
// in a scene of their own so every OnEnter can be checked; the real views are covered elsewhere.
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "support/game_fixture.h"
#include "ui/views/ui_base.h"
#include "ui/views/ui_manager.h"

namespace {

// What every recording view did, in order: "A1" for OnEnter of A with 1, "A+" for its OnAfterShow.
std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}

class RecordingView : public engine::ComponentOf<RecordingView, UIBase> {
 public:
  int inits = 0;

  void Init() override { ++inits; }
  void OnEnter(const UIArgs& parms) override {
    std::string arg = "-";
    if (!parms.empty()) {
      if (const int* n = std::any_cast<int>(&parms[0])) arg = std::to_string(*n);
    }
    // The view must already be visible when it fills itself.
    if (!node()->ActiveInHierarchy()) arg += "(hidden!)";
    Journal().push_back(node()->Name() + arg);
  }
  void OnAfterShow() override { Journal().push_back(node()->Name() + "+"); }
};
DH_SCENE_COMPONENT(RecordingView)

constexpr const char* kScene = R"({
  "name": "Main",
  "children": [
    { "name": "UI", "components": [ { "type": "UIManager", "ViewRoot": "UI/Views", "ViewFolder": "" } ],
      "children": [
        { "name": "Views", "children": [
          { "name": "A", "components": [ { "type": "RecordingView" } ] },
          { "name": "B", "components": [ { "type": "RecordingView" } ] },
          { "name": "C", "components": [ { "type": "RecordingView" } ] } ] } ] } ] })";

// "A1 B2" -> {"A1", "A+", "B2", "B+"}: each showing is an OnEnter followed by OnAfterShow.
std::vector<std::string> Showings(const std::string& spaced) {
  std::vector<std::string> out;
  std::istringstream in(spaced);
  for (std::string word; in >> word;) {
    out.push_back(word);
    out.push_back(word.substr(0, 1) + "+");
  }
  return out;
}

class ViewStack : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    Journal().clear();
    ASSERT_NE(engine::SceneLoader::LoadFromText(kScene, "stack"), nullptr);
    ui = UIManager::Instance();
    ASSERT_NE(ui, nullptr);
    engine::Log::ClearCaptured();
    host.Clear();
  }

  // Runs a script of steps: "A1" shows A with 1, "A" shows it with no arguments, "close", "home",
  // and "close>C3" closes and at once shows C with 3, the way a reward popup hands over.
  void Run(const std::string& script) {
    std::istringstream in(script);
    for (std::string step; in >> step;) {
      if (step == "close") {
        ui->CloseUI();
      } else if (step == "home") {
        ui->ReturnHome();
      } else if (step.rfind("close>", 0) == 0) {
        ui->CloseUI();
        Show(step.substr(6));
      } else {
        Show(step);
      }
    }
  }
  void Show(const std::string& step) {
    if (step.size() == 1) {
      ui->ShowUI(step, {});
    } else {
      ui->ShowUI(step.substr(0, 1), {std::stoi(step.substr(1))});
    }
  }

  std::string Current() const { return ui->CurrentUI() != nullptr ? ui->CurrentUI()->node()->Name() : "none"; }
  std::string Stack() const {
    std::string out;
    for (const UICache& entry : ui->ShowingStack()) out += entry.UIName();
    return out.empty() ? "empty" : out;
  }
  std::string Visible() const {
    std::string out;
    for (const char* name : {"A", "B", "C"})
      if (ui->GetUI(name)->node()->ActiveSelf()) out += name;
    return out.empty() ? "none" : out;
  }

  UIManager* ui = nullptr;
};

TEST_F(ViewStack, SetUpInitsEachViewOnceAndHidesThem) {
  EXPECT_TRUE(ui->Inited());
  ASSERT_EQ(ui->AllUI.size(), 3u);
  for (const char* name : {"A", "B", "C"}) {
    SCOPED_TRACE(name);
    auto* view = dynamic_cast<RecordingView*>(ui->GetUI(name));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->inits, 1);
    EXPECT_FALSE(view->node()->ActiveSelf());
  }
  EXPECT_EQ(Current(), "none");
  EXPECT_FALSE(ui->ShowingUI());
}

struct StackCase {
  const char* what;
  const char* script;
  const char* current;
  const char* stack;    // oldest first
  const char* visible;  // which of A, B, C are shown
  const char* showings; // every OnEnter in order, as for Showings()
  std::vector<const char*> errors;
};

void PrintTo(const StackCase& c, std::ostream* os) { *os << c.what; }

class ViewStackCases : public ViewStack, public ::testing::WithParamInterface<StackCase> {};

TEST_P(ViewStackCases, LeavesTheExpectedViewAndStack) {
  const StackCase& c = GetParam();
  Run(c.script);
  EXPECT_EQ(Current(), c.current);
  EXPECT_EQ(Stack(), c.stack);
  EXPECT_EQ(Visible(), c.visible);
  EXPECT_EQ(Journal(), Showings(c.showings));
  std::vector<std::string> want(c.errors.begin(), c.errors.end());
  EXPECT_EQ(log.Errors(), want);
  EXPECT_EQ(ui->ShowingUI(), std::string(c.stack) != "empty");
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ViewStackCases,
    ::testing::Values(
        StackCase{"closing B brings A back with A's own arguments", "A1 B2 close", "A", "A", "A", "A1 B2 A1", {}},
        StackCase{"A, B, A gives three entries; closing the second A returns to B", "A1 B2 A3 close", "B", "AB",
                  "B", "A1 B2 A3 B2", {}},
        StackCase{"the view on screen asked for again changes nothing", "A1 A2", "A", "A", "A", "A1", {}},
        StackCase{"a view that closes itself and opens another ends as [beneath, new]", "A1 B2 close>C3", "C",
                  "AC", "C", "A1 B2 A1 C3", {}},
        StackCase{"closing the only view leaves the main page", "A1 close", "none", "empty", "none", "A1", {}},
        StackCase{"ReturnHome hides everything and empties the stack", "A1 B2 home", "none", "empty", "none",
                  "A1 B2", {}},
        StackCase{"a close after ReturnHome only logs", "A1 B2 home close", "none", "empty", "none", "A1 B2",
                  {"no ui showing"}},
        StackCase{"a close with nothing open only logs", "close", "none", "empty", "none", "", {"no ui showing"}},
        StackCase{"an unknown name hides the view but keeps its entry", "A1 X", "none", "A", "none", "A1",
                  {"ui not exist : X"}},
        StackCase{"the close after an unknown name restores the former view", "A1 X close", "A", "A", "A",
                  "A1 A1", {"ui not exist : X", "no ui showing"}},
        StackCase{"names are exact: a different case is another name", "A1 a", "none", "A", "none", "A1",
                  {"ui not exist : a"}}),
    [](const ::testing::TestParamInfo<StackCase>& tpi) { return "case" + std::to_string(tpi.index); });

TEST_F(ViewStack, CloseRunsItsCallbackBeforeTheViewBeneathComesBack) {
  Run("A1 B2");
  std::vector<std::string> seen;
  ui->CloseUI([&] { seen.push_back("callback, current " + Current()); });
  EXPECT_EQ(seen, std::vector<std::string>{"callback, current none"});
  EXPECT_EQ(Current(), "A");

  // With nothing open the callback still runs.
  ui->ReturnHome();
  bool ran = false;
  ui->CloseUI([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST_F(ViewStack, ShownViewGoesFirstAmongItsSiblingsAndAClosedOneLast) {
  Run("C1");
  EXPECT_EQ(ui->GetUI("C")->node()->GetSiblingIndex(), 0);
  Run("close");
  EXPECT_EQ(ui->GetUI("C")->node()->GetSiblingIndex(), 2);
}

TEST_F(ViewStack, EveryHideOfTheCurrentViewClosesItsAdverts) {
  struct Step {
    const char* what;
    std::function<void()> act;
  };
  const std::vector<Step> steps = {
      {"showing another view", [&] { ui->ShowUI("B", {}); }},
      {"closing", [&] { ui->CloseUI(); }},
      {"returning home", [&] { ui->ReturnHome(); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ui->ReturnHome();
    ui->ShowUI("A", {});
    sdk->PlayFeedAd(nullptr, nullptr);
    host.Clear();
    step.act();
    EXPECT_EQ(host.CallsOf("closeFeedAd").size(), 1u);
    EXPECT_GE(host.CallsOf("closeBannerAd").size(), 1u);
  }
}

TEST_F(ViewStack, CloseTopIsEscapeForTheWindow) {
  EXPECT_FALSE(ui->CloseTop());
  EXPECT_TRUE(log.Errors().empty()) << "Escape on the main page is no error";
  Run("A1 B2");
  EXPECT_TRUE(ui->CloseTop());
  EXPECT_EQ(Current(), "A");
}

}  // namespace
