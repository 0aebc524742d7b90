// The floor plan of the main scene: the queue geometry built from the entry path, and every path a
// figure walks kept clear of the tables.
#include <algorithm>
#include <sstream>

#include "floor_fixture.h"

namespace {

struct Rect {
  float left, bottom, right, top;
};

// The table picture's rectangle, widened by half a figure so that a body passing by does not
// brush the furniture either.
Rect Footprint(const Table& table, float margin) {
  const engine::Node* n = table.TableImage->node();
  const engine::Vec3 c = n->WorldPosition();
  const engine::Vec3 s = n->WorldScale();
  const float hw = n->Size().x * s.x / 2 + margin;
  const float hh = n->Size().y * s.y / 2 + margin;
  return {c.x - hw, c.y - hh, c.x + hw, c.y + hh};
}

// Liang-Barsky: does the segment a-b meet the rectangle?
bool Crosses(engine::Vec3 a, engine::Vec3 b, const Rect& r) {
  float t0 = 0, t1 = 1;
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float p[4] = {-dx, dx, -dy, dy};
  const float q[4] = {a.x - r.left, r.right - a.x, a.y - r.bottom, r.top - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const float t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  return true;
}

std::string Text(engine::Vec3 v) {
  std::ostringstream s;
  s << "(" << v.x << ", " << v.y << ")";
  return s.str();
}

}  // namespace

class FloorLayout : public FloorFixture {
 protected:
  // Every straight leg a customer or visitor can walk, with a name for the failure message.
  struct Leg {
    std::string what;
    engine::Vec3 a, b;
  };

  std::vector<Leg> Legs() const {
    std::vector<Leg> legs;
    auto path = [&legs](const std::string& what, const std::vector<engine::Vec3>& points) {
      for (size_t i = 1; i < points.size(); ++i) legs.push_back({what + " leg " + std::to_string(i), points[i - 1], points[i]});
    };
    const std::vector<engine::Vec3> enter = Positions(floor->EnterRoads);
    const engine::Vec3 head = enter.back();
    path("entry path", enter);
    // Into every queue slot (a column slot is reached from the column's far end) and from every
    // slot back to the head when the customer is seated.
    const int h = 4;
    for (size_t i = 0; i < floor->WaitingRoads().size(); ++i) {
      const engine::Vec3 slot = floor->WaitingRoads()[i];
      const engine::Vec3 from = static_cast<int>(i) >= h ? enter[enter.size() - 3] : enter[enter.size() - 2];
      legs.push_back({"into queue slot " + std::to_string(i), from, slot});
      legs.push_back({"queue slot " + std::to_string(i) + " to the head", slot, head});
    }
    for (Table* table : floor->Tables) {
      for (Seat* seat : {table->Left, table->Right}) {
        const std::string name = "seat " + std::to_string(seat->Index());
        std::vector<engine::Vec3> in{head};
        for (const engine::Vec3& p : Positions(seat->EntryRoads())) in.push_back(p);
        path(name + " entry", in);
        std::vector<engine::Vec3> out{seat->Roads.back()->WorldPosition()};
        for (const engine::Vec3& p : Positions(seat->LeaveRoads())) out.push_back(p);
        path(name + " leaving", out);
      }
    }
    std::vector<engine::Vec3> visitor = Positions(floor->EventEnterRoads);
    for (const engine::Vec3& p : Positions(floor->EventLeaveRoads)) visitor.push_back(p);
    path("visitor", visitor);
    return legs;
  }
};

TEST_F(FloorLayout, NoPathCrossesATable) {
  Open();
  ASSERT_EQ(floor->Tables.size(), 8u);
  constexpr float kHalfFigure = 20.0f;
  for (const Leg& leg : Legs()) {
    for (Table* table : floor->Tables) {
      EXPECT_FALSE(Crosses(leg.a, leg.b, Footprint(*table, kHalfFigure)))
          << leg.what << " " << Text(leg.a) << " -> " << Text(leg.b) << " crosses table " << table->Index;
    }
  }
}

TEST_F(FloorLayout, SceneIsCompleteAndBindsWithoutErrors) {
  Open();
  EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
  EXPECT_EQ(floor->StartRoads.size(), 3u);
  EXPECT_GE(floor->EnterRoads.size(), 3u);
  EXPECT_GE(floor->EventEnterRoads.size(), 2u);
  std::vector<int> seatIndices;
  for (size_t i = 0; i < floor->Tables.size(); ++i) {
    Table* t = floor->Tables[i];
    SCOPED_TRACE("table " + std::to_string(i));
    EXPECT_EQ(t->Index, static_cast<int>(i));
    EXPECT_GE(t->MoneyContents.size(), 2u);
    ASSERT_NE(t->Left, nullptr);
    ASSERT_NE(t->Right, nullptr);
    EXPECT_EQ(t->Left->Table(), t);
    seatIndices.push_back(t->Left->Index());
    seatIndices.push_back(t->Right->Index());
    for (auto* p : {static_cast<void*>(t->Content), static_cast<void*>(t->TableImage), static_cast<void*>(t->LeftDish),
                    static_cast<void*>(t->RightDish), static_cast<void*>(t->CleanBtn)})
      EXPECT_NE(p, nullptr);
  }
  for (int i = 0; i < 16; ++i) EXPECT_EQ(seatIndices[static_cast<size_t>(i)], i);
  // One picture per row number, 0 to 15, the table rows being the tables' own pictures.
  ASSERT_EQ(show->SigleImages.size(), 16u);
  const int tableRows[8] = {2, 3, 5, 6, 8, 9, 11, 12};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(show->SigleImages[static_cast<size_t>(tableRows[i])], TableAt(i)->TableImage);
  EXPECT_FALSE(show->Flowers.empty());
  EXPECT_FALSE(show->Plants.empty());
  EXPECT_NE(page->FlyObj, nullptr);
  EXPECT_EQ(floor->CharacterContent, show->SortContent);
}

// A seat's full paths: in through the mouth's middle point, outer seats by their side aisle, and
// out the same way followed by the common exit.
TEST_F(FloorLayout, SeatPathsGoThroughTheMouthOfTheSeatingArea) {
  Open();
  const std::vector<engine::Node*>& start = floor->StartRoads;
  for (Table* table : floor->Tables) {
    for (Seat* seat : {table->Left, table->Right}) {
      SCOPED_TRACE("seat " + std::to_string(seat->Index()));
      std::vector<engine::Node*> in{start[1]};
      std::vector<engine::Node*> out(seat->Roads.rbegin() + 1, seat->Roads.rend());
      if (seat->Index() % 4 == 0) {
        in.push_back(start[0]);
        out.push_back(start[0]);
      } else if (seat->Index() % 4 == 3) {
        in.push_back(start[2]);
        out.push_back(start[2]);
      }
      in.insert(in.end(), seat->Roads.begin(), seat->Roads.end());
      out.push_back(start[1]);
      out.insert(out.end(), floor->LeaveRoads.begin(), floor->LeaveRoads.end());
      EXPECT_EQ(seat->EntryRoads(), in);
      EXPECT_EQ(seat->LeaveRoads(), out);
    }
  }
}

struct QueueShape {
  int horizontal;
  int vertical;
};

class QueueGeometry : public FloorFixture, public ::testing::WithParamInterface<QueueShape> {};

// The row rises half a unit per slot from the head toward the corner; the column runs from the
// corner toward the far end, lifted by the row's total rise.
TEST_P(QueueGeometry, SlotsFollowTheLastThreeEntryPoints) {
  const QueueShape shape = GetParam();
  SetConfig("WaitHorizontalCount", std::to_string(shape.horizontal));
  SetConfig("WaitVerticalCount", std::to_string(shape.vertical));
  Open();
  const std::vector<engine::Vec3> enter = Positions(floor->EnterRoads);
  const engine::Vec3 p1 = enter[enter.size() - 1], p2 = enter[enter.size() - 2], p3 = enter[enter.size() - 3];
  const auto& slots = floor->WaitingRoads();
  ASSERT_EQ(static_cast<int>(slots.size()), shape.horizontal + shape.vertical);
  EXPECT_EQ(floor->MaxWaitNum(), shape.horizontal + shape.vertical);
  float lift = 0;
  for (int i = 0; i < shape.horizontal; ++i) lift += 0.5f * static_cast<float>(i);
  for (int i = 0; i < shape.horizontal; ++i) {
    SCOPED_TRACE("row slot " + std::to_string(i));
    const engine::Vec3 s = slots[static_cast<size_t>(i)];
    EXPECT_FLOAT_EQ(s.y, p1.y + 0.5f * static_cast<float>(i));
    EXPECT_NEAR(s.x, p1.x + (p2.x - p1.x) * static_cast<float>(i) / static_cast<float>(shape.horizontal), 1e-3);
    EXPECT_EQ(s.z, 0.0f);
  }
  if (shape.horizontal > 0) {
    EXPECT_FLOAT_EQ(slots[0].x, p1.x) << "the head of the queue is the end of the entry path";
  }
  for (int j = 0; j < shape.vertical; ++j) {
    SCOPED_TRACE("column slot " + std::to_string(j));
    const engine::Vec3 s = slots[static_cast<size_t>(shape.horizontal + j)];
    EXPECT_FLOAT_EQ(s.x, p2.x);
    EXPECT_NEAR(s.y, p2.y + (p3.y - p2.y) * static_cast<float>(j) / static_cast<float>(shape.vertical) + lift, 1e-3);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, QueueGeometry,
                         ::testing::Values(QueueShape{4, 6}, QueueShape{2, 3}, QueueShape{1, 1}, QueueShape{0, 4},
                                           QueueShape{5, 0}));
