// The views of the real main scene: loaded from their layout files at start, opened and closed by
// name, every button click reported to the host under the right names, and the click sound on
// exactly the buttons that were there when the scene started.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "core/media/ui_item_base.h"
#include "ui/views/views_fixture.h"

namespace {

using engine::Node;

std::vector<std::pair<std::string, std::string>> UIEvents(const RecordingHost& host) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const HostCall& call : host.CallsOf("uiEvent")) {
    if (call.args.size() != 2) continue;
    out.emplace_back(std::get<std::string>(call.args[0]), std::get<std::string>(call.args[1]));
  }
  return out;
}

class MainSceneViews : public ViewsFixture {
 protected:
  void SetUp() override {
    ViewsFixture::SetUp();
    Open();
    host.Clear();
    audio.ClearPlayed();
  }
};

TEST_F(MainSceneViews, LayoutFilesBecomeHiddenViewsUnderTheViewRoot) {
  for (const char* name : {"ui_tipsView", "ui_usercenter"}) {
    SCOPED_TRACE(name);
    Node* view = View(name);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Parent(), ui->ViewRoot);
    EXPECT_FALSE(view->ActiveSelf());
  }
  EXPECT_NE(ViewAs<TipsPage>("ui_tipsView"), nullptr);
  EXPECT_NE(ViewAs<UserCenterView>("ui_usercenter"), nullptr);
  EXPECT_EQ(ui->CurrentUI(), nullptr);
  EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
}

TEST_F(MainSceneViews, AViewNotBuiltIsReportedAndNothingBreaks) {
  ui->ShowUI("ui_usercenter", {});
  ui->ShowUI("ui_nosuchview", {});
  EXPECT_TRUE(log.Contains("ui not exist : ui_nosuchview", engine::LogLevel::Error));
  EXPECT_EQ(ui->CurrentUI(), nullptr);
  EXPECT_FALSE(Shown(View("ui_usercenter")));
  Frames(3);
  ui->CloseUI();
  EXPECT_EQ(ui->CurrentUI(), ui->GetUI("ui_usercenter"));
}

TEST_F(MainSceneViews, ButtonClicksOfAViewAreReportedUnderTheViewAndButtonNames) {
  ui->ShowUI("ui_usercenter", {});
  auto* center = ViewAs<UserCenterView>("ui_usercenter");
  ASSERT_NE(center, nullptr);
  ASSERT_TRUE(Tap(center->BackBtn->node()));
  EXPECT_EQ(UIEvents(host), (std::vector<std::pair<std::string, std::string>>{{"ui_usercenter", "BackBtn"}}));
  EXPECT_EQ(ui->CurrentUI(), nullptr) << "the back button closes the centre";
}

// Names as the host must see them: run-time copies carry "(Clone)", the statistics never do.
struct ReportCase {
  const char* itemName;
  const char* buttonName;
  const char* window;
  const char* btn;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.itemName << " / " << c.buttonName; }

class CloneNames : public MainSceneViews, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(CloneNames, AreReportedWithoutTheSuffix) {
  const ReportCase& c = GetParam();
  Node* item = root->CreateChild(c.itemName);
  auto* button = item->CreateChild(c.buttonName)->AddComponent<engine::Button>();
  UIManager::AddEventButton(item, item->Name());
  ASSERT_TRUE(button->Click());
  EXPECT_EQ(UIEvents(host), (std::vector<std::pair<std::string, std::string>>{{c.window, c.btn}}));
}

INSTANTIATE_TEST_SUITE_P(Names, CloneNames,
                         ::testing::Values(ReportCase{"ShopItem", "BuyBtn", "ShopItem", "BuyBtn"},
                                           ReportCase{"ShopItem(Clone)", "BuyBtn", "ShopItem", "BuyBtn"},
                                           ReportCase{"ShopItem", "BuyBtn(Clone)", "ShopItem", "BuyBtn"},
                                           ReportCase{"Row(Clone)(Clone)", "Go(Clone)Btn", "Row", "GoBtn"}));

TEST_F(MainSceneViews, AnItemInsideAViewReportsUnderBothNamesAndACopyOnlyUnderItsOwn) {
  // A row placed in a hidden view before the view first shows: both creation hooks see its button.
  Node* panel = View("ui_usercenter")->Find("Panel");
  Node* row = panel->CreateChild("TaskRow");
  row->CreateChild("GoBtn")->AddComponent<engine::Button>();
  row->AddComponent<UIItemBase>();  // the view is hidden: this waits for the first showing too
  ui->ShowUI("ui_usercenter", {});
  host.Clear();
  ASSERT_TRUE(row->Find("GoBtn")->GetComponent<engine::Button>()->Click());
  auto events = UIEvents(host);
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (std::vector<std::pair<std::string, std::string>>{{"TaskRow", "GoBtn"}, {"ui_usercenter", "GoBtn"}}));

  // A row copied at run time was not there when the view was created: only its own report.
  Node* copy = engine::Instantiate(*row, panel);
  ASSERT_EQ(copy->Name(), "TaskRow(Clone)");
  host.Clear();
  ASSERT_TRUE(copy->Find("GoBtn")->GetComponent<engine::Button>()->Click());
  EXPECT_EQ(UIEvents(host), (std::vector<std::pair<std::string, std::string>>{{"TaskRow", "GoBtn"}}));
}

TEST_F(MainSceneViews, OnlyButtonsPresentAtStartClick) {
  ui->ShowUI("ui_usercenter", {});
  auto* center = ViewAs<UserCenterView>("ui_usercenter");
  Node* panel = center->BackBtn->node()->Parent();
  auto* late = panel->CreateChild("LateBtn")->AddComponent<engine::Button>();

  ASSERT_TRUE(late->Click());
  EXPECT_EQ(audio.CountOf("click"), 0) << "a button made after set-up stays silent";

  ASSERT_TRUE(center->BackBtn->Click());
  ASSERT_EQ(audio.CountOf("click"), 1);
  EXPECT_FLOAT_EQ(audio.PlayedClips().back().volume, 1.0f);
  EXPECT_FALSE(audio.PlayedClips().back().loop);
}

}  // namespace
