// Labels on screen: Chinese glyphs from the system's CJK font, placed in the label's rectangle,
// readable under a mirrored figure, and rendered again only when the text changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <vector>
#include <string>

#include "app/desktop/screenshot.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/settings.h"
#include "engine/widgets.h"
#include "frontend_support.h"

namespace {

using namespace frontend_test;

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = std::make_unique<OffscreenFrame>(720, 1280, dir.Path());
    ASSERT_TRUE(frame->Ok());
    ASSERT_TRUE(frame->Text().Ready()) << "no font: the fonts-wqy-microhei package is a build dependency";
  }

  engine::Label* AddLabel(const std::string& text, engine::Vec2 size, engine::Vec3 position = {},
                          engine::Node* parent = nullptr) {
    engine::Node* n = game.CreateNode("label", parent);
    n->SetSize(size);
    n->SetLocalPosition(position);
    auto* label = n->AddComponent<engine::Label>();
    label->SetText(text);
    label->fontSize = 32;
    label->color = {1, 1, 1, 1};
    return label;
  }

  std::vector<Uint32> Render() {
    frame->Render(game.Root());
    return Pixels(frame->Surface());
  }
  // Pixels that are not the empty canvas.
  SDL_Rect InkBox() {
    frame->Render(game.Root());
    const Uint32 canvas = PixelAt(frame->Surface(), 2, 2);
    return BoxOf(frame->Surface(), [canvas](Uint32 p) { return p != canvas; });
  }

  TempDir dir{"text"};
  engine::LogCapture log;
  engine::Engine game;
  std::unique_ptr<OffscreenFrame> frame;
};

TEST_F(TextTest, TheFontHasChineseGlyphs) {
  EXPECT_TRUE(frame->Text().HasGlyph(U'饺'));
  EXPECT_TRUE(frame->Text().HasGlyph(U'剩'));
  EXPECT_TRUE(frame->Text().HasGlyph(U'A'));
}

TEST_F(TextTest, ALabelsTextIsDrawnInsideItsRectangle) {
  engine::Label* label = AddLabel("", {300, 60}, {100, -200});
  const std::vector<Uint32> blank = Render();
  label->SetText("还剩12秒 Dumpling");
  const std::vector<Uint32> written = Render();
  // The rectangle: x 100 +- 150, y -200 +- 30, in pixels (310, 810) to (610, 870).
  const Difference d = Compare(blank, written, 720, {310, 810, 300, 60});
  EXPECT_GT(d.inside, 300);
  EXPECT_EQ(d.outside, 0);
}

TEST_F(TextTest, AlignmentPlacesTheTextInTheRectangle) {
  struct Case {
    engine::TextAlignment alignment;
    int left;   // where the ink may start, pixels
    int right;  // and end
  };
  // A 600-unit rectangle around the centre: 60 .. 660 in pixels; the short text is far narrower.
  const Case cases[] = {{engine::TextAlignment::Left, 60, 260},
                        {engine::TextAlignment::Center, 260, 460},
                        {engine::TextAlignment::Right, 460, 660}};
  engine::Label* label = AddLabel("饺子馆", {600, 60});
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.alignment));
    label->alignment = c.alignment;
    const SDL_Rect ink = InkBox();
    ASSERT_GT(ink.w, 40);
    EXPECT_GE(ink.x, c.left);
    EXPECT_LE(ink.x + ink.w, c.right);
  }
}

TEST_F(TextTest, LongTextWrapsToTheLabelsWidth) {
  engine::Label* label = AddLabel("购买装修松木柜台后客人会更多更开心", {200, 40});
  const SDL_Rect ink = InkBox();
  EXPECT_LE(ink.w, 200);
  EXPECT_GT(ink.h, 60);  // more than one line
  label->SetText("短");
  EXPECT_LT(InkBox().h, 50);
}

TEST_F(TextTest, TextUnderAMirroredFigureStaysReadable) {
  engine::Node* figure = game.CreateNode("figure");
  AddLabel("选择3号位置", {200, 40}, {}, figure);
  const std::vector<Uint32> facingLeft = Render();
  figure->SetLocalEulerY(180);
  EXPECT_EQ(Render(), facingLeft);
}

TEST_F(TextTest, ALabelIsRenderedAgainOnlyWhenItsTextChanges) {
  engine::Label* label = AddLabel("进入等待", {200, 40});
  Render();
  const int first = frame->Text().RenderCount();
  Render();
  Render();
  label->color = {1, 0, 0, 1};  // a tint, not a new text
  Render();
  EXPECT_EQ(frame->Text().RenderCount(), first);
  label->SetText("吃完回家");
  Render();
  Render();
  EXPECT_EQ(frame->Text().RenderCount(), first + 1);
}

// The width rule stands in for the font where none is loaded: it must never be narrower than the
// font draws (a row text fitted headless would wrap on screen), nor much wider than the pixel
// rounding of each glyph (it would be drawn needlessly small).
TEST_F(TextTest, TheWidthRuleHoldsTheFontsAdvancesClosely) {
  const std::vector<std::string> rows{"看视频攒进度，满100%即可提现0.3元", "累计服务300位顾客(300/300)", "（）“”…：",
                                      "Dumpling House 1.0", "WWW.mmm@%", "Lv.12 x3 (+15%)"};
  std::vector<std::string> texts = rows;
  // Alone and in a row: a glyph reaching past its advance counts at a line's end only.
  for (char c = ' '; c <= '~'; ++c) {
    texts.emplace_back(1, c);
    texts.emplace_back(3, c);
  }
  for (int pixels = 10; pixels <= 48; ++pixels) {
    for (const std::string& text : texts) {
      const int drawn = frame->Text().LineWidth(text, pixels);
      ASSERT_LE(static_cast<float>(drawn), engine::LineWidthBound(text, static_cast<float>(pixels)) + 0.01f)
          << "\"" << text << "\" at " << pixels << " pixels";
    }
    // Texts as rows hold them: no more to spare than each glyph's rounding.
    for (const std::string& text : rows) {
      const auto glyphs = static_cast<float>(std::count_if(
          text.begin(), text.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
      const float spare = engine::LineWidthBound(text, static_cast<float>(pixels)) -
                          static_cast<float>(frame->Text().LineWidth(text, pixels));
      EXPECT_LE(spare, 0.1f * glyphs * static_cast<float>(pixels) + 1.0f) << "\"" << text << "\" at " << pixels;
    }
  }
}

// On screen a shrinking label takes the size at which the font fits it to its width: one line,
// inside its rectangle, as large as fits rather than as small as the width rule guessed.
struct ShrinkCase {
  const char* what;
  int frameWidth, frameHeight;  // the picture; the canvas is 720 x 1280 in it
  const char* text;
  float width;  // the label's, canvas units
  bool longer;  // than the width at the designed size
};
void PrintTo(const ShrinkCase& c, std::ostream* os) { *os << c.what; }

class ShrinkOnScreen : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(ShrinkOnScreen, TakesTheLargestSizeTheFontFits) {
  const ShrinkCase c = GetParam();
  TempDir dir{"shrink"};
  engine::Engine game;
  OffscreenFrame frame(c.frameWidth, c.frameHeight, dir.Path());
  ASSERT_TRUE(frame.Ok());
  ASSERT_TRUE(frame.Text().Ready());
  constexpr float kDesign = 24.0f;
  const float scale = static_cast<float>(c.frameWidth) / 720.0f;
  engine::Node* n = game.CreateNode("row text");
  n->SetSize({c.width, 40});
  auto* label = n->AddComponent<engine::Label>();
  label->color = {1, 1, 1, 1};
  label->SetShrinkToFit(true, kDesign);
  label->SetText(c.text);
  frame.Render(game.Root());
  const Uint32 canvas = PixelAt(frame.Surface(), 2, 2);
  const SDL_Rect ink = BoxOf(frame.Surface(), [canvas](Uint32 p) { return p != canvas; });
  const float rectLeft = 0.5f * static_cast<float>(c.frameWidth) - 0.5f * c.width * scale;
  const float rectWidth = c.width * scale;
  const float designPixels = kDesign * scale;
  ASSERT_GT(ink.w, 0);
  EXPECT_GE(static_cast<float>(ink.x), rectLeft - 1.0f);
  EXPECT_LE(static_cast<float>(ink.x + ink.w), rectLeft + rectWidth + 1.0f);
  EXPECT_LT(static_cast<float>(ink.h), 1.4f * designPixels) << "one line";
  if (c.longer) {
    // One pixel size more would pass the width: the ink falls short of it by no more than what a
    // pixel size adds (the text's width in ems) and the side bearings.
    const float ems = static_cast<float>(frame.Text().LineWidth(c.text, 100)) / 100.0f;
    EXPECT_GT(static_cast<float>(ink.w), rectWidth - ems - 0.08f * designPixels - 2.0f);
    EXPECT_GT(static_cast<float>(ink.w), static_cast<float>(frame.Text().LineWidth(c.text, static_cast<int>(std::lround(label->fontSize * scale))))) << "no larger than the width rule guessed";
  } else {
    const int drawnPixels = static_cast<int>(std::lround(designPixels));
    EXPECT_NEAR(static_cast<float>(ink.w), static_cast<float>(frame.Text().LineWidth(c.text, drawnPixels)),
                0.08f * designPixels + 2.0f);
    EXPECT_GT(static_cast<float>(ink.h), 0.6f * designPixels) << "drawn at its designed size";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ShrinkOnScreen,
    ::testing::Values(
        // 16.85 em by the font, 17.5 by the width rule: the rule alone would take 20.7 units.
        ShrinkCase{"long_line_full_size", 720, 1280, "看视频攒进度，满100%即可提现0.3元", 380, true},
        ShrinkCase{"long_line_small_window", 450, 800, "看视频攒进度，满100%即可提现0.3元", 380, true},
        ShrinkCase{"digits_and_dots", 450, 800, "1.1.1.1.1.1.1.1.1.1.1.1.1.1", 160, true},
        ShrinkCase{"short_line", 450, 800, "服务30位顾客", 380, false}),
    [](const ::testing::TestParamInfo<ShrinkCase>& param) { return std::string(param.param.what); });

TEST(TextFont, TheFontSettingWinsWhenItNamesAFile) {
  engine::LogCapture log;
  const std::string system = TextRenderer::FindFontFile();
  ASSERT_FALSE(system.empty());
  engine::Settings::Set("font", system);
  EXPECT_EQ(TextRenderer::FindFontFile(), system);
  engine::Settings::Set("font", "/nowhere/font.ttf");
  EXPECT_EQ(TextRenderer::FindFontFile(), system);  // falls back to fontconfig's choice
  EXPECT_TRUE(log.Contains("\"font\"", engine::LogLevel::Error));
  engine::Settings::Set("font", "");
}

}  // namespace
