// The real main scene after a minute of play, drawn off-screen at the window's 450 x 800: the
// picture must be the game, with each piece where the scene puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/desktop/screenshot.h"
#include "floor/floor_fixture.h"
#include "frontend_support.h"

namespace {

using namespace frontend_test;

constexpr int kWidth = 450;
constexpr int kHeight = 800;

engine::Node* FindDeep(engine::Node* node, const std::string& name) {
  if (node == nullptr) return nullptr;
  if (node->Name() == name) return node;
  for (int i = 0; i < node->ChildCount(); ++i)
    if (engine::Node* found = FindDeep(node->GetChild(i), name)) return found;
  return nullptr;
}

class MainSceneShot : public FloorFixture {
 protected:
  void SetUp() override {
    FloorFixture::SetUp();
    Open();
    Frames(60 * 60);
    frame = std::make_unique<OffscreenFrame>(kWidth, kHeight);
    ASSERT_TRUE(frame->Ok());
    ASSERT_GT(frame->Atlases().SpriteCount(), 0) << "the shipped atlases did not load";
  }

  std::vector<Uint32> Render() {
    frame->Render(engine_->Root());
    return Pixels(frame->Surface());
  }

  // The node's rectangle in pixels, grown by a pixel for the resampled edges.
  SDL_Rect PixelRect(const engine::Node& n, engine::Vec2 halfSize, engine::Vec2 offset = {}) const {
    const CanvasView view = CanvasView::Fit(kWidth, kHeight);
    const engine::Vec3 c = n.WorldPosition();
    const engine::Vec3 s = n.WorldScale();
    const SDL_FPoint tl = view.ToPixel({c.x + offset.x - halfSize.x * s.x, c.y + offset.y + halfSize.y * s.y});
    const SDL_FPoint br = view.ToPixel({c.x + offset.x + halfSize.x * s.x, c.y + offset.y - halfSize.y * s.y});
    return {static_cast<int>(tl.x) - 1, static_cast<int>(tl.y) - 1, static_cast<int>(br.x - tl.x) + 3,
            static_cast<int>(br.y - tl.y) + 3};
  }

  std::unique_ptr<OffscreenFrame> frame;
};

TEST_F(MainSceneShot, ThePictureIsFullOfTheGame) {
  Render();
  std::unordered_set<Uint32> colours;
  for (Uint32 p : Pixels(frame->Surface())) colours.insert(p);
  EXPECT_GT(colours.size(), 500u);
  EXPECT_EQ(frame->Draw().Stats().placeholders, 0) << "sprites the atlases lack";
  EXPECT_GT(frame->Draw().Stats().texts, 5);
}

TEST_F(MainSceneShot, EachPieceIsDrawnWhereTheSceneHasIt) {
  struct Case {
    const char* piece;
    std::vector<const char*> coveredBy;  // hidden first, so the piece shows
  };
  const std::vector<Case> cases = {
      {"Background", {"Wall", "FloorTiles"}},
      {"Wall", {}},
      {"FloorTiles", {}},
      {"BarCounter", {}},
      {"CoinCounter", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.piece);
    engine::Node* piece = FindDeep(scene, c.piece);
    ASSERT_NE(piece, nullptr);
    ASSERT_TRUE(piece->ActiveInHierarchy());
    std::vector<engine::Node*> hidden;
    for (const char* name : c.coveredBy) {
      hidden.push_back(FindDeep(scene, name));
      hidden.back()->SetActive(false);
    }
    const std::vector<Uint32> with = Render();
    piece->SetActive(false);
    const std::vector<Uint32> without = Render();
    piece->SetActive(true);
    for (engine::Node* n : hidden) n->SetActive(true);

    const SDL_Rect box = PixelRect(*piece, piece->Size() * 0.5f);
    const Difference d = Compare(with, without, kWidth, box);
    // Much of the floor is the same pattern as the background under it, so only a part changes.
    EXPECT_GT(d.inside, std::min(d.boxArea / 4, 2000)) << "the piece hardly shows in its rectangle";
    EXPECT_EQ(d.outside, 0) << "the piece is drawn outside its rectangle";
  }
}

TEST_F(MainSceneShot, CustomersAreDrawnWhereTheyStand) {
  int drawn = 0;
  for (Customer* customer : Customers()) {
    if (!customer->node()->ActiveInHierarchy()) continue;
    engine::Node* figure = customer->node()->FindChild("Spine");
    ASSERT_NE(figure, nullptr);
    SCOPED_TRACE(customer->node()->Name());
    const std::vector<Uint32> with = Render();
    figure->SetActive(false);
    const std::vector<Uint32> without = Render();
    figure->SetActive(true);
    // A figure stands on its feet: it fills about 60 x 100 units above its node's position.
    const SDL_Rect body = PixelRect(*figure, {25, 40}, {0, 50});
    const SDL_Rect reach = PixelRect(*figure, {50, 70}, {0, 55});
    // Some stand behind a table or the task bar; most show a whole body.
    drawn += Compare(with, without, kWidth, body).inside > 300 ? 1 : 0;
    EXPECT_EQ(Compare(with, without, kWidth, reach).outside, 0);
  }
  EXPECT_GE(drawn, 2) << "a minute of play should bring customers in, in plain sight";
}

TEST_F(MainSceneShot, ALabelsTextShowsInItsRectangle) {
  engine::Node* counter = FindDeep(scene, "CoinCounter");
  ASSERT_NE(counter, nullptr);
  engine::Node* value = counter->FindChild("Value");
  ASSERT_NE(value, nullptr);
  auto* label = value->GetComponent<engine::Label>();
  ASSERT_NE(label, nullptr);
  const std::string text = label->text();
  ASSERT_FALSE(text.empty());
  const std::vector<Uint32> with = Render();
  label->SetText("");
  const std::vector<Uint32> without = Render();
  label->SetText(text);
  const Difference d = Compare(with, without, kWidth, PixelRect(*value, value->Size() * 0.5f));
  EXPECT_GT(d.inside, 30);
  EXPECT_EQ(d.outside, 0);
}

}  // namespace
