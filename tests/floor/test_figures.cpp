// Customers as figures: facing and mirroring, appearance data, eating time with the staff, and a
// customer who finds nothing to order.
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/label.h"
#include "engine/skeleton.h"
#include "floor_fixture.h"
#include "core/media/spine_play.h"

namespace {

// Gives an empty name when the component or its data is absent, so a customer without a figure
// fails the name comparison instead of crashing the test.
std::string ShownFigure(const Customer& c) {
  const engine::SkeletonAnimation* anim = c.Spine->node()->GetComponent<engine::SkeletonAnimation>();
  return anim != nullptr && anim->skeletonData != nullptr ? anim->skeletonData->Name() : std::string();
}

}  // namespace

// In each case `before` differs from `after`, so a figure that never turns fails the test. `view`
// is the middle of the figure's name: "_cemian" makes "guke02_cemian_SkeletonData".
struct FacingCase {
  const char* what;
  MoveDirection before;
  float dx, dy;  // target minus position
  MoveDirection after;
  const char* view;
  float eulerY;
};

class Facing : public FloorFixture, public ::testing::WithParamInterface<FacingCase> {};

TEST_P(Facing, TurnsTowardTheTarget) {
  const FacingCase c = GetParam();
  Quiet();
  // A single id in the list fixes which figure the customer wears, so the expected name can start
  // with "guke02".
  SetConfig("SpineList", "2");
  Open();
  floor->AddCustomer(1);
  ASSERT_TRUE(RunUntil([&] { return !Customers().empty(); }, 2));
  floor->SetEnabled(false);
  Customer* customer = Customers()[0];
  // Mirrored by an earlier walk to the right, then turned as the case says.
  customer->ChangeDirection(MoveDirection::Right);
  customer->ChangeDirection(c.before);
  // Read after the turn to `before`, because this is the value an up or down turn has to preserve.
  const float mirrorBefore = customer->Spine->node()->LocalEulerY();
  // Placing the customer at target minus offset makes the offset its way to go: with (3, -10) it
  // stands 3 left of the target and 10 above it, so it must face down. No frame runs from here on,
  // so the turn comes from the Direction() call, which returns the unit vector and also updates
  // the facing.
  customer->node()->SetWorldPosition(customer->Target() - engine::Vec3{c.dx, c.dy, 0});
  const engine::Vec3 d = customer->Direction();
  EXPECT_NEAR(d.Length(), 1.0f, 1e-5f);
  EXPECT_EQ(customer->Facing(), c.after);
  EXPECT_EQ(ShownFigure(*customer), std::string("guke02") + c.view + "_SkeletonData");
  const float expectedMirror = c.eulerY < 0 ? mirrorBefore : c.eulerY;
  EXPECT_EQ(customer->Spine->node()->LocalEulerY(), expectedMirror);
}

// eulerY -1: up and down leave the mirroring as it was.
INSTANTIATE_TEST_SUITE_P(
    Directions, Facing,
    ::testing::Values(FacingCase{"up", MoveDirection::Right, 0, 10, MoveDirection::Up, "_beimian", -1},
                      FacingCase{"down", MoveDirection::Left, 0, -10, MoveDirection::Down, "_zhengmian", -1},
                      FacingCase{"right", MoveDirection::Down, 10, 0, MoveDirection::Right, "_cemian", 180},
                      FacingCase{"left", MoveDirection::Up, -10, 0, MoveDirection::Left, "_cemian", 0},
                      FacingCase{"diagonal counts as sideways", MoveDirection::Up, 10, 10, MoveDirection::Right,
                                 "_cemian", 180},
                      FacingCase{"diagonal left", MoveDirection::Down, -7, -7, MoveDirection::Left, "_cemian", 0},
                      FacingCase{"mostly down", MoveDirection::Right, 3, -10, MoveDirection::Down, "_zhengmian", -1}),
    [](const ::testing::TestParamInfo<FacingCase>& param) {
      std::string name = param.param.what;
      // Test names in googletest may hold only letters, digits and underscores, so "diagonal left"
      // becomes "diagonal_left".
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

struct AppearanceCase {
  const char* spineList;
  int id;
  const char* front;  // figure data name, or the name the error must mention
  bool exists;
};

class Appearance : public FloorFixture, public ::testing::WithParamInterface<AppearanceCase> {};

TEST_P(Appearance, EveryCustomerUsesAnIdFromTheSpineList) {
  const AppearanceCase c = GetParam();
  Quiet();
  SetConfig("SpineList", c.spineList);
  Open();
  floor->AddCustomer(3);
  // Each one as it is created, before its first step.
  size_t checked = 0;
  // The condition doubles as an observer. `checked` survives from frame to frame, so customers are
  // inspected in the frame they appear, whether the three arrive together or one by one.
  ASSERT_TRUE(RunUntil(
      [&] {
        for (; checked < Customers().size(); ++checked) {
          Customer* customer = Customers()[checked];
          EXPECT_EQ(customer->Id(), c.id);
          // An id without figure data is still kept by the customer; what is missing shows up in
          // the error log, looked at after the loop.
          if (!c.exists) continue;
          EXPECT_EQ(ShownFigure(*customer), std::string(c.front) + "_SkeletonData");
          const std::string path = std::string("Spine/guke/") + c.front + "/" + c.front + "_SkeletonData";
          // Compares the data objects and not just their names, so loading the same path twice has
          // to yield the same object.
          EXPECT_EQ(Must(customer->Spine->node()->GetComponent<engine::SkeletonAnimation>())->skeletonData,
                    engine::SkeletonData::Load(path));
        }
        return checked == 3;
      },
      5));
  if (!c.exists) {
    EXPECT_TRUE(log.Contains(c.front, engine::LogLevel::Error));
  }
}

// The id is padded to two digits in the figure name: 3 gives "guke03", while 12 stays "guke12".
// Blanks around a number are ignored.
INSTANTIATE_TEST_SUITE_P(Ids, Appearance,
                         ::testing::Values(AppearanceCase{"3", 3, "guke03_zhengmian", true},
                                           AppearanceCase{" 1 ", 1, "guke01_zhengmian", true},
                                           AppearanceCase{"7", 7, "guke07_zhengmian", false},
                                           AppearanceCase{"12", 12, "guke12_zhengmian", false}));

TEST_F(FloorFixture, AnUnreadableSpineListFallsBackToTheFirstFigure) {
  Quiet();
  SetConfig("SpineList", "x,,");
  Open();
  EXPECT_EQ(floor->SpineList(), std::vector<int>{1});
  EXPECT_TRUE(log.Contains("SpineList", engine::LogLevel::Error));
}

// `frames` is (1 - staff) x eatTime / 0.05: for 0.25 and 8 that is 6 seconds, or 120 frames. An
// effect of 1 or more leaves no time at all, hence 0 frames and no countdown.
struct EatCase {
  float staff;
  int eatTime;
  int frames;  // 0.05-second frames from the first bite to standing up
  std::vector<std::string> countdown;
};

class Eating : public FloorFixture, public ::testing::WithParamInterface<EatCase> {};

// Eating lasts (1 - staff effect) x the dish's time; the status counts the whole seconds left.
TEST_P(Eating, StaffShortenTheMeal) {
  const EatCase c = GetParam();
  Quiet();
  SetConfig("CustomerMoveSpeed", "900");
  SetTable("Staff", R"([{"id":1,"type":1,"level":1,"name":"伙计","icon":"s","price":0,"effectType":1,"effectValue":)" +
                        std::to_string(c.staff) + "}]");
  OneDishMenu(c.eatTime, 1, 0);
  Open([](PlayerData& p) { OnlyTables(p, {0}); });
  ASSERT_FLOAT_EQ(Player().ManageData.StaffData.StaffEffectValue(), c.staff);
  floor->AddCustomer(1);
  ASSERT_TRUE(RunUntil([&] { return !Customers().empty(); }, 2, 0.05f));
  Customer* customer = Customers()[0];
  ASSERT_TRUE(RunUntil([&] { return customer->StateTxt->text() == "选菜单"; }, 30, 0.05f));
  ASSERT_TRUE(RunUntil([&] { return customer->StateTxt->text() != "选菜单"; }, 10, 0.05f));
  std::vector<std::string> countdown;
  int frames = 0;
  while (customer->StateTxt->text() != "吃完回家" && frames < 1000) {
    const std::string& text = customer->StateTxt->text();
    if (countdown.empty() || countdown.back() != text) countdown.push_back(text);
    EXPECT_TRUE(Shown(customer->EatingProgress));
    Frames(1, 0.05f);
    ++frames;
  }
  EXPECT_NEAR(frames, c.frames, 1);
  EXPECT_EQ(countdown, c.countdown);
  EXPECT_FALSE(Shown(customer->EatingProgress));
}

INSTANTIATE_TEST_SUITE_P(
    Staff, Eating,
    ::testing::Values(EatCase{0.25f, 8, 120, {"还剩6秒", "还剩5秒", "还剩4秒", "还剩3秒", "还剩2秒", "还剩1秒", "还剩0秒"}},
                      EatCase{0.0f, 2, 40, {"还剩2秒", "还剩1秒", "还剩0秒"}},
                      EatCase{1.0f, 8, 0, {}},
                      EatCase{1.5f, 8, 0, {}}));

// With nothing unlocked to order, the customer gives its seat back and walks out: no dish, no
// money, no dirt, no experience.
TEST_F(FloorFixture, ACustomerWithNothingToOrderWalksOut) {
  Quiet();
  SetConfig("CustomerMoveSpeed", "900");
  Open([](PlayerData& p) {
    OnlyTables(p, {0});
    // Cleared before the scene loads, so the floor never sees an unlocked dish.
    p.ManageData.MenuData.Unlocked.clear();
  });
  const int exp = Player().TotalExp();
  floor->AddCustomer(1);
  ASSERT_TRUE(RunUntil([&] { return !Customers().empty(); }, 2));
  Customer* customer = Customers()[0];
  ASSERT_TRUE(RunUntil([&] { return customer->State() == CharacterState::Leave; }, 30));
  EXPECT_TRUE(log.Contains("no unlocked menu to order", engine::LogLevel::Error));
  EXPECT_EQ(customer->StateTxt->text(), "离开");
  // Both seats must be free as soon as the customer starts to leave, not only once it is gone.
  // Checking the two sides avoids relying on which one it took.
  EXPECT_TRUE(TableAt(0)->Left->Empty());
  EXPECT_TRUE(TableAt(0)->Right->Empty());
  // The remaining checks wait until the walk out is over, so money, dirt or experience handed out
  // on the way would be noticed too.
  ASSERT_TRUE(RunUntil([&] { return customer->State() == CharacterState::Reset; }, 30));
  EXPECT_TRUE(floor->EatingMoneys().empty());
  EXPECT_EQ(Player().RestaurantData.TableList[0].DirtyDegree, 0);
  EXPECT_EQ(Player().TotalExp(), exp);
  EXPECT_FALSE(Shown(TableAt(0)->LeftDish));
  EXPECT_FALSE(Shown(TableAt(0)->RightDish));
}

namespace {

// Where a figure's status line is drawn, left and right, in canvas units: centred on its node,
// as wide as its text or, for a longer one, wrapped at the node's width.
std::pair<float, float> StatusExtent(const Customer& customer) {
  const engine::Label* label = customer.StateTxt;
  const float half = 0.5f * std::fabs(label->node()->WorldScale().x) *
                     std::min(engine::LineWidthBound(label->text(), label->fontSize), label->node()->Size().x);
  const float x = label->node()->WorldPosition().x;
  return {x - half, x + half};
}

constexpr float kCanvasHalfWidth = 360.0f;  // the window shows the canvas whole

}  // namespace

// A status line is drawn centred above its figure, so one over a figure at the floor's side would
// hang out of the window. With every table open, a customer who comes in while seats are free
// is given one still by the door at the left.
TEST_F(FloorFixture, StatusLinesStayInsideTheWindowOnTheWayIn) {
  Quiet();
  Open([](PlayerData& p) {
    for (TableData& t : p.RestaurantData.TableList) {
      t = TableData{};
      t.Unlock = true;
    }
  });
  floor->AddCustomer(40);
  float leftmost = 0.0f;
  for (int f = 0; f < 1200; ++f) {
    Frames(1, 0.05f);
    for (Customer* customer : Customers()) {
      ASSERT_NE(customer->StateTxt, nullptr);
      if (customer->StateTxt->text().empty() || !customer->StateTxt->node()->ActiveInHierarchy()) continue;
      const auto [left, right] = StatusExtent(*customer);
      leftmost = std::min(leftmost, left);
      ASSERT_GE(left, -kCanvasHalfWidth) << "\"" << customer->StateTxt->text() << "\" over a figure at "
                                         << customer->node()->WorldPosition().x;
      ASSERT_LE(right, kCanvasHalfWidth) << "\"" << customer->StateTxt->text() << "\" over a figure at "
                                         << customer->node()->WorldPosition().x;
    }
  }
  EXPECT_LT(leftmost, -kCanvasHalfWidth + 10.0f) << "no status line came near the side: the floor changed";
}

// Either side, wherever a walk takes a figure: its line slides as far in as needed, and back over
// the figure once it walks away from the side.
struct SideCase {
  const char* what;
  float x;  // where the walking figure is put
};
void PrintTo(const SideCase& c, std::ostream* os) { *os << c.what; }

class StatusAtTheSide : public FloorFixture, public ::testing::WithParamInterface<SideCase> {};

TEST_P(StatusAtTheSide, SlidesInsideTheWindow) {
  const SideCase c = GetParam();
  Quiet();
  Open();
  floor->AddCustomer(1);
  Customer* walking = nullptr;
  ASSERT_TRUE(RunUntil(
      [&] {
        for (Customer* customer : Customers())
          if (customer->State() == CharacterState::EnterTable) walking = customer;
        return walking != nullptr;
      },
      30));
  ASSERT_FALSE(walking->StateTxt->text().empty());
  const float home = walking->StateTxt->node()->WorldPosition().x - walking->node()->WorldPosition().x;
  const float y = walking->node()->WorldPosition().y;
  walking->node()->SetWorldPosition({c.x, y, 0.0f});
  Frames(1);
  ASSERT_EQ(walking->State(), CharacterState::EnterTable);
  const auto [left, right] = StatusExtent(*walking);
  EXPECT_GE(left, -kCanvasHalfWidth) << walking->StateTxt->text();
  EXPECT_LE(right, kCanvasHalfWidth) << walking->StateTxt->text();
  walking->node()->SetWorldPosition({0.0f, y, 0.0f});
  Frames(1);
  EXPECT_NEAR(walking->StateTxt->node()->WorldPosition().x - walking->node()->WorldPosition().x, home, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Sides, StatusAtTheSide,
                         ::testing::Values(SideCase{"left", -352.0f}, SideCase{"right", 352.0f}),
                         [](const ::testing::TestParamInfo<SideCase>& param) { return std::string(param.param.what); });
