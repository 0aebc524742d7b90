// One-colour sprites (the popups' and the guide's shade) are drawn as fills: each kind of screen must
// look the same as when they were stretched copies, within one level per colour channel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/screenshot.h"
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

INSTANTIATE_TEST_SUITE_P(Screens, UniformFills,
                         testing::Values(Case{"main", false, nullptr, false}, Case{"popup", false, "ui_charge", true},
                                         Case{"guide", true, nullptr, true}),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.screen); });

}  // namespace
