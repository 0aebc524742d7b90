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
#include "engine/node.h"
#include "engine/widgets.h"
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

// The pictures drawn first, in tree order (the background and what stands on it first).
void FirstPictures(engine::Node* node, std::vector<engine::Image*>& out, size_t wanted) {
  if (node == nullptr || !node->ActiveSelf() || out.size() >= wanted) return;
  if (auto* image = node->GetComponent<engine::Image>(); image != nullptr && image->enabled() && !image->sprite().empty())
    out.push_back(image);
  for (int i = 0; i < node->ChildCount(); ++i) FirstPictures(node->GetChild(i), out, wanted);
}

// A frame's first paints stand still while the figures breathe, so they are kept and changed
// rectangles start from them; when a small tile comes in among them (drawn just after the
// background) and goes again, what was kept must not show instead.
TEST_P(UniformFills, WhatIsKeptOfAFrameGoesWhenItsFirstPaintsChange) {
  const Case& c = GetParam();
  Open([&](PlayerData& p) { p.InGuide = c.guide; });
  Frames(60 * 20);
  if (c.view != nullptr) {
    UIManager* ui = UIManager::Instance();
    ASSERT_NE(ui, nullptr);
    ui->ShowUI(c.view, {});
    Frames(30);
  }
  std::vector<engine::Image*> first;
  FirstPictures(engine_->Root(), first, 1);
  ASSERT_EQ(first.size(), 1u);
  engine::Node* background = first[0]->node();
  ASSERT_NE(background, nullptr);
  OffscreenFrame kept(450, 800);
  OffscreenFrame whole(450, 800);
  ASSERT_TRUE(kept.Ok() && whole.Ok());
  whole.Draw().SetIncremental(false);
  engine::Node* added = nullptr;
  for (int frame = 0; frame < 240; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    if (frame == 120) {
      EXPECT_GT(kept.Draw().Stats().based, 0) << "nothing was kept before the change";
      added = background->CreateChild("Added");
      added->SetSize({60.0f, 60.0f});
      engine::Image* picture = added->AddComponent<engine::Image>();
      ASSERT_NE(picture, nullptr);
      picture->color = {0.3f, 0.9f, 0.4f, 1.0f};  // no sprite: a plain tile of its colour
    }
    if (frame == 200) {
      ASSERT_NE(added, nullptr);
      EXPECT_GT(kept.Draw().Stats().based, 0) << "nothing was kept before the picture went";
      added->SetActive(false);
    }
    Frames(1);
    kept.Render(engine_->Root());
    whole.Render(engine_->Root());
    if (frame == 120 || frame == 200) {
      EXPECT_FALSE(kept.Draw().Stats().whole) << "the change was painted whole, so nothing kept was in its way";
    }
    if (frame % 5 == 4 || (frame >= 120 && frame <= 122) || (frame >= 200 && frame <= 202)) {
      const Worst w = Compare(Pixels(whole.Surface()), Pixels(kept.Surface()), 450);
      ASSERT_LE(w.level, 1) << "at " << w.x << ", " << w.y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, UniformFills,
                         testing::Values(Case{"main", false, nullptr, false}, Case{"popup", false, "ui_charge", true},
                                         Case{"guide", true, nullptr, true}),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.screen); });

}  // namespace
