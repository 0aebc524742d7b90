// One-colour sprites (the popups' and the guide's shade) are drawn as fills, and a frame paints
// again only where it differs from the last one: each kind of screen must look the same as when
// every picture was a stretched copy and every frame was painted whole, within one level per
// colour channel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/desktop/screenshot.h"
#include "floor/floor_fixture.h"
#include "frontend_support.h"
#include "ui/guide/guide_manager.h"
#include "ui/views/ui_manager.h"

namespace {

using namespace frontend_test;

struct Case {
  const char* screen;
  bool guide;
  const char* view;  // opened on top, or null
  bool shaded;       // a shade is on screen, so the fills must have been used
};

class UniformFills : public FloorFixture, public testing::WithParamInterface<Case> {
 protected:
  // The largest difference in any channel between the two ways, and where it is.
  struct Worst {
    int level = 0;
    int x = 0, y = 0;
  };
  static Worst Compare(const std::vector<Uint32>& a, const std::vector<Uint32>& b, int width) {
    Worst w;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
      for (int shift : {24, 16, 8, 0}) {
        const int d = std::abs(Channel(a[i], shift) - Channel(b[i], shift));
        if (d > w.level) w = {d, static_cast<int>(i) % width, static_cast<int>(i) / width};
      }
    return w;
  }
};

TEST_P(UniformFills, TheScreenLooksAsItDidWithStretchedCopies) {
  const Case& c = GetParam();
  Open([&](PlayerData& p) { p.InGuide = c.guide; });
  Frames(60 * 20);
  if (c.view != nullptr) {
    UIManager* ui = UIManager::Instance();
    ASSERT_NE(ui, nullptr);
    ui->ShowUI(c.view, {});
    Frames(60);
  }
  if (c.guide) {
    const GuideManager* guide = GuideManager::Instance();
    ASSERT_NE(guide, nullptr);
    ASSERT_NE(guide->Overlay, nullptr);
    ASSERT_TRUE(guide->Overlay->ActiveInHierarchy()) << "the guide is not showing";
  }
  for (const auto& size : {SDL_Point{450, 800}, SDL_Point{720, 1280}, SDL_Point{333, 700}}) {
    SCOPED_TRACE(std::to_string(size.x) + " x " + std::to_string(size.y));
    OffscreenFrame before(size.x, size.y);
    OffscreenFrame after(size.x, size.y);
    ASSERT_TRUE(before.Ok() && after.Ok());
    before.Draw().SetUniformFills(false);
    before.Render(engine_->Root());
    after.Render(engine_->Root());
    EXPECT_EQ(before.Draw().Stats().fills, 0);
    if (c.shaded) {
      EXPECT_GT(after.Draw().Stats().fills, 0) << "the shade was not filled";
    }
    const Worst w = Compare(Pixels(before.Surface()), Pixels(after.Surface()), size.x);
    EXPECT_LE(w.level, 1) << "at " << w.x << ", " << w.y;
  }
}

// The floor played on frame by frame, with a view opened and closed on top along the way: one
// picture kept from frame to frame and painted only where something changed, one painted whole
// every frame. Every frame must look the same both ways, and a frame with nothing new paints nothing.
TEST_P(UniformFills, FramesPaintedOnlyWhereTheyChangedLookLikeWholeOnes) {
  const Case& c = GetParam();
  Open([&](PlayerData& p) { p.InGuide = c.guide; });
  Frames(60 * 20);
  UIManager* ui = UIManager::Instance();
  ASSERT_NE(ui, nullptr);
  if (c.view != nullptr) {
    ui->ShowUI(c.view, {});
    Frames(30);
  }
  for (const auto& size : {SDL_Point{450, 800}, SDL_Point{333, 700}}) {
    SCOPED_TRACE(std::to_string(size.x) + " x " + std::to_string(size.y));
    OffscreenFrame kept(size.x, size.y);
    OffscreenFrame whole(size.x, size.y);
    ASSERT_TRUE(kept.Ok() && whole.Ok());
    whole.Draw().SetIncremental(false);
    int partial = 0;
    int64_t painted = 0;
    for (int frame = 0; frame < 150; ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      // A view over what is showing and away again: large changes between the small ones.
      if (frame == 50) ui->ShowUI("ui_roulette", {});
      if (frame == 100) ui->CloseUI();
      Frames(1);
      kept.Render(engine_->Root());
      whole.Render(engine_->Root());
      ASSERT_TRUE(whole.Draw().Stats().whole);
      if (!kept.Draw().Stats().whole) ++partial;
      painted += kept.Draw().Stats().painted;
      // Every few frames is enough to catch a stale rectangle: it stays until painted over.
      if (frame % 5 == 4 || frame == 50 || frame == 100) {
        const Worst w = Compare(Pixels(whole.Surface()), Pixels(kept.Surface()), size.x);
        ASSERT_LE(w.level, 1) << "at " << w.x << ", " << w.y;
      }
    }
    EXPECT_GT(partial, 100) << "frames were painted whole where a part had changed";
    EXPECT_LT(painted, int64_t{size.x} * size.y * 150 / 2) << "most of every frame was painted again";
    // The same tree once more, with no time gone by: nothing to paint, and the picture stands.
    EXPECT_FALSE(kept.Render(engine_->Root()));
    EXPECT_EQ(kept.Draw().Stats().regions, 0);
    const Worst w = Compare(Pixels(whole.Surface()), Pixels(kept.Surface()), size.x);
    EXPECT_LE(w.level, 1) << "at " << w.x << ", " << w.y;
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, UniformFills,
                         testing::Values(Case{"main", false, nullptr, false}, Case{"popup", false, "ui_charge", true},
                                         Case{"guide", true, nullptr, true}),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.screen); });

}  // namespace
