// What a player sees at the edges of things, checked on off-screen renders by a pixel or a region:
// a popup's shade, the user centre's switches, the stand-in host's panels, the queue's status
// texts and plain colour tiles.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/desktop/desktop_host.h"
#include "app/desktop/screenshot.h"
#include "core/media/mask.h"
#include "engine/engine.h"
#include "engine/image.h"
#include "engine/node.h"
#include "engine/toggle.h"
#include "floor/floor_fixture.h"
#include "frontend_support.h"

namespace {

using namespace frontend_test;

// What a 60 % black shade leaves of the floor's colour under the whole scene, (58, 44, 36).
constexpr int kShaded[3] = {23, 18, 14};

bool Bar(Uint32 p) { return (p & 0xffffff) == 0; }
bool Shaded(Uint32 p) {
  return std::abs(Channel(p, 16) - kShaded[0]) <= 1 && std::abs(Channel(p, 8) - kShaded[1]) <= 1 &&
         std::abs(Channel(p, 0) - kShaded[2]) <= 1;
}

// A popup's shade is a tiny white square stretched over the whole canvas: at any window size and
// shape, every pixel of the window is dimmed the same (the letterbox bars stay black), however the
// screen's scale cuts across the square's border on the resampled page. The test atlas keeps plain
// transparent padding round its square, the shipped one repeats the edge: both must hold.
TEST(PopupShade, DimsTheWholeWindowAtEverySize) {
  TempDir dir("shade");
  WriteAtlas(dir.Path(), {{"red", 20, 10, kRed}, {"ui_shade", 16, 16, 0xffffffff}, {"blue", 20, 10, kBlue}});
  const struct {
    int w, h;
  } sizes[] = {{450, 800}, {720, 1280}, {248, 800}, {285, 577}, {451, 799}, {900, 800}, {450, 1000}, {1080, 1920}};
  for (const std::string& folder : {dir.Path(), std::string()}) {
    for (const auto& size : sizes) {
      SCOPED_TRACE((folder.empty() ? "shipped atlas at " : "test atlas at ") + std::to_string(size.w) + " x " +
                   std::to_string(size.h));
      engine::Engine game;
      engine::Node* shade = game.CreateNode("Shade");
      shade->SetSize({720, 1280});
      auto* image = shade->AddComponent<engine::Image>();
      image->SetSprite("ui_shade");
      image->color = engine::Color{0.0f, 0.0f, 0.0f, 0.6f};
      OffscreenFrame frame(size.w, size.h, folder);
      ASSERT_TRUE(frame.Ok());
      frame.Render(game.Root());
      int shaded = 0;
      int other = 0;
      Uint32 first = 0;
      SDL_Point where{};
      for (int y = 0; y < size.h; ++y)
        for (int x = 0; x < size.w; ++x) {
          const Uint32 p = frame.Pixel(x, y);
          if (Shaded(p)) {
            ++shaded;
          } else if (!Bar(p) && other++ == 0) {
            first = p;
            where = {x, y};
          }
        }
      EXPECT_EQ(other, 0) << "not dimmed like the rest, first at (" << where.x << ", " << where.y << "): ("
                          << Channel(first, 16) << ", " << Channel(first, 8) << ", " << Channel(first, 0) << ")";
      const SDL_FRect canvas = CanvasView::Fit(size.w, size.h).Area();
      EXPECT_NEAR(shaded, canvas.w * canvas.h, canvas.w + canvas.h + 1) << "the shade does not cover the canvas";
    }
  }
}

// The user centre's switches are drawn by their on and off pictures, the children the view shows
// by the switch's state: nothing of the stand-in square shows round them. A switch with no picture
// at all keeps the stand-in, so it is still seen.
TEST(ToggleSwitch, IsDrawnByItsOnAndOffPictures) {
  TempDir dir("toggle");
  WriteAtlas(dir.Path(), {{"switch_on", 20, 10, kGreen}, {"switch_off", 20, 10, kBlue}});
  const Uint32 floor = 0xff3a2c24;
  const struct {
    const char* what;
    bool pictures;
    bool on;
    Uint32 middle;  // at the switch's centre
    Uint32 rim;     // just inside the switch's rectangle, outside its picture
  } cases[] = {
      {"on, with pictures", true, true, kGreen, floor},
      {"off, with pictures", true, false, kBlue, floor},
      {"on, no pictures", false, true, 0xff5cb85c, 0xff5cb85c},
      {"off, no pictures", false, false, 0xffaaaaaa, 0xffaaaaaa},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine::Engine game;
    engine::Node* node = game.CreateNode("MusicToggle");
    node->SetSize({140, 64});
    node->AddComponent<engine::Toggle>()->SetIsOnWithoutNotify(c.on);
    if (c.pictures) {
      // Pictures with round ends leave the switch's corners open: here a picture narrower than it.
      for (const char* sprite : {"switch_on", "switch_off"}) {
        engine::Node* picture = game.CreateNode(sprite, node);
        picture->SetSize({100, 40});
        picture->AddComponent<engine::Image>()->SetSprite(sprite);
        picture->SetActive((std::string(sprite) == "switch_on") == c.on);
      }
    }
    OffscreenFrame frame(720, 1280, dir.Path());
    ASSERT_TRUE(frame.Ok());
    frame.Render(game.Root());
    EXPECT_TRUE(Near(frame.Pixel(360, 640), c.middle, 2));
    for (const SDL_Point p : {SDL_Point{292, 610}, SDL_Point{427, 669}, SDL_Point{292, 640}, SDL_Point{360, 612}})
      EXPECT_TRUE(Near(frame.Pixel(p.x, p.y), c.rim, 2)) << "at (" << p.x << ", " << p.y << ")";
  }
}

// The stand-in host's advert, banner and feed panels are stretched far from their tile's shape; a
// round corner stays round (as wide as it is tall, at the tile's own size) and smooth (a few
// pixels part-covered along the arc), not a stretched, stepped block.
TEST(HostPanels, HaveSmoothRoundCorners) {
  for (const SDL_Point size : {SDL_Point{450, 800}, SDL_Point{720, 1280}}) {
    engine::Engine game;
    engine::Node* root = game.CreateNode("HostOverlay");
    root->SetSize({720.0f, 1280.0f});
    DesktopHost host("");
    host.SetOverlayRoot(root);
    for (const char* method : {"showBannerAd", "showFeedAd", "showInteractionAd"}) host.Call(method, {});
    OffscreenFrame frame(size.x, size.y);
    ASSERT_TRUE(frame.Ok());
    frame.Render(game.Root());
    const CanvasView view = CanvasView::Fit(size.x, size.y);
    const struct {
      const char* panel;
      const char* path;
    } panels[] = {{"BannerAd", ""}, {"FeedAd", ""}, {"InteractionAd", "Panel"}};
    for (const auto& c : panels) {
      SCOPED_TRACE(std::string(c.panel) + " at " + std::to_string(size.x) + " x " + std::to_string(size.y));
      engine::Node* panel = host.Panel(c.panel);
      ASSERT_NE(panel, nullptr);
      if (*c.path != 0) panel = panel->Find(c.path);
      ASSERT_NE(panel, nullptr);
      const engine::Vec3 at = panel->WorldPosition();
      const engine::Vec2 half = panel->Size() * 0.5f;
      const SDL_FPoint topLeft = view.ToPixel({at.x - half.x, at.y + half.y});
      // The panel's light colour against the dark floor, at its top-left corner.
      auto lit = [&](int x, int y) { return Channel(frame.Pixel(x, y), 16) > 150; };
      auto part = [&](int x, int y) {
        const int r = Channel(frame.Pixel(x, y), 16);
        return r > 70 && r <= 150;
      };
      const int x0 = static_cast<int>(std::lround(topLeft.x));
      const int y0 = static_cast<int>(std::lround(topLeft.y));
      int alongTop = 0;
      while (alongTop < 200 && !lit(x0 + alongTop, y0 + 1)) ++alongTop;
      int alongSide = 0;
      while (alongSide < 200 && !lit(x0 + 1, y0 + alongSide)) ++alongSide;
      const int radius = static_cast<int>(std::lround(18.0f * view.Scale()));
      EXPECT_LE(alongTop, radius + 2) << "the corner is stretched along the top edge";
      EXPECT_LE(alongSide, radius + 2) << "the corner is stretched down the side";
      EXPECT_NEAR(alongTop, alongSide, 2) << "the corner is not round";
      EXPECT_TRUE(lit(x0 + radius * 2, y0 + radius * 2)) << "no panel inside its corner";
      int soft = 0;
      for (int y = y0; y < y0 + radius; ++y)
        for (int x = x0; x < x0 + radius; ++x) soft += part(x, y) ? 1 : 0;
      EXPECT_GE(soft, radius / 2) << "the arc has no smoothed pixels";
    }
  }
}

// A full queue stands its column closer than a figure is tall. Only the head of the queue shows
// its status line, clear of every other figure; the lines of those behind it (whose text is still
// "进入等待") are not drawn at all, so none lies across the legs of the customer above.
class QueueShot : public FloorFixture {};

TEST_F(QueueShot, OnlyTheHeadOfAFullQueueShowsItsStatus) {
  Open([](PlayerData& player) { OnlyTables(player, {}); });  // nowhere to sit: the queue fills
  ASSERT_TRUE(RunUntil(
      [this] {
        const auto& queue = floor->Waitings();
        if (static_cast<int>(queue.size()) < floor->MaxWaitNum()) return false;
        for (Customer* c : queue)
          if (c->State() != CharacterState::Wait) return false;
        return true;
      },
      3600.0f, 0.1f))
      << "the queue never filled";
  Frames(1);  // the last to arrive says so on its next frame
  constexpr int kW = 450, kH = 800;
  OffscreenFrame frame(kW, kH);
  ASSERT_TRUE(frame.Ok());
  const CanvasView view = CanvasView::Fit(kW, kH);
  auto box = [&view](engine::Vec3 c, engine::Vec2 half) {
    const SDL_FPoint tl = view.ToPixel({c.x - half.x, c.y + half.y});
    const SDL_FPoint br = view.ToPixel({c.x + half.x, c.y - half.y});
    return SDL_Rect{static_cast<int>(tl.x), static_cast<int>(tl.y), static_cast<int>(br.x - tl.x) + 1,
                    static_cast<int>(br.y - tl.y) + 1};
  };
  frame.Render(engine_->Root());
  const std::vector<Uint32> with = Pixels(frame.Surface());
  for (Customer* c : floor->Waitings()) {
    SCOPED_TRACE("queue slot " + std::to_string(c->WaitIndex()));
    ASSERT_NE(c->StateTxt, nullptr);
    EXPECT_EQ(c->StateTxt->text(), "进入等待");
    c->StateTxt->SetText("");
    frame.Render(engine_->Root());
    c->StateTxt->SetText("进入等待");
    const SDL_Rect text = box(c->StateTxt->node()->WorldPosition(), c->StateTxt->node()->Size() * 0.5f);
    const Difference d = Compare(with, Pixels(frame.Surface()), kW, text);
    if (c->WaitIndex() != 0) {
      EXPECT_EQ(d.inside + d.outside, 0) << "a status line behind the head is drawn";
      continue;
    }
    EXPECT_GT(d.inside, 20) << "the head's status line is not drawn";
    EXPECT_EQ(d.outside, 0);
    for (Customer* other : floor->Waitings()) {
      if (other == c) continue;
      // A figure fills about 60 x 90 units above its feet.
      const engine::Vec3 feet = other->node()->WorldPosition();
      const SDL_Rect body = box({feet.x, feet.y + 50.0f, 0.0f}, {25.0f, 40.0f});
      EXPECT_FALSE(SDL_HasIntersection(&text, &body)) << "the head's line lies on slot " << other->WaitIndex();
    }
  }
}

// An Image given a colour and no sprite is a plain tile of that colour (cut like a slider's fill);
// an empty picture slot with the default colour shows nothing, and so does the input mask, which
// is clear by its own colour rather than by lacking a picture.
TEST(PlainTiles, AColourWithoutASpriteIsATile) {
  const Uint32 floor = 0xff3a2c24;
  const struct {
    const char* what;
    engine::Color color;
    float crop;  // under a slider: the part of the width kept
    Uint32 left, right;  // at a quarter and three quarters of its width
  } cases[] = {
      {"a colour", {0.0f, 0.5f, 1.0f, 1.0f}, 1.0f, 0xff0080ff, 0xff0080ff},
      {"half see-through", {1.0f, 1.0f, 1.0f, 0.5f}, 1.0f, 0xff9d9692, 0xff9d9692},
      {"cut to the left half", {1.0f, 0.0f, 0.0f, 1.0f}, 0.5f, 0xffff0000, floor},
      {"the default colour", {}, 1.0f, floor, floor},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine::Engine game;
    engine::Node* node = game.CreateNode("Tile");
    if (c.crop < 1.0f) {
      node->SetSize({200, 100});
      node->AddComponent<engine::Slider>()->SetValue(c.crop);
      node = game.CreateNode("Fill", node);
    }
    node->SetSize({200, 100});
    node->AddComponent<engine::Image>()->color = c.color;
    OffscreenFrame frame(720, 1280, "/nonexistent");
    ASSERT_TRUE(frame.Ok());
    frame.Render(game.Root());
    EXPECT_TRUE(Near(frame.Pixel(310, 640), c.left, 2)) << std::hex << frame.Pixel(310, 640);
    EXPECT_TRUE(Near(frame.Pixel(410, 640), c.right, 2)) << std::hex << frame.Pixel(410, 640);
    EXPECT_TRUE(Near(frame.Pixel(360, 580), floor, 0)) << "drawn outside its rectangle";
    EXPECT_EQ(frame.Draw().Stats().placeholders, 0);
  }
}

TEST(PlainTiles, TheInputMaskStaysClear) {
  engine::Engine game;
  engine::Node* root = game.CreateNode("Mask");
  root->SetSize({720, 1280});
  Mask* mask = root->AddComponent<Mask>();
  OffscreenFrame frame(450, 800);
  ASSERT_TRUE(frame.Ok());
  frame.Render(game.Root());
  const std::vector<Uint32> before = Pixels(frame.Surface());
  mask->ShowMask();
  ASSERT_TRUE(mask->Showing());
  frame.Render(game.Root());
  EXPECT_EQ(Compare(before, Pixels(frame.Surface()), 450, {0, 0, 0, 0}).outside, 0);
}

}  // namespace
