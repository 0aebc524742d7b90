// Instantiate: deep copy of a template with its components, remapped inside references, and how
// the copies join the life cycle.
#include <gtest/gtest.h>

#include <string>

#include "engine/component.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/node.h"
#include "support/require.h"

namespace {

using engine::Node;
using engine::Vec2;
using engine::Vec3;

// Carries a number so that a test can tell which seat was copied.
class Seat : public engine::ComponentOf<Seat> {
 public:
  int number = 0;
};

// Holds references inside its own template (head, seat) and one outside (door).
class Table : public engine::ComponentOf<Table> {
 public:
  int price = 0;
  Node* head = nullptr;
  Seat* seat = nullptr;
  Node* door = nullptr;
  // Not remapped below, since Awake fills it in. It records what the reference held at that
  // moment, which shows whether remapping came first.
  Seat* seatSeenInAwake = nullptr;
  int awakes = 0;

  // All three pointers go through the map in the same way: one into the copied subtree becomes its
  // counterpart in the copy, and one to anything else comes back unchanged. The component need not
  // know which is which.
  void RemapReferences(const engine::CloneMap& map) override {
    head = map.Map(head);
    seat = map.Map(seat);
    door = map.Map(door);
  }

 protected:
  void Awake() override {
    ++awakes;
    seatSeenInAwake = seat;
  }
};

// Derives from Component itself and does not override Clone: cannot be copied.
class Uncopyable : public engine::Component {};

class SceneInstantiate : public ::testing::Test {
 protected:
  void SetUp() override {
    door = engine.CreateNode("door");
    templ = engine.CreateNode("TableTemplate");
    templ->SetLocalPosition({5, 6, 7});
    templ->SetLocalRotation(30);
    templ->SetSize({120, 80});
    // The node is active, so Awake runs here, before the references below are set, and raises the
    // count to 1.
    table = templ->AddComponent<Table>();
    table->price = 300;
    Node* seats = templ->CreateChild("Seats");
    Node* seatNode = seats->CreateChild("Seat1");
    seat = seatNode->AddComponent<Seat>();
    seat->number = 1;
    Node* spare = seats->CreateChild("Seat2");
    // Made inactive before its Seat is added, so the template also has a branch whose component
    // has not awoken.
    spare->SetActive(false);
    spare->AddComponent<Seat>()->number = 2;
    table->head = seats;
    table->seat = seat;
    table->door = door;
    floor = engine.CreateNode("floor");
    table->awakes = 0;  // copies start from the template's count; make theirs read plainly
  }

  engine::Engine engine;
  Node* door = nullptr;
  Node* templ = nullptr;
  Node* floor = nullptr;
  Table* table = nullptr;
  Seat* seat = nullptr;
};

TEST_F(SceneInstantiate, DeepCopiesTreeSettingsAndComponents) {
  Node* copy = engine::Instantiate(*templ, floor);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Name(), "TableTemplate(Clone)");
  EXPECT_EQ(copy->Parent(), floor);
  EXPECT_EQ(copy->LocalPosition(), (Vec3{5, 6, 7}));
  EXPECT_FLOAT_EQ(copy->LocalRotation(), 30.0f);
  EXPECT_EQ(copy->Size(), (Vec2{120, 80}));

  Node* seat1 = copy->Find("Seats/Seat1");
  Node* seat2 = copy->Find("Seats/Seat2");
  ASSERT_NE(seat1, nullptr) << "only the copied root gets the suffix";
  ASSERT_NE(seat2, nullptr);
  // The node's own inactive flag is copied, and the path lookup still reaches an inactive node.
  EXPECT_FALSE(seat2->ActiveSelf());
  EXPECT_EQ(Must(seat2->GetComponent<Seat>())->number, 2);

  auto* copied = copy->GetComponent<Table>();
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, table);
  EXPECT_EQ(copied->price, 300);
  EXPECT_EQ(copied->node(), copy);
  EXPECT_EQ(Must(seat1->GetComponent<Seat>())->node(), seat1);

  // The template is untouched.
  EXPECT_EQ(templ->Name(), "TableTemplate");
  EXPECT_EQ(templ->Find("Seats")->ChildCount(), 2);
  EXPECT_EQ(table->seat, seat);
}

TEST_F(SceneInstantiate, RemapsInsideReferencesAndKeepsOutsideOnes) {
  Node* copy = engine::Instantiate(*templ, floor);
  auto* copied = copy->GetComponent<Table>();
  Seat* copiedSeat = copy->Find("Seats/Seat1")->GetComponent<Seat>();
  EXPECT_EQ(copied->head, copy->Find("Seats"));
  EXPECT_EQ(copied->seat, copiedSeat);
  EXPECT_EQ(copied->door, door) << "references outside the copied subtree stay";
  EXPECT_EQ(copied->seatSeenInAwake, copiedSeat) << "Awake runs after remapping";
  // The copy starts from the template's count of 0 and awakes once.
  EXPECT_EQ(copied->awakes, 1);
  EXPECT_EQ(table->awakes, 0) << "the template is not awoken again";
}

TEST_F(SceneInstantiate, CopyOfACopyAndOfASubtree) {
  Node* first = engine::Instantiate(*templ, floor);
  Node* second = engine::Instantiate(*first, nullptr);
  EXPECT_EQ(second->Name(), "TableTemplate(Clone)(Clone)");
  // A null parent puts the copy directly under the engine's root.
  EXPECT_EQ(second->Parent(), engine.Root());
  // The source here is itself a copy, so the reference must lead into the second tree, not back to
  // the first or to the template.
  EXPECT_EQ(second->GetComponent<Table>()->seat, second->Find("Seats/Seat1")->GetComponent<Seat>());

  // Copying only part of the template: the table outside it keeps pointing at the original.
  Node* seats = engine::Instantiate(*templ->Find("Seats"), floor);
  EXPECT_EQ(seats->Name(), "Seats(Clone)");
  // The inactive seat is copied and counted too.
  EXPECT_EQ(seats->ChildCount(), 2);
}

TEST_F(SceneInstantiate, InactiveTemplateCopyAwakesOnlyWhenActivated) {
  templ->SetActive(false);
  Node* copy = engine::Instantiate(*templ, floor);
  auto* copied = copy->GetComponent<Table>();
  EXPECT_FALSE(copy->ActiveSelf());
  // Awake is held back by the inactive root, so the count is still the copied 0 and the recorded
  // seat is not yet set.
  EXPECT_EQ(copied->awakes, 0);
  copy->SetActive(true);
  EXPECT_EQ(copied->awakes, 1);
  // The references were remapped at copy time, so a late Awake still sees the copy's own seat.
  EXPECT_EQ(copied->seatSeenInAwake, copy->Find("Seats/Seat1")->GetComponent<Seat>());
}

TEST_F(SceneInstantiate, ComponentWithoutCloneIsLeftOutWithAnError) {
  engine::LogCapture log;
  templ->AddComponent<Uncopyable>();
  Node* copy = engine::Instantiate(*templ, floor);
  EXPECT_EQ(copy->GetComponent<Uncopyable>(), nullptr);
  EXPECT_NE(copy->GetComponent<Table>(), nullptr) << "the rest is still copied";
  // Exactly one error is expected for the one component left out. The assertion stops the test
  // before the index below could read an empty list.
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_NE(log.Errors()[0].find("Uncopyable"), std::string::npos);
}

TEST_F(SceneInstantiate, CopiesJoinTheFrameLoop) {
  struct Ticker : engine::ComponentOf<Ticker> {
    int updates = 0;
    void Update(float) override { ++updates; }
  };
  auto* original = templ->AddComponent<Ticker>();
  // Ticks before copying, so the original has started and has a count of 1 for the copy to
  // inherit.
  engine.Tick(0.02f);
  Node* copy = engine::Instantiate(*templ, floor);
  auto* copied = copy->GetComponent<Ticker>();
  EXPECT_EQ(copied->updates, 1) << "fields are copied";
  EXPECT_FALSE(copied->HasStarted()) << "life-cycle state is not";
  engine.Tick(0.02f);
  EXPECT_EQ(original->updates, 2);
  // The copy inherited 1 and was updated once, so it equals the original, which was updated twice.
  EXPECT_EQ(copied->updates, 2);
}

}  // namespace
