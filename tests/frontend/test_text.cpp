// Labels on screen: Chinese glyphs from the system's CJK font, placed in the label's rectangle,
// readable under a mirrored figure, and rendered again only when the text changes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/screenshot.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/settings.h"
#include "engine/widgets.h"
#include "frontend_support.h"

namespace {

using namespace frontend_test;

// Labels go into a small node tree, are drawn into an offscreen frame of 720 x 1280 pixels, and
// are judged by the pixels that come out. One canvas unit is one pixel, with the origin in the
// middle and y pointing up, so canvas (0, 0) is pixel (360, 640). The tests build with AddLabel,
// then either compare whole images from Render or measure the text with InkBox. Engine, frame and
// directory belong to the fixture object, which gtest makes anew for each test.
class TextTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps gtest from running the test body, so no test draws with a missing
  // frame or font.
  void SetUp() override {
    frame = std::make_unique<OffscreenFrame>(720, 1280, dir.Path());
    ASSERT_TRUE(frame->Ok());
    ASSERT_TRUE(frame->Text().Ready()) << "no font: the fonts-wqy-microhei package is a build dependency";
  }

  // The fixed size of 32 carries the limits used below: a Chinese glyph is then about 32 pixels
  // wide.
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

  // Returns a copy of the pixels, so an earlier image can still be compared after the frame is
  // drawn again.
  std::vector<Uint32> Render() {
    frame->Render(game.Root());
    return Pixels(frame->Surface());
  }
  // Pixels that are not the empty canvas.
  SDL_Rect InkBox() {
    frame->Render(game.Root());
    // The corner pixel stands for the empty canvas, so a label measured this way must not reach
    // it.
    const Uint32 canvas = PixelAt(frame->Surface(), 2, 2);
    return BoxOf(frame->Surface(), [canvas](Uint32 p) { return p != canvas; });
  }

  TempDir dir{"text"};
  engine::LogCapture log;
  engine::Engine game;
  // Declared last, so it is destroyed before the engine, the log capture and the directory.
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
  // Three glyphs are about 96 pixels wide, so centred ink runs from about 312 to 408. The three
  // ranges meet only at their edges, so text this wide fits just one of them.
  engine::Label* label = AddLabel("饺子馆", {600, 60});
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.alignment));
    label->alignment = c.alignment;
    const SDL_Rect ink = InkBox();
    // Rules out a box too narrow to be the three glyphs, which could pass the bounds below.
    ASSERT_GT(ink.w, 40);
    EXPECT_GE(ink.x, c.left);
    EXPECT_LE(ink.x + ink.w, c.right);
  }
}

TEST_F(TextTest, LongTextWrapsToTheLabelsWidth) {
  // 17 glyphs need about 544 pixels, so a width of 200 gives about three lines, taller than the
  // label's own 40.
  engine::Label* label = AddLabel("购买装修松木柜台后客人会更多更开心", {200, 40});
  const SDL_Rect ink = InkBox();
  EXPECT_LE(ink.w, 200);
  EXPECT_GT(ink.h, 60);  // more than one line
  label->SetText("短");
  EXPECT_LT(InkBox().h, 50);
}

// The label sits on the figure's axis, so the half turn leaves its rectangle in place and the two
// images can be equal pixel for pixel.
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
  // Counted after the first drawing, which has to render the text once.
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

TEST(TextFont, TheFontSettingWinsWhenItNamesAFile) {
  engine::LogCapture log;
  const std::string system = TextRenderer::FindFontFile();
  ASSERT_FALSE(system.empty());
  engine::Settings::Set("font", system);
  EXPECT_EQ(TextRenderer::FindFontFile(), system);
  engine::Settings::Set("font", "/nowhere/font.ttf");
  EXPECT_EQ(TextRenderer::FindFontFile(), system);  // falls back to fontconfig's choice
  EXPECT_TRUE(log.Contains("\"font\"", engine::LogLevel::Error));
  // Set is static and belongs to no object of this test, so the bad path is replaced before
  // leaving.
  engine::Settings::Set("font", "");
}

}  // namespace
