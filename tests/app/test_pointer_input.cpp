// A finger on the screen: taps, a tap taken back by sliding off, drags that scroll, flings that
// coast, the wheel, and widgets that vanish under the finger.
#include <gtest/gtest.h>

#include "app/desktop/window.h"
#include "engine/engine.h"
#include "engine/node.h"
#include "engine/widgets.h"

namespace {

class PointerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    button = AddButton(game.Root(), {200, 300});
    // A 200 x 200 window over a 200 x 600 list that holds a button at its centre.
    viewNode = game.CreateNode("view");
    viewNode->SetSize({200, 200});
    view = viewNode->AddComponent<engine::ScrollView>();
    engine::Node* content = viewNode->CreateChild("content");
    content->SetSize({200, 600});
    view->content = content;
    listButton = AddButton(content, {0, 0});
  }

  engine::Button* AddButton(engine::Node* parent, engine::Vec3 at) {
    engine::Node* n = parent->CreateChild("button");
    n->SetSize({100, 80});
    n->SetLocalPosition(at);
    auto* b = n->AddComponent<engine::Button>();
    b->AddListener([this, b] { clicked.push_back(b); });
    return b;
  }

  engine::Node* Root() { return game.Root(); }
  float ContentY() const { return view->content->LocalPosition().y; }
  void Frame(float dt = 1.0f / 60.0f) {
    game.Tick(dt);
    pointer.Update(Root(), dt);
  }

  engine::Engine game;
  PointerInput pointer;
  engine::Button* button = nullptr;
  engine::Button* listButton = nullptr;
  engine::Node* viewNode = nullptr;
  engine::ScrollView* view = nullptr;
  std::vector<engine::Button*> clicked;
};

TEST_F(PointerTest, ATapClicksWhatIsUnderTheFinger) {
  pointer.Down(Root(), {210, 290});
  Frame();
  EXPECT_EQ(pointer.PressedNode(), button->node());  // drawn pressed while held
  pointer.Up(Root(), {205, 295});
  ASSERT_EQ(clicked.size(), 1u);
  EXPECT_EQ(clicked[0], button);
  EXPECT_EQ(pointer.PressedNode(), nullptr);
}

TEST_F(PointerTest, SlidingOffTheButtonTakesTheTapBack) {
  pointer.Down(Root(), {200, 300});
  pointer.Move(Root(), {200, 100});
  Frame();
  EXPECT_EQ(pointer.PressedNode(), nullptr);  // no longer looks pressed
  pointer.Up(Root(), {200, 100});
  EXPECT_TRUE(clicked.empty());
}

TEST_F(PointerTest, ASmallWobbleIsStillATapButADragScrollsInstead) {
  // Within the slop: the list button is tapped and the list stays.
  pointer.Down(Root(), {0, 0});
  pointer.Move(Root(), {3, 5});
  pointer.Up(Root(), {3, 5});
  ASSERT_EQ(clicked.size(), 1u);
  EXPECT_EQ(clicked[0], listButton);
  EXPECT_FLOAT_EQ(ContentY(), 0.0f);

  // Beyond it: the finger drags the list along and the button lets go.
  clicked.clear();
  pointer.Down(Root(), {0, 0});
  pointer.Move(Root(), {2, 30});
  EXPECT_TRUE(pointer.Dragging());
  EXPECT_EQ(pointer.PressedNode(), nullptr);
  EXPECT_FLOAT_EQ(ContentY(), 30.0f);  // a vertical list follows only the vertical movement
  pointer.Move(Root(), {2, 50});
  EXPECT_FLOAT_EQ(ContentY(), 50.0f);
  pointer.Up(Root(), {2, 50});
  EXPECT_TRUE(clicked.empty());
}

TEST_F(PointerTest, AFlingCoastsSlowsAndStops) {
  pointer.Down(Root(), {0, -80});
  for (int i = 1; i <= 6; ++i) {
    pointer.Move(Root(), {0, -80.0f + 10.0f * static_cast<float>(i)});
    Frame();
  }
  pointer.Up(Root(), {0, -20});
  const float released = ContentY();
  EXPECT_TRUE(pointer.Coasting());
  Frame();
  const float step1 = ContentY() - released;
  Frame();
  const float step2 = ContentY() - released - step1;
  EXPECT_GT(step1, 0.0f);
  EXPECT_LT(step2, step1);  // slowing down
  for (int i = 0; i < 600 && pointer.Coasting(); ++i) Frame();
  EXPECT_FALSE(pointer.Coasting());
  const float stopped = ContentY();
  Frame();
  EXPECT_FLOAT_EQ(ContentY(), stopped);
  EXPECT_LE(stopped, 200.0f);  // never past the list's end
}

TEST_F(PointerTest, ATouchStopsACoastingList) {
  pointer.Down(Root(), {0, -80});
  for (int i = 1; i <= 6; ++i) {
    pointer.Move(Root(), {0, -80.0f + 10.0f * static_cast<float>(i)});
    Frame();
  }
  pointer.Up(Root(), {0, -20});
  ASSERT_TRUE(pointer.Coasting());
  pointer.Down(Root(), {0, -20});
  EXPECT_FALSE(pointer.Coasting());
  const float held = ContentY();
  Frame();
  EXPECT_FLOAT_EQ(ContentY(), held);
}

TEST_F(PointerTest, TheWheelScrollsTheViewUnderThePointer) {
  view->content->SetLocalPosition({0, 100});
  pointer.Wheel(Root(), {0, 0}, {0, 1});  // toward the top
  EXPECT_FLOAT_EQ(ContentY(), 100.0f - PointerInput::kWheelStep);
  pointer.Wheel(Root(), {200, 300}, {0, 1});  // not over the list
  EXPECT_FLOAT_EQ(ContentY(), 100.0f - PointerInput::kWheelStep);
}

TEST_F(PointerTest, AWidgetThatGoesAwayUnderTheFingerIsForgotten) {
  pointer.Down(Root(), {200, 300});
  engine::Destroy(button->node());
  Frame();
  EXPECT_EQ(pointer.PressedNode(), nullptr);
  pointer.Up(Root(), {200, 300});
  EXPECT_TRUE(clicked.empty());

  // The same for a list destroyed in the middle of a drag, and while coasting.
  pointer.Down(Root(), {0, -80});
  pointer.Move(Root(), {0, -40});
  Frame();
  pointer.Move(Root(), {0, 0});
  Frame();
  engine::Destroy(viewNode);
  Frame();
  pointer.Move(Root(), {0, 20});
  pointer.Up(Root(), {0, 40});
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_FALSE(pointer.Coasting());
}

TEST_F(PointerTest, ATapOnAnInputFieldAsksForTyping) {
  engine::Node* n = Root()->CreateChild("field");
  n->SetSize({200, 50});
  n->SetLocalPosition({-200, -300});
  auto* field = n->AddComponent<engine::InputField>();
  pointer.Down(Root(), {-200, -300});
  pointer.Up(Root(), {-200, -300});
  EXPECT_EQ(pointer.TakeTappedField(), field);
  EXPECT_EQ(pointer.TakeTappedField(), nullptr);  // once
  field->interactable = false;
  pointer.Down(Root(), {-200, -300});
  pointer.Up(Root(), {-200, -300});
  EXPECT_EQ(pointer.TakeTappedField(), nullptr);
}

}  // namespace
