// The renderer against a small atlas of known colours, on a 720 x 1280 picture (one pixel per
// canvas unit, canvas centre at pixel (360, 640), y up in the scene and down in pixels).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/desktop/screenshot.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/skeleton.h"
#include "engine/widgets.h"
#include "frontend_support.h"

namespace {

using namespace frontend_test;

// Checks what the desktop renderer draws by building small node trees, rendering them and finding
// where each known colour ended up. Setup writes an atlas of four sprites into a temporary
// directory and opens an off-screen frame on it, and each test then adds nodes to the shared
// engine. Most checks go through one path: render the engine's root, take the bounding box of the
// pixels near a colour, and compare it with a rectangle worked out by hand. Since a box takes in
// every matching pixel of the picture, nodes left over from an earlier loop case must be hidden
// first. The last test needs no picture and checks the mapping between canvas and pixels alone.
class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The arrow is the only sprite with two colours, which is what makes a mirrored picture
    // distinguishable from an unmirrored one.
    WriteAtlas(dir.Path(), {{"red", 20, 10, kRed},
                            {"blue", 20, 10, kBlue},
                            {"green", 20, 10, kGreen},
                            {"arrow", 40, 20, kRed, kBlue}});
    frame = std::make_unique<OffscreenFrame>(720, 1280, dir.Path());
    ASSERT_TRUE(frame->Ok());
    ASSERT_EQ(frame->Atlases().SpriteCount(), 4);
  }

  // The node takes its sprite's name, so a test that needs another name must set it afterwards.
  engine::Node* Image(const std::string& sprite, engine::Vec2 size, engine::Vec3 position = {},
                      engine::Node* parent = nullptr) {
    engine::Node* n = game.CreateNode(sprite, parent);
    n->SetSize(size);
    n->SetLocalPosition(position);
    n->AddComponent<engine::Image>()->SetSprite(sprite);
    return n;
  }

  const SDL_Surface* Render() {
    frame->Render(game.Root());
    return frame->Surface();
  }

  // Renders again on each call, so a change made to the tree since the last call is already in the
  // box. A colour that is nowhere in the picture gives a box of width 0.
  SDL_Rect BoxOfColour(Uint32 colour) {
    return BoxOf(Render(), [colour](Uint32 p) { return Near(p, colour); });
  }

  // The default slack of one pixel allows for resampled edges; a test that needs an exact cut
  // passes 0.
  static void ExpectBox(const SDL_Rect& got, const SDL_Rect& want, int slack = 1) {
    EXPECT_NEAR(got.x, want.x, slack);
    EXPECT_NEAR(got.y, want.y, slack);
    EXPECT_NEAR(got.w, want.w, slack);
    EXPECT_NEAR(got.h, want.h, slack);
  }

  // Members are destroyed in reverse order, so the frame goes before the engine it draws and the
  // directory its atlas came from.
  TempDir dir{"renderer"};
  engine::LogCapture log;
  engine::Engine game;
  std::unique_ptr<OffscreenFrame> frame;
};

TEST_F(RendererTest, PicturesLandWhereTheirNodesAre) {
  struct Case {
    const char* name;
    engine::Vec3 parentPosition;
    float parentEulerY;
    engine::Vec3 position;
    engine::Vec3 scale;
    float rotation;
    SDL_Rect want;
  };
  // For "moved right and up", (100, 200) lands on pixel (460, 440), and taking off half of 100 x
  // 50 gives the corner (410, 415). The quarter turn swaps width and height about the same centre.
  const Case cases[] = {
      {"centre of the canvas", {}, 0, {}, {1, 1, 1}, 0, {310, 615, 100, 50}},
      {"moved right and up", {}, 0, {100, 200}, {1, 1, 1}, 0, {410, 415, 100, 50}},
      {"scaled twice", {}, 0, {}, {2, 2, 1}, 0, {260, 590, 200, 100}},
      {"a quarter turn", {}, 0, {}, {1, 1, 1}, 90, {335, 590, 50, 100}},
      {"under a moved parent", {100, 0}, 0, {50, 0}, {1, 1, 1}, 0, {460, 615, 100, 50}},
      // A mirrored parent puts a child at local x = 50 on its world left.
      {"under a mirrored parent", {100, 0}, 180, {50, 0}, {1, 1, 1}, 0, {360, 615, 100, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Node* parent = game.CreateNode("parent");
    parent->SetLocalPosition(c.parentPosition);
    parent->SetLocalEulerY(c.parentEulerY);
    engine::Node* n = Image("red", {100, 50}, c.position, parent);
    n->SetLocalScale(c.scale);
    n->SetLocalRotation(c.rotation);
    ExpectBox(BoxOfColour(kRed), c.want);
    // Hides this case's picture, or its red pixels would widen the next case's box.
    parent->SetActive(false);
  }
}

TEST_F(RendererTest, MirroringFlipsThePictureAndTwoMirrorsCancel) {
  struct Case {
    float parentEulerY;
    float childEulerY;
    bool redOnLeft;
  };
  // The picture is centred on its parent, so a half turn leaves its rectangle alone and only swaps
  // the red and blue halves. Two half turns add up to 360 degrees and restore the order.
  const Case cases[] = {{0, 0, true}, {0, 180, false}, {180, 0, false}, {180, 180, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("parent " + std::to_string(c.parentEulerY) + ", child " + std::to_string(c.childEulerY));
    engine::Node* parent = game.CreateNode("parent");
    parent->SetLocalEulerY(c.parentEulerY);
    Image("arrow", {200, 100}, {}, parent)->SetLocalEulerY(c.childEulerY);
    const SDL_Rect red = BoxOfColour(kRed);
    const SDL_Rect blue = BoxOfColour(kBlue);
    ExpectBox(c.redOnLeft ? red : blue, {260, 590, 100, 100});
    ExpectBox(c.redOnLeft ? blue : red, {360, 590, 100, 100});
    parent->SetActive(false);
  }
}

TEST_F(RendererTest, LaterSiblingsCoverEarlierOnesAndChildrenCoverParents) {
  // All three pictures cover the centre pixel, so its colour depends on the drawing order alone.
  engine::Node* first = Image("red", {100, 100});
  Image("blue", {100, 100});
  EXPECT_TRUE(Near(PixelAt(Render(), 360, 640), kBlue));
  first->SetAsLastSibling();
  EXPECT_TRUE(Near(PixelAt(Render(), 360, 640), kRed));
  Image("green", {20, 20}, {}, first);
  EXPECT_TRUE(Near(PixelAt(Render(), 360, 640), kGreen));
}

TEST_F(RendererTest, FiguresDrawEveryPartByItsOrderAndMirrorWithTheirNode) {
  // Two parts on the figure's right (one covering the other, drawn by order, not by listing) and
  // one on its left.
  const char* text = R"({"skeleton": {"defaultAnimation": "idle"},
    "parts": [{"name": "root"},
              {"name": "front", "parent": "root", "sprite": "red", "offset": [40, 50], "size": [20, 20], "order": 3},
              {"name": "back", "parent": "root", "sprite": "green", "offset": [40, 50], "size": [30, 30], "order": 1},
              {"name": "other", "parent": "root", "sprite": "blue", "offset": [-40, 50], "size": [20, 20], "order": 2}],
    "animations": {"idle": {"duration": 1, "timelines": {}}}})";
  std::string error;
  std::unique_ptr<engine::SkeletonData> data = engine::SkeletonData::Parse(text, "test_SkeletonData", &error);
  ASSERT_NE(data, nullptr) << error;
  engine::Node* figure = game.CreateNode("figure");
  auto* skeleton = figure->AddComponent<engine::SkeletonAnimation>();
  // The test keeps ownership of the data and the component gets a plain pointer, so the data must
  // live through every render below. It is set before Initialize is called.
  skeleton->skeletonData = data.get();
  skeleton->Initialize(true);

  // Feet at the canvas centre: the parts stand 50 units up, 40 to either side.
  ExpectBox(BoxOfColour(kRed), {390, 580, 20, 20});
  ExpectBox(BoxOfColour(kBlue), {310, 580, 20, 20});
  // The bigger green part is behind the red one: only its rim shows.
  ExpectBox(BoxOfColour(kGreen), {385, 575, 30, 30});
  // Pixel (400, 590) is the centre of both the red and the green part. Red is listed first but has
  // the higher order, 3 against 1, so it must be on top.
  EXPECT_TRUE(Near(PixelAt(Render(), 400, 590), kRed));

  // The half turn moves the parts from x = 40 to -40 and back, so red and blue trade places while
  // their height stays the same.
  figure->SetLocalEulerY(180);  // facing the other way
  ExpectBox(BoxOfColour(kRed), {310, 580, 20, 20});
  ExpectBox(BoxOfColour(kBlue), {390, 580, 20, 20});
}

TEST_F(RendererTest, AMissingSpriteShowsAsAPlaceholderAndIsReportedOnce) {
  Image("no_such_sprite", {200, 100});
  const SDL_Surface* s = Render();
  // A second frame with the same missing sprite must add no second report, and the placeholder
  // count below must still be 1, not a sum over both frames.
  Render();
  const Uint32 canvas = PixelAt(s, 5, 5);
  EXPECT_NE(PixelAt(s, 360, 640), canvas);
  // The rectangle spans pixels 260 to 460 across and 590 to 690 down, so this point is two pixels
  // inside its corner and the next one ten outside.
  EXPECT_NE(PixelAt(s, 262, 592), canvas);  // the frame reaches the rectangle's corner
  EXPECT_EQ(PixelAt(s, 250, 580), canvas);  // and no further
  int reports = 0;
  // Each captured line adds 0 or 1, even if it names the sprite twice.
  for (const auto& line : engine::Log::Captured()) reports += line.text.find("no_such_sprite") != std::string::npos;
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(frame->Draw().Stats().placeholders, 1);
}

TEST_F(RendererTest, GreyDisabledAndPressedLooks) {
  struct Case {
    const char* name;
    bool gray;
    bool buttonInteractable;
    bool pressed;
    bool expectGrey;
    bool expectDarker;
  };
  const Case cases[] = {
      {"normal", false, true, false, false, false},
      {"grey material", true, true, false, true, false},
      {"button that takes no taps", false, false, false, true, false},
      {"button held down", false, true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Node* n = Image("red", {100, 100});
    n->GetComponent<engine::Image>()->SetGray(c.gray);
    n->AddComponent<engine::Button>()->interactable = c.buttonInteractable;
    frame->Draw().SetPressed(c.pressed ? n : nullptr);
    const Uint32 p = PixelAt(Render(), 360, 640);
    const int r = Channel(p, 16), g = Channel(p, 8), b = Channel(p, 0);
    // Grey means three exactly equal channels, with no tolerance.
    EXPECT_EQ(c.expectGrey, r == g && g == b) << std::hex << p;
    // Darker still has to be red: red leads green by more than 60 and is more than 30 below the
    // sprite's own red.
    const bool darkerRed = r > g + 60 && r < Channel(kRed, 16) - 30;
    EXPECT_EQ(c.expectDarker, darkerRed) << std::hex << p;
    frame->Draw().SetPressed(nullptr);
    n->SetActive(false);
  }
}

TEST_F(RendererTest, AScrollViewClipsItsContentToItsRectangle) {
  engine::Node* view = game.CreateNode("view");
  view->SetSize({100, 100});
  view->SetLocalPosition({50, 0});
  auto* scroll = view->AddComponent<engine::ScrollView>();
  scroll->content = Image("red", {300, 300}, {}, view);
  // The view is centred at pixel (410, 640), so its 100 x 100 window starts at (360, 590). No
  // slack is given, because the clip must cut on the exact pixel.
  ExpectBox(BoxOfColour(kRed), {360, 590, 100, 100}, 0);
  // Outside the view the content is not drawn, however far it reaches.
  scroll->SetEnabled(false);
  // With the component disabled the clip is gone but the content still draws, at its full 300 x
  // 300 around the same centre.
  ExpectBox(BoxOfColour(kRed), {260, 490, 300, 300}, 0);
}

TEST_F(RendererTest, ASliderCutsItsFillToTheValue) {
  engine::Node* bar = game.CreateNode("bar");
  bar->SetSize({200, 20});
  auto* slider = bar->AddComponent<engine::Slider>();
  // The children are renamed from their sprites' names; the slider is given no pointer to either
  // of them here.
  Image("blue", {200, 20}, {}, bar)->SetName("Back");
  Image("red", {200, 20}, {}, bar)->SetName("Fill");
  for (float value : {0.25f, 0.5f, 1.0f}) {
    SCOPED_TRACE(value);
    slider->SetValue(value);
    // The left edge stays at 260 and only the width follows the value: 0.25 gives 50 pixels, 0.5
    // gives 100.
    ExpectBox(BoxOfColour(kRed), {260, 630, static_cast<int>(200 * value), 20});
  }
  slider->SetValue(0.0f);
  EXPECT_EQ(BoxOfColour(kRed).w, 0);
  ExpectBox(BoxOfColour(kBlue), {260, 630, 200, 20});
}

TEST_F(RendererTest, LettersboxedCanvasKeepsItsShape) {
  OffscreenFrame square(800, 800, dir.Path());
  ASSERT_TRUE(square.Ok());
  Image("red", {720, 1280});
  square.Render(game.Root());
  // 1280 units fill the height: 0.625 pixels a unit, 450 pixels wide, bars of 175 on each side.
  const SDL_Rect red = BoxOf(square.Surface(), [](Uint32 p) { return Near(p, kRed); });
  ExpectBox(red, {175, 0, 450, 800});
  // The mask drops the top byte, so only the three colour channels are compared.
  EXPECT_EQ(PixelAt(square.Surface(), 10, 400) & 0xffffff, 0u);  // the bars stay black
}

TEST_F(RendererTest, ASmallerScreenScalesEveryPicture) {
  OffscreenFrame small(360, 640, dir.Path());
  ASSERT_TRUE(small.Ok());
  Image("arrow", {200, 100}, {100, 100});
  small.Render(game.Root());
  // Half a pixel a unit: the arrow's halves are 50 x 50 around (230, 270).
  ExpectBox(BoxOf(small.Surface(), [](Uint32 p) { return Near(p, kRed); }), {180, 245, 50, 50});
  ExpectBox(BoxOf(small.Surface(), [](Uint32 p) { return Near(p, kBlue); }), {230, 245, 50, 50});
}

TEST(CanvasView, FitsTheCanvasAndMapsPointsBothWays) {
  struct Case {
    int w, h;
    float scale;
    SDL_FRect area;
  };
  // The expected scale is the smaller of w / 720 and h / 1280, and the leftover space is split
  // evenly. For 1000 x 800 that is 0.625, an area 450 wide and (1000 - 450) / 2 = 275 on each
  // side.
  const Case cases[] = {
      {720, 1280, 1.0f, {0, 0, 720, 1280}},
      {450, 800, 0.625f, {0, 0, 450, 800}},
      {1000, 800, 0.625f, {275, 0, 450, 800}},  // bars left and right
      {450, 1000, 0.625f, {0, 100, 450, 800}},  // bars above and below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const CanvasView v = CanvasView::Fit(c.w, c.h);
    EXPECT_FLOAT_EQ(v.Scale(), c.scale);
    EXPECT_FLOAT_EQ(v.Area().x, c.area.x);
    EXPECT_FLOAT_EQ(v.Area().y, c.area.y);
    EXPECT_FLOAT_EQ(v.Area().w, c.area.w);
    EXPECT_FLOAT_EQ(v.Area().h, c.area.h);
    // The canvas centre is the area's centre, the top left corner is (-360, 640).
    const SDL_FPoint centre = v.ToPixel({0, 0});
    EXPECT_FLOAT_EQ(centre.x, c.area.x + c.area.w / 2);
    EXPECT_FLOAT_EQ(centre.y, c.area.y + c.area.h / 2);
    const engine::Vec2 corner = v.ToCanvas({c.area.x, c.area.y});
    EXPECT_NEAR(corner.x, -360.0f, 1e-3f);
    EXPECT_NEAR(corner.y, 640.0f, 1e-3f);
    // The round trip holds only if pixels keep their fractions: at 450 x 800, x = 123.5 maps to
    // 302.1875, and rounding that to 302 would come back as 123.2.
    const engine::Vec2 back = v.ToCanvas(v.ToPixel({123.5f, -77.25f}));
    EXPECT_NEAR(back.x, 123.5f, 1e-3f);
    EXPECT_NEAR(back.y, -77.25f, 1e-3f);
  }
}

}  // namespace
