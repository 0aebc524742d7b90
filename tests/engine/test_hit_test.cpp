// Taps at canvas points: the topmost widget by drawing order, what lets a tap through, what
// swallows it, and rectangles through scaled, rotated and mirrored parents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/hit_test.h"
#include "engine/node.h"
#include "engine/widgets.h"
#include "support/require.h"

namespace {

using engine::Button;
using engine::HitTest;
using engine::Node;
using engine::Vec2;
using engine::Vec3;

// A screen: a floor with two overlapping table buttons, a popup above with its own button, and
// the names of whatever got clicked.
class HitTestFixture : public ::testing::Test {
 protected:
  // The position is relative to the parent and marks the button's centre: 200 wide at x = 100
  // covers 0 to 200. The listener copies the name, because it runs long after the argument is
  // gone.
  Node* AddButton(Node* parent, const std::string& name, Vec3 at, Vec2 size) {
    Node* n = parent->CreateChild(name);
    n->SetLocalPosition(at);
    n->SetSize(size);
    n->AddComponent<Button>()->AddListener([this, name] { clicked.push_back(name); });
    return n;
  }
  Button* ButtonOf(const char* path) { return screen->Find(path)->GetComponent<Button>(); }
  // An empty string stands for no button, so the cases can compare plain names.
  std::string TopAt(Vec2 p) {
    Button* b = HitTest::TopmostButtonAt(screen, p);
    return b != nullptr ? b->node()->Name() : "";
  }

  // Creation order is drawing order here: Floor with both tables comes first, then Popup above
  // them.
  void SetUp() override {
    screen = engine.CreateNode("Screen");
    floor = screen->CreateChild("Floor");
    AddButton(floor, "TableA", {0, 0}, {200, 100});
    AddButton(floor, "TableB", {100, 0}, {200, 100});  // later sibling: over TableA where they meet
    popup = screen->CreateChild("Popup");
    AddButton(popup, "Ok", {0, 300}, {120, 60});
  }

  engine::Engine engine;
  Node* screen = nullptr;
  Node* floor = nullptr;
  Node* popup = nullptr;
  std::vector<std::string> clicked;
};

TEST_F(HitTestFixture, TopmostByDrawingOrder) {
  struct Case {
    const char* what;
    Vec2 at;
    const char* top;
  };
  // TableA covers x from -100 to 100 and TableB from 0 to 200, both y from -50 to 50. So x = 50
  // lies in both, and (200, 50) is TableB's very corner.
  const std::vector<Case> cases = {
      {"only A", {-80, 0}, "TableA"},
      {"A and B overlap: the later sibling", {50, 0}, "TableB"},
      {"only B", {180, 0}, "TableB"},
      {"the right edge counts", {200, 50}, "TableB"},
      {"just outside", {200.5f, 0}, ""},
      {"nothing there", {0, -400}, ""},
      {"the popup's button", {30, 310}, "Ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TopAt(c.at), c.top);
  }
}

TEST_F(HitTestFixture, ChildrenLieOverParentsAndLaterSubtreesOverEarlierOnes) {
  // A button inside TableA's subtree, sticking out over TableB: TableB is drawn after TableA and
  // all of TableA's children, so it still wins.
  Node* tableA = floor->Find("TableA");
  // Dish covers x from 70 to 110, partly beyond TableA's edge at 100.
  AddButton(tableA, "Dish", {90, 0}, {40, 40});
  EXPECT_EQ(TopAt({80, 0}), "TableB") << "(80, 0) lies in A, B and A's child: B is drawn last";
  EXPECT_EQ(TopAt({-95, 0}), "TableA");
  AddButton(tableA, "Left", {-80, 0}, {20, 20});
  EXPECT_EQ(TopAt({-80, 0}), "Left") << "a child covers its parent";
  // TableB is now drawn before TableA's whole subtree, so Dish ends up on top at the same point.
  floor->Find("TableB")->SetAsFirstSibling();
  EXPECT_EQ(TopAt({80, 0}), "Dish") << "reordering siblings reorders the drawing";
}

TEST_F(HitTestFixture, InactiveAndNonInteractableLetTheTapThrough) {
  floor->Find("TableB")->SetActive(false);
  EXPECT_EQ(TopAt({50, 0}), "TableA");
  floor->Find("TableB")->SetActive(true);
  Must(ButtonOf("Floor/TableB"))->interactable = false;
  EXPECT_EQ(TopAt({50, 0}), "TableA");
  // Disabled before interactable is restored, so from here on the enabled flag alone keeps TableB
  // out.
  Must(ButtonOf("Floor/TableB"))->SetEnabled(false);
  Must(ButtonOf("Floor/TableB"))->interactable = true;
  EXPECT_EQ(TopAt({50, 0}), "TableA") << "a disabled button takes no taps";
  // The tables themselves stay active; the inactive parent is enough to take them out of reach.
  floor->SetActive(false);
  EXPECT_EQ(TopAt({50, 0}), "");
}

TEST_F(HitTestFixture, TapClicksWhatIsOnTop) {
  EXPECT_TRUE(HitTest::Tap(screen, {50, 0}));
  EXPECT_TRUE(HitTest::Tap(screen, {0, 300}));
  EXPECT_FALSE(HitTest::Tap(screen, {0, -400}));
  EXPECT_EQ(clicked, (std::vector<std::string>{"TableB", "Ok"}));

  // A switch on top takes the tap instead of the button under it.
  Node* sw = popup->CreateChild("Music");
  // Popup sits at the origin, so this is canvas point (50, 0), where both tables lie underneath.
  sw->SetLocalPosition({50, 0});
  sw->SetSize({40, 40});
  auto* toggle = sw->AddComponent<engine::Toggle>();
  EXPECT_TRUE(HitTest::Tap(screen, {50, 0}));
  EXPECT_TRUE(toggle->isOn());
  EXPECT_EQ(HitTest::TopmostButtonAt(screen, {50, 0}), nullptr) << "the button under the switch is not reached";
  // Still the two clicks from the start: the tap that flipped the switch reached no button.
  EXPECT_EQ(clicked.size(), 2u);
}

TEST_F(HitTestFixture, BlockerAboveSwallowsTapsBelowDoesNot) {
  // A full-screen overlay between the floor and the popup, as while an advert loads.
  Node* mask = screen->CreateChild("Mask");
  mask->SetSize({720, 1280});
  auto* blocker = mask->AddComponent<engine::RaycastBlocker>();
  // Mask was created after Popup and would cover it too; this move gives the order Floor, Mask,
  // Popup.
  popup->SetAsLastSibling();

  EXPECT_EQ(TopAt({50, 0}), "");
  // A swallowed tap reports false, just like a tap on an empty spot.
  EXPECT_FALSE(HitTest::Tap(screen, {50, 0}));
  EXPECT_TRUE(HitTest::Tap(screen, {0, 300})) << "the popup above the mask still works";
  EXPECT_EQ(clicked, (std::vector<std::string>{"Ok"}));

  // Three separate ways to lift the block follow, each undone before the next: disabled component,
  // inactive node, lower drawing order.
  blocker->SetEnabled(false);
  EXPECT_EQ(TopAt({50, 0}), "TableB");
  blocker->SetEnabled(true);
  mask->SetActive(false);
  EXPECT_EQ(TopAt({50, 0}), "TableB");
  mask->SetActive(true);
  mask->SetAsFirstSibling();
  EXPECT_EQ(TopAt({50, 0}), "TableB") << "a blocker drawn below the buttons blocks nothing";
}

// A list scrolled inside its window: what lies outside the window is not drawn, so it cannot be
// tapped either, and it comes within reach once scrolled in.
TEST_F(HitTestFixture, ScrollContentIsTappedOnlyInsideItsWindow) {
  Node* window = popup->CreateChild("List");
  // The window covers y from -350 to -250 on the canvas, clear of the tables and the Ok button.
  window->SetLocalPosition({0, -300});
  window->SetSize({200, 100});
  Node* content = window->CreateChild("Content");
  content->SetSize({200, 400});
  auto* view = window->AddComponent<engine::ScrollView>();
  view->content = content;
  AddButton(content, "Near", {0, 150}, {180, 80});
  AddButton(content, "Far", {0, -150}, {180, 80});
  view->SetNormalizedPosition({0, 1});  // the top of the list shows
  // With the 400-high content aligned to the top of the 100-high window, its centre lies at -150
  // inside the window. Near is then at 0, the window's middle, and Far at -300. Both points are
  // copies and do not move with later scrolling.
  const Vec2 nearAt = content->Find("Near")->WorldPosition().XY();
  const Vec2 farAt = content->Find("Far")->WorldPosition().XY();
  EXPECT_EQ(TopAt(nearAt), "Near");
  EXPECT_EQ(TopAt(farAt), "") << "below the window";
  // Aligned at the bottom, the content's centre lies at +150, which brings Far to the window's
  // middle and Near to 300 above it.
  view->SetNormalizedPosition({0, 0});
  EXPECT_EQ(TopAt(content->Find("Far")->WorldPosition().XY()), "Far");
  EXPECT_EQ(TopAt(nearAt), "Far") << "the window's middle now shows the lower one";
  // Near now lies at canvas (0, 0), on TableB's left edge and inside TableA, and TableB is drawn
  // later.
  EXPECT_EQ(TopAt(content->Find("Near")->WorldPosition().XY()), "TableB")
      << "the top one scrolled out, over the floor: the tap reaches the table it hides nothing of";
}

TEST_F(HitTestFixture, RectanglesFollowScaleRotationAndMirroring) {
  // Worked through: scale 2 puts the centre at 100 + 2 * 30 = 160 with half width 40, so 199 hits
  // and 201 misses. Scale 3 in y gives half height 30, so 29 hits. Rotated by 90, the centre is
  // (100, 130) with half width 10 and half height 20, so 19 up hits and 15 sideways misses.
  struct Case {
    const char* what;
    Vec3 scale;
    float rotation;
    float eulerY;
    Vec2 at;
    bool hit;
  };
  // The button is 40 x 20 at (30, 0) inside a holder at (100, 100).
  const std::vector<Case> cases = {
      {"plain", {1, 1, 1}, 0, 0, {130, 100}, true},
      {"plain, beyond the half width", {1, 1, 1}, 0, 0, {151, 100}, false},
      {"parent scaled 2: centre moves and rect grows", {2, 2, 1}, 0, 0, {160 + 39, 100}, true},
      {"parent scaled 2: still bounded", {2, 2, 1}, 0, 0, {160 + 41, 100}, false},
      {"parent scaled in y only", {1, 3, 1}, 0, 0, {130, 100 + 29}, true},
      {"parent rotated 90: the button stands up", {1, 1, 1}, 90, 0, {100, 130 + 19}, true},
      {"parent rotated 90: no longer wide", {1, 1, 1}, 90, 0, {100 + 15, 130}, false},
      {"parent mirrored: the button is on the left", {1, 1, 1}, 0, 180, {70, 100}, true},
      {"parent mirrored: not on the right", {1, 1, 1}, 0, 180, {130, 100}, false},
      {"flat z scale does not hide it", {1, 1, 0}, 0, 0, {130, 100}, true},
      {"zero x scale hides it", {0, 1, 1}, 0, 0, {100, 100}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh engine for each case keeps earlier holders and the fixture's screen out of the
    // search from its root.
    engine::Engine local;
    Node* holder = local.CreateNode("Holder");
    holder->SetLocalPosition({100, 100});
    holder->SetLocalScale(c.scale);
    holder->SetLocalRotation(c.rotation);
    // Half a turn about y flips the sign of x: the button's offset of 30 becomes -30, so its
    // centre lands at 70.
    holder->SetLocalEulerY(c.eulerY);
    Node* b = holder->CreateChild("B");
    b->SetLocalPosition({30, 0});
    b->SetSize({40, 20});
    b->AddComponent<Button>();
    EXPECT_EQ(HitTest::TopmostButtonAt(local.Root(), c.at) != nullptr, c.hit);
    // The search and the plain rectangle test must agree in every case, including the one where
    // zero x scale leaves no width.
    EXPECT_EQ(HitTest::Contains(*b, c.at), c.hit);
  }
}

TEST_F(HitTestFixture, NodesByPredicate) {
  Node* label = floor->CreateChild("Caption");
  // Reaches 250 from the centre each way, so it covers both tables at (50, 0) but not the Ok
  // button, which starts at y = 270.
  label->SetSize({500, 500});
  label->AddComponent<engine::Label>();
  auto hasLabel = [](const Node& n) { return n.GetComponent<engine::Label>() != nullptr; };
  EXPECT_EQ(HitTest::TopmostNodeAt(screen, {50, 0}, hasLabel), label);
  // A null predicate accepts any node, with or without a button.
  EXPECT_EQ(HitTest::TopmostNodeAt(screen, {50, 0}, nullptr), label) << "drawn last among all sized nodes";
  EXPECT_EQ(HitTest::TopmostNodeAt(screen, {0, 300}, nullptr), popup->Find("Ok"));
  EXPECT_EQ(HitTest::TopmostNodeAt(screen, {900, 0}, nullptr), nullptr);
  // A null root gives null as well, so it needs no check before the search.
  EXPECT_EQ(HitTest::TopmostNodeAt(nullptr, {0, 0}, nullptr), nullptr);
}

}  // namespace
