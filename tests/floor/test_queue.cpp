// The waiting queue: generation and creation timing, seating once a second, re-numbering, and the
// walk between row and column slots.
#include "floor_fixture.h"

namespace {

// The walk tests sum float steps, so positions count as equal when they lie less than 0.001 units
// apart.
bool Near(engine::Vec3 a, engine::Vec3 b) { return engine::Vec3::Distance(a, b) < 1e-3f; }

// Returns by value: the floor's own list shrinks as customers are seated, and the test must keep
// finding each one by the place it started from.
std::vector<Customer*> Copy(const std::vector<Customer*>& list) { return list; }

}  // namespace

class Queue : public FloorFixture {};

TEST_F(Queue, ThreeFreeSeatsAndFiveWaitingKeepTheFirstTwoInPlace) {
  Quiet();
  // With no table unlocked nobody can be seated, so the queue grows to its full five before the
  // seats are opened.
  Open([](PlayerData& p) { OnlyTables(p, {}); });
  floor->AddCustomer(5);
  // Five in the queue is not enough: each must also hold the index of its position, as the steps
  // below start from 0, 1, 2, 3, 4.
  ASSERT_TRUE(RunUntil(
      [&] {
        if (floor->Waitings().size() != 5) return false;
        for (size_t i = 0; i < 5; ++i)
          if (floor->Waitings()[i]->WaitIndex() != static_cast<int>(i)) return false;
        return true;
      },
      20));
  // Three free seats: two tables, one seat of them taken.
  OnlyTables(Player(), {0, 1});
  floor->RefreshTable(-1);
  // Occupied by a figure from outside the queue. That leaves both seats of table 0 and the left
  // one of table 1.
  TableAt(1)->Right->SetCustomer(floor->CustomerObj);

  const std::vector<Customer*> c = Copy(floor->Waitings());
  struct Step {
    size_t waiting;        // queue length after the check
    size_t seated;         // who got a seat
    int index[5];          // queue indices afterwards (-2: not checked)
  };
  // Here k is the number of seats still free after the check. The first k waiting keep their old
  // index and the rest get their position minus k. After the first seating customers 1 to 4 wait
  // and k = 2: 1 and 2 keep indices 1 and 2, while 3 and 4, at positions 2 and 3, become 0 and 1.
  // With k = 1 customer 2 still keeps index 2, and 3 and 4 are again 0 and 1. Two customers may
  // therefore share an index for a while.
  const Step steps[] = {
      {4, 0, {-2, 1, 2, 0, 1}},   // k = 2: the two behind the new head pair keep their places
      {3, 1, {-2, -2, 2, 0, 1}},  // k = 1
      {2, 2, {-2, -2, -2, 0, 1}}, // k = 0: everyone by position again
  };
  for (const Step& step : steps) {
    SCOPED_TRACE("queue length " + std::to_string(step.waiting));
    // Stops at the first frame with this length, so the state and indices are read right after the
    // seating. The limit of 1.1 s leaves room for just one check a second.
    ASSERT_TRUE(RunUntil([&] { return floor->Waitings().size() == step.waiting; }, 1.1f));
    EXPECT_EQ(c[step.seated]->State(), CharacterState::EnterTable);
    ASSERT_NE(c[step.seated]->CurrentSeat(), nullptr);
    for (size_t i = 0; i < 5; ++i)
      if (step.index[i] != -2) {
        EXPECT_EQ(c[i]->WaitIndex(), step.index[i]) << "customer " << i;
      }
  }
  // No seat left: the queue stays as it is.
  Frames(130);
  EXPECT_EQ(floor->Waitings().size(), 2u);
}

TEST_F(Queue, SeatsAtMostOneCustomerASecond) {
  Quiet();
  Open([](PlayerData& p) { OnlyTables(p, {}); });
  floor->AddCustomer(8);
  ASSERT_TRUE(RunUntil([&] { return floor->Waitings().size() == 8; }, 20));
  // Eight tables give sixteen seats for eight customers, so only the one-second timer can hold
  // anyone back.
  OnlyTables(Player(), {0, 1, 2, 3, 4, 5, 6, 7});
  floor->RefreshTable(-1);
  std::vector<int> seatedAt;
  for (int frame = 0; frame < 60 * 10 && !floor->Waitings().empty(); ++frame) {
    const size_t before = floor->Waitings().size();
    Frames(1);
    // Both sizes are unsigned: a queue that grew would wrap to a huge difference and fail here
    // too.
    ASSERT_LE(before - floor->Waitings().size(), 1u) << "two seated in one frame";
    if (floor->Waitings().size() < before) seatedAt.push_back(frame);
  }
  ASSERT_EQ(seatedAt.size(), 8u);
  for (size_t i = 1; i < seatedAt.size(); ++i) {
    const int gap = seatedAt[i] - seatedAt[i - 1];
    // One second is 60 frames; the 61st allows for summed frame times that fall just short of it.
    EXPECT_GE(gap, 60);
    EXPECT_LE(gap, 61);
  }
}

// Several seconds in one frame generate and create several customers, but seat only one.
TEST_F(Queue, LongFramesCatchUpOnCreationButNotOnSeating) {
  Quiet();
  SetConfig("CustomerMinGenerateTime", "1");
  SetConfig("CustomerMaxGenerateTime", "1");
  Open();
  struct Expect {
    size_t waiting;
    int needAdd;
    size_t seatedTotal;
  };
  // Each row adds up to the customers generated so far, one a second: 5 + 0 + 0 = 5, 9 + 0 + 1 =
  // 10, 10 + 3 + 2 = 15. The first row seats nobody although five arrive, which fits a seating
  // check made before creation, while the queue is still empty. In the third frame one leaves, two
  // fill the queue back to ten and three stay uncreated.
  const Expect after[] = {{5, 0, 0}, {9, 0, 1}, {10, 3, 2}};
  for (const Expect& e : after) {
    SCOPED_TRACE("waiting " + std::to_string(e.waiting));
    engine_->Tick(5.0f);
    EXPECT_EQ(floor->Waitings().size(), e.waiting);
    EXPECT_EQ(floor->NeedAdd(), e.needAdd);
    size_t seated = 0;
    for (Customer* c : Customers()) seated += c->CurrentSeat() != nullptr ? 1 : 0;
    EXPECT_EQ(seated, e.seatedTotal);
  }
}

TEST_F(Queue, WithNoUsableTableTheQueueFillsAndCustomersPileUp) {
  Quiet();
  SetConfig("CustomerMinGenerateTime", "2");
  SetConfig("CustomerMaxGenerateTime", "2");
  Open([](PlayerData& p) {
    OnlyTables(p, {0, 1});
    p.RestaurantData.TableList[1].DirtyDegree = 100;
  });
  // Table 0 is locked again after the start, table 1 stays dirty.
  Player().RestaurantData.TableList[0].Unlock = false;
  floor->RefreshTable(0);
  Tick(60.0f, 0.5f);
  EXPECT_EQ(floor->Waitings().size(), static_cast<size_t>(floor->MaxWaitNum()));
  // One customer every 2 s makes 30 in 60 s; those that do not fit in the queue stay counted as
  // still to be created.
  EXPECT_EQ(floor->NeedAdd(), 30 - floor->MaxWaitNum());
  Tick(10.0f, 0.5f);
  // The queue is already full, so all five customers of these 10 s go to the backlog.
  EXPECT_EQ(floor->NeedAdd(), 35 - floor->MaxWaitNum());
  for (Customer* c : Customers()) EXPECT_EQ(c->CurrentSeat(), nullptr);
}

TEST_F(Queue, GrantedCustomersStillEnterOnePerInterval) {
  Quiet();
  Open([](PlayerData& p) { OnlyTables(p, {}); });
  economy->AddReward(static_cast<int>(ERewardType::Customer), 3, EGetMoneyType::Board);
  EXPECT_EQ(floor->NeedAdd(), 3);
  // The fourth round repeats 3: the grant is used up and nobody else has come. Quarter-second
  // steps give creation several chances within each second, yet only one customer may enter.
  for (size_t expected : {1u, 2u, 3u, 3u}) {
    Tick(1.0f, 0.25f);
    EXPECT_EQ(floor->Waitings().size(), expected);
  }
  EXPECT_EQ(floor->NeedAdd(), 0);
}

struct GenerationBounds {
  int min;
  int max;
  bool rejected;
};

class Generation : public FloorFixture, public ::testing::WithParamInterface<GenerationBounds> {};

// Bounds that would make the interval 0 or less are taken as one second, with one error line.
TEST_P(Generation, IntervalIsNeverBelowOneSecond) {
  const GenerationBounds b = GetParam();
  Quiet();
  SetConfig("CustomerMinGenerateTime", std::to_string(b.min));
  SetConfig("CustomerMaxGenerateTime", std::to_string(b.max));
  Open([](PlayerData& p) { OnlyTables(p, {}); });
  Tick(10.0f, 0.5f);
  // Customers not yet created count as well, because the queue may hold back some of those
  // generated. Nobody is seated or leaves, so the sum misses no one.
  const int generated = floor->NeedAdd() + static_cast<int>(Customers().size());
  int reports = 0;
  for (const std::string& e : log.Errors()) reports += e.find("is not positive") != std::string::npos ? 1 : 0;
  if (b.rejected) {
    EXPECT_EQ(generated, 10);
    // Ten intervals pass, but the bad bounds are reported just once.
    EXPECT_EQ(reports, 1);
  } else {
    // Works only for equal bounds, where the interval is fixed: 10 / 2 = 5 customers.
    EXPECT_EQ(generated, 10 / b.min);
    EXPECT_EQ(reports, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Bounds, Generation,
                         ::testing::Values(GenerationBounds{0, 0, true}, GenerationBounds{-3, 0, true},
                                           GenerationBounds{-5, -1, true}, GenerationBounds{2, 2, false}));

// The walk between queue slots, driven by hand with the manager paused.
class QueueWalk : public FloorFixture {
 protected:
  void SetUp() override {
    FloorFixture::SetUp();
    Quiet();
    SetConfig("CustomerMoveSpeed", "600");
    Open([](PlayerData& p) { OnlyTables(p, {0}); });
    floor->AddCustomer(1);
    ASSERT_TRUE(RunUntil([&] { return !Customers().empty(); }, 2));
    customer = Customers()[0];
    // From here only the test hands out queue indices and seats; the customer itself keeps
    // walking.
    floor->SetEnabled(false);
    enter = Positions(floor->EnterRoads);
    // A fatal failure in SetUp skips the test body, so the fixed indices into this list stay in
    // range.
    ASSERT_EQ(enter.size(), 4u) << "the cases below name the scene's four entry points";
  }
  engine::Vec3 Slot(int i) const { return floor->WaitingRoads()[static_cast<size_t>(i)]; }
  std::vector<engine::Vec3> Entry(const Seat* seat) const { return Positions(seat->EntryRoads()); }
  // Walks until the customer stands still in the queue; the positions it passed through.
  std::vector<engine::Vec3> WalkToWait() {
    std::vector<engine::Vec3> seen;
    // EXPECT rather than ASSERT, since ASSERT needs a function that returns void.
    EXPECT_TRUE(RunUntil(
        [&] {
          seen.push_back(customer->node()->WorldPosition());
          return customer->State() == CharacterState::Wait;
        },
        10));
    return seen;
  }

  Customer* customer = nullptr;
  std::vector<engine::Vec3> enter;
};

TEST_F(QueueWalk, RowToColumnDropsTheHeadOnceAndComesBackStraight) {
  using V = std::vector<engine::Vec3>;
  customer->ChangeWaitIndex(2);
  // A row slot replaces just the last entry point; the other three stay.
  EXPECT_EQ(customer->Roads(), (V{enter[0], enter[1], enter[2], Slot(2)}));
  EXPECT_FALSE(customer->WaitVertical());
  WalkToWait();
  EXPECT_TRUE(Near(customer->node()->WorldPosition(), Slot(2)));

  customer->ChangeWaitIndex(5);
  // Going to a column slot also removes the third entry point, so the path shrinks from four
  // points to three.
  EXPECT_EQ(customer->Roads(), (V{enter[0], enter[1], Slot(5)}));
  EXPECT_TRUE(customer->WaitVertical());
  EXPECT_TRUE(Near(customer->Target(), Slot(5)));
  WalkToWait();
  EXPECT_TRUE(Near(customer->node()->WorldPosition(), Slot(5)));

  customer->ChangeWaitIndex(7);
  EXPECT_EQ(customer->Roads(), (V{enter[0], enter[1], Slot(7)})) << "the head is dropped only once";
  WalkToWait();

  // Back in the row the third entry point is not restored, so nothing lies between the two slots.
  customer->ChangeWaitIndex(0);
  EXPECT_EQ(customer->Roads(), (V{enter[0], enter[1], Slot(0)}));
  const engine::Vec3 from = customer->node()->WorldPosition();
  for (const engine::Vec3& p : WalkToWait()) {
    // Straight from the column slot to the head slot: every point lies on that segment.
    const engine::Vec3 d = Slot(0) - from;
    const engine::Vec3 e = p - from;
    // The cross product is zero on the line through both slots. Otherwise it is the distance from
    // that line times the segment's length, so the tolerance of 1 means 0.01 units on a segment
    // 100 long.
    EXPECT_NEAR(d.x * e.y - d.y * e.x, 0.0f, 1.0f);
  }
  EXPECT_TRUE(Near(customer->node()->WorldPosition(), Slot(0)));

  Seat* seat = TableAt(0)->Left;
  customer->SetSeat(seat);
  // Taking a seat keeps the path walked so far, then adds the last entry point, which the slot had
  // replaced, and the seat's own road.
  V expected{enter[0], enter[1], Slot(0), enter[3]};
  for (const engine::Vec3& p : Entry(seat)) expected.push_back(p);
  EXPECT_EQ(customer->Roads(), expected) << "from the slot through the queue head to the seat";
  EXPECT_EQ(customer->StateTxt->text(), "选择1号位置");
  bool passedHead = false;
  ASSERT_TRUE(RunUntil(
      [&] {
        // Remembers a hit from any frame. The walk has to land on the point itself, as a step that
        // jumped over it would not count as near.
        passedHead = passedHead || Near(customer->node()->WorldPosition(), enter[3]);
        return customer->State() == CharacterState::HangUp;
      },
      10));
  EXPECT_TRUE(passedHead);
  EXPECT_TRUE(Near(customer->node()->WorldPosition(), seat->Roads.back()->WorldPosition()));
}

TEST_F(QueueWalk, SeatedBeforeAnyQueueIndexGoesStraightOn) {
  Seat* seat = TableAt(0)->Right;
  customer->SetSeat(seat);
  // No slot has replaced the last entry point, so it appears once and the seat's road follows
  // directly.
  std::vector<engine::Vec3> expected = enter;
  for (const engine::Vec3& p : Entry(seat)) expected.push_back(p);
  EXPECT_EQ(customer->Roads(), expected);
  EXPECT_EQ(customer->StateTxt->text(), "选择2号位置");
  EXPECT_TRUE(RunUntil([&] { return customer->State() == CharacterState::HangUp; }, 10));
}

TEST_F(QueueWalk, ACustomerAlreadyAtTheHeadWalksBackToAColumnSlot) {
  WalkToWait();
  EXPECT_TRUE(Near(customer->node()->WorldPosition(), enter[3]));
  EXPECT_EQ(customer->RoadIndex(), 4) << "past the end of the finished path";
  customer->ChangeWaitIndex(6);
  EXPECT_EQ(customer->Roads().size(), 3u);
  // The old index 4 would lie outside the shortened path of three points, so it is moved back to
  // the last one, the new slot.
  EXPECT_EQ(customer->RoadIndex(), 2);
  EXPECT_TRUE(Near(customer->Target(), Slot(6)));
  // The customer was standing in Wait; without this change of state it would not set off again.
  EXPECT_EQ(customer->State(), CharacterState::EnterWait);
  WalkToWait();
  EXPECT_TRUE(Near(customer->node()->WorldPosition(), Slot(6)));
  Frames(1);
  EXPECT_EQ(customer->StateTxt->text(), "进入等待");
}
