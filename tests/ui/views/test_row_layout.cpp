// The rows of the list screens as their layout files place them, filled with the longest texts the
// game puts there: a row's texts stay on one line inside their own width, and no text, bar or
// button of a row reaches into another. The widths are the text rule the labels shrink by, which
// the window's font never exceeds (the front end's text test holds it to that).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"

namespace {

template <class P>
std::string CaseName(const ::testing::TestParamInfo<P>& info) {
  return info.param.name;
}

struct Box {
  std::string what;
  float left, right, bottom, top;
};

bool Overlap(const Box& a, const Box& b) {
  return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

bool UnderButton(const engine::Node* n, const engine::Node* row) {
  for (const engine::Node* p = n->Parent(); p != nullptr && p != row; p = p->Parent())
    if (p->GetComponent<engine::Button>() != nullptr) return true;
  return false;
}

// Shown with the row, whether or not the row itself is (templates are kept hidden).
bool ShownInRow(const engine::Node* n, const engine::Node* row) {
  for (const engine::Node* p = n; p != nullptr && p != row; p = p->Parent())
    if (!p->ActiveSelf()) return false;
  return true;
}

std::string PathIn(const engine::Node* n, const engine::Node* row) {
  std::string path = n->Name();
  for (const engine::Node* p = n->Parent(); p != nullptr && p != row; p = p->Parent()) path = p->Name() + "/" + path;
  return path;
}

// The ink of a label: as wide as its text draws (one size up, as pixel rounding may), placed by
// its alignment, one font size high around its middle.
Box InkOf(const engine::Label& label, const engine::Node* row) {
  const engine::Node* n = label.node();
  const engine::Vec3 at = n->WorldPosition();
  const float w = engine::LineWidthBound(label.text(), label.fontSize + 1.0f);
  const float half = n->Size().x * 0.5f;
  float left = at.x - w * 0.5f;
  if (label.alignment == engine::TextAlignment::Left) left = at.x - half;
  if (label.alignment == engine::TextAlignment::Right) left = at.x + half - w;
  return {PathIn(n, row), left, left + w, at.y - label.fontSize * 0.5f, at.y + label.fontSize * 0.5f};
}

Box RectOf(const engine::Node* n, const engine::Node* row) {
  const engine::Vec3 at = n->WorldPosition();
  const engine::Vec2 s = n->Size();
  return {PathIn(n, row), at.x - s.x * 0.5f, at.x + s.x * 0.5f, at.y - s.y * 0.5f, at.y + s.y * 0.5f};
}

void Walk(engine::Node* n, const std::function<void(engine::Node*)>& visit) {
  visit(n);
  for (int i = 0; i < n->ChildCount(); ++i) Walk(n->GetChild(i), visit);
}

struct RowCase {
  const char* name;
  const char* view;  // layout file under scenes/views
  const char* row;   // the row template, from the view's root
  std::vector<std::pair<const char*, const char*>> texts;  // label path in the row, its longest text
  bool barAndButton = true;  // the row has a progress bar and an action button
  // Parts shown in another state of the row than the one checked (they take the same place).
  std::vector<const char*> hidden = {};
};

class RowLayout : public ::testing::TestWithParam<RowCase> {
 protected:
  engine::Engine game;
  engine::LogCapture log;
};

TEST_P(RowLayout, TextsBarsAndButtonsKeepToTheirOwnPlaces) {
  const RowCase c = GetParam();
  std::ifstream in(std::string(DUMPLING_ASSETS_DIR) + "/scenes/views/" + c.view + ".json", std::ios::binary);
  ASSERT_TRUE(in) << c.view;
  std::stringstream text;
  text << in.rdbuf();
  engine::Node* view = engine::SceneLoader::LoadFromText(text.str(), c.view, game.Root());
  ASSERT_NE(view, nullptr);
  engine::Node* row = view->Find(c.row);
  ASSERT_NE(row, nullptr) << c.row;
  for (const auto& [path, words] : c.texts) {
    engine::Node* n = row->Find(path);
    ASSERT_NE(n, nullptr) << path;
    auto* label = n->GetComponent<engine::Label>();
    ASSERT_NE(label, nullptr) << path;
    label->SetText(words);
  }

  for (const char* path : c.hidden) {
    engine::Node* n = row->Find(path);
    ASSERT_NE(n, nullptr) << path;
    n->SetActive(false);
  }

  std::vector<Box> texts, bars, buttons;
  Walk(row, [&](engine::Node* n) {
    // Every text fits, shown now or not; only what is shown together must keep apart.
    const bool shown = ShownInRow(n, row);
    if (n != row && shown && n->GetComponent<engine::Button>() != nullptr) buttons.push_back(RectOf(n, row));
    if (shown && n->GetComponent<engine::Slider>() != nullptr) bars.push_back(RectOf(n, row));
    const auto* label = n->GetComponent<engine::Label>();
    if (label == nullptr || label->text().empty()) return;
    EXPECT_LE(engine::LineWidthBound(label->text(), label->fontSize + 1.0f), n->Size().x)
        << PathIn(n, row) << ": \"" << label->text() << "\" wraps onto whatever lies below";
    if (shown && !UnderButton(n, row)) texts.push_back(InkOf(*label, row));
  });
  if (c.barAndButton) {
    ASSERT_FALSE(bars.empty());
    ASSERT_FALSE(buttons.empty());
  }
  auto apart = [](const std::vector<Box>& a, const std::vector<Box>& b, bool same) {
    for (size_t i = 0; i < a.size(); ++i)
      for (size_t j = same ? i + 1 : 0; j < b.size(); ++j)
        EXPECT_FALSE(Overlap(a[i], b[j])) << a[i].what << " runs into " << b[j].what;
  };
  apart(texts, texts, true);
  apart(texts, bars, false);
  apart(texts, buttons, false);
  apart(bars, buttons, false);
}

INSTANTIATE_TEST_SUITE_P(
    Views, RowLayout,
    ::testing::Values(
        RowCase{"seven_day_goal",
                "ui_sevengoal",
                "Panel/Templates/Item",
                {{"ProgressText", "累计服务300位顾客(300/300)"}, {"GoalText", "进度+100"}, {"RewardText", "+10000"}}},
        RowCase{"task",
                "ui_task",
                "Panel/Templates/Item",
                {{"Desc", "领取100金币营业收入"}, {"RewardName", "金币x3000"}, {"Progress/ProgressText", "3000/3000"}}},
        RowCase{"daily_benefit",
                "ui_withDrawVideo",
                "Panel/Templates/Item",
                {{"ProgressText", "看视频攒进度，满100%即可提现0.3元"}, {"PriceText", "0.3元"}}},
        RowCase{"level_up_reward",
                "ui_levelupreward",
                "Panel/Templates/Item",
                {{"Desc", "还差20000经验"}, {"Level", "20级"}, {"RewardNum", "x3000"},
                 {"Progress/ProgressText", "20000/20000"}}},
        RowCase{"clock_in",
                "ui_clock",
                "Panel/Templates/Row",
                {{"Desc", "连续打卡30天"},
                 {"DoingObj/Label", "进行中"},
                 {"Progress", "30/30"},
                 {"Amount", "10.05"},
                 {"GotObj/Label", "已领取"}}},
        RowCase{"sign_in_day", "ui_sign", "Panel/Templates/Day", {{"DayNum", "31"}, {"DayReward", "120000"}}, false},
        RowCase{"withdrawal_record",
                "ui_withdraw",
                "Panel/Templates/Record",
                {{"Type", "特殊访客"}, {"Time", "2026-12-31 23:59:59"}, {"Amount", "+1000.00元"}},
                false},
        RowCase{"withdrawal_tier",
                "ui_withdraw",
                "Panel/Templates/Tier",
                {{"UnActive/Amount", "1000元"}, {"Active/Amount", "1000元"}, {"NeedLevel", "100级可提"}},
                false},
        RowCase{"new_player_withdrawal_locked",
                "ui_withdraw",
                "Panel/Templates/NewPlayer",
                {{"Amount", "1000元"}, {"Lock/Desc", "100级解锁"}},
                false,
                {"Unlock", "Button", "Done"}},
        RowCase{"new_player_withdrawal_open",
                "ui_withdraw",
                "Panel/Templates/NewPlayer",
                {{"Amount", "1000元"}, {"Unlock", "已解锁"}, {"Done", "已提现"}},
                false,
                {"Lock", "Done"}},
        RowCase{"new_player_withdrawal_done",
                "ui_withdraw",
                "Panel/Templates/NewPlayer",
                {{"Amount", "1000元"}, {"Unlock", "已解锁"}, {"Done", "已提现"}},
                false,
                {"Lock", "Button"}}),
    CaseName<RowCase>);

// A label whose box holds one line must never wrap: its second line would land on whatever the
// layout put below it. Every such label of every layout, given a text far wider than its box,
// shrinks to the box instead (a nickname, a price or a reward text can be that long).
TEST(OneLineLabels, ShrinkToTheirBoxRatherThanWrap) {
  engine::Engine game;
  engine::LogCapture log;
  int checked = 0;
  for (const char* scene : {"views/ui_charge", "views/ui_cleantable", "views/ui_clock", "views/ui_doubleprofit",
                            "views/ui_event", "views/ui_getreward", "views/ui_guidetask", "views/ui_levelupreward",
                            "views/ui_manage", "views/ui_manageshow", "views/ui_offlineincome", "views/ui_publicity",
                            "views/ui_reward", "views/ui_roulette", "views/ui_sevengoal", "views/ui_sign",
                            "views/ui_task", "views/ui_tipsView", "views/ui_usercenter", "views/ui_withDrawVideo",
                            "views/ui_withdraw", "startup/id_page", "start", "main"}) {
    std::ifstream in(std::string(DUMPLING_ASSETS_DIR) + "/scenes/" + scene + ".json", std::ios::binary);
    ASSERT_TRUE(in) << scene;
    std::stringstream text;
    text << in.rdbuf();
    engine::Node* root = engine::SceneLoader::LoadFromText(text.str(), scene, game.Root());
    ASSERT_NE(root, nullptr) << scene;
    Walk(root, [&](engine::Node* n) {
      auto* label = n->GetComponent<engine::Label>();
      const engine::Vec2 box = n->Size();
      if (label == nullptr || box.x <= 0.0f || box.y >= 2.0f * label->DesignFontSize()) return;
      ++checked;
      label->SetText(std::string(static_cast<std::size_t>(box.x / label->DesignFontSize()) + 2, 'W') + "饺子馆");
      EXPECT_TRUE(label->ShrinksToFit()) << scene << " " << PathIn(n, nullptr);
      if (label->fontSize > engine::Label::kMinFontSize) {
        EXPECT_LE(engine::LineWidthBound(label->text(), label->fontSize + 1.0f), box.x + 0.01f)
            << scene << " " << PathIn(n, nullptr);
      }
    });
  }
  EXPECT_GT(checked, 0);
}

// The rule the labels shrink by, and the shrinking itself.
struct FitCase {
  const char* name;
  const char* text;
  float width;
  bool shrink;
  float expected;  // the font size drawn
};

class LabelFit : public ::testing::TestWithParam<FitCase> {
 protected:
  engine::Engine game;
};

TEST_P(LabelFit, ALongTextShrinksToItsWidthAndAShortOneKeepsItsSize) {
  const FitCase c = GetParam();
  engine::Node* n = game.CreateNode("label");
  n->SetSize({c.width, 36});
  auto* label = n->AddComponent<engine::Label>();
  label->fontSize = 24;
  if (c.shrink) label->SetShrinkToFit(true, 24);
  label->SetText(c.text);
  EXPECT_NEAR(label->fontSize, c.expected, 0.01f);
  EXPECT_EQ(label->DesignFontSize(), 24.0f);
  // Back to a short text, back to the designed size.
  label->SetText("1");
  EXPECT_EQ(label->fontSize, 24.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LabelFit,
    ::testing::Values(
        // 7 Chinese characters, 9 digits at 0.6, two brackets at 0.35 and a slash at 0.43: 13.53 em.
        FitCase{"long_goal", "累计服务300位顾客(300/300)", 280, true, 280.0f / 13.53f - 1.0f},
        FitCase{"long_goal_wrapping_kept", "累计服务300位顾客(300/300)", 280, false, 24},
        FitCase{"fits", "服务30位顾客", 280, true, 24},
        // 11.6 em fit at 24 but not at 25, as the front end may draw it: shrunk a little.
        FitCase{"fits_only_at_its_own_size", "服务三十位顾客满意度高1", 280, true, 280.0f / 11.6f - 1.0f},
        FitCase{"never_below_the_least", "累计服务300位顾客(300/300)", 40, true, engine::Label::kMinFontSize},
        FitCase{"no_width_no_shrink", "累计服务300位顾客(300/300)", 0, true, 24}),
    CaseName<FitCase>);

struct BoundCase {
  const char* text;
  float ems;
};

TEST(LineWidthBound, CountsChineseAsOneEmAndASCIIByTheFontsAdvances) {
  for (const BoundCase& c : std::vector<BoundCase>{{"", 0},
                                                    {"饺子", 2},
                                                    {"，（）“”", 5},
                                                    {"0123456789", 6},
                                                    {"WM%", 2.74f},
                                                    {"x300", 2.35f},
                                                    {"il.,", 1.24f},
                                                    {"a\nb", 1.22f}}) {
    EXPECT_NEAR(engine::LineWidthBound(c.text, 10.0f), c.ems * 10.0f, 0.001f) << c.text;
  }
}

}  // namespace
