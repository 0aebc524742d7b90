// The special visitor's timing and its walk to the waiting spot.
#include "floor/event_man.h"
#include "floor_fixture.h"

// Opens the floor with a ten-second visitor interval and steps the clock to just before and just
// after it. Depending on audit mode and the rewards already taken, either nobody comes or one
// EventMan walks from the first to the last of the floor's EventEnterRoads. There it waits, its
// mark shown and its button usable. The floor's Event flag must agree with whether a visitor is
// present.
struct VisitorCase {
  const char* what;
  bool audit;
  int takenToday;  // visitor rewards already taken today, of "EventCount" 10
  bool comes;
};

class Visitor : public FloorFixture, public ::testing::WithParamInterface<VisitorCase> {};

TEST_P(Visitor, ComesAfterTheIntervalUnlessAuditOrUsedUp) {
  const VisitorCase c = GetParam();
  Quiet();
  SetConfig("EventGenerateTime", "10");
  SetConfig("EventCount", "10");
  // The record's count is held against the configured limit of 10: with 9 taken a visitor still
  // comes, with 10 none does.
  Open([&c](PlayerData& p) { p.EventCount = c.takenToday; });
  SDKManager::SetInAudit(c.audit);
  auto visitors = [&] {
    // Characters also holds figures of other kinds, so the cast picks out the visitors.
    std::vector<EventMan*> out;
    for (Character* ch : floor->Characters())
      if (auto* v = dynamic_cast<EventMan*>(ch)) out.push_back(v);
    return out;
  };
  Tick(9.5f, 0.5f);
  EXPECT_TRUE(visitors().empty()) << "not before the interval";
  EXPECT_FALSE(floor->Event());
  // Moves from 9.5 to 10.5 seconds, across the interval.
  Tick(1.0f, 0.5f);
  // Switched off before any check that could end the test early, so audit mode does not leak into
  // the next case.
  SDKManager::SetInAudit(false);
  if (!c.comes) {
    EXPECT_TRUE(visitors().empty());
    EXPECT_FALSE(floor->Event());
    return;
  }
  ASSERT_EQ(visitors().size(), 1u);
  EXPECT_TRUE(floor->Event());
  EventMan* v = visitors()[0];
  EXPECT_EQ(v->node()->WorldPosition(), floor->EventEnterRoads.front()->WorldPosition());
  EXPECT_FALSE(Shown(v->Mark));
  EXPECT_FALSE(v->Btn->interactable);
  ASSERT_TRUE(RunUntil([&] { return v->State() == CharacterState::Wait; }, 30));
  // One more frame after the state changes, before the position, mark and button are read.
  Frames(1);
  EXPECT_EQ(v->node()->WorldPosition(), floor->EventEnterRoads.back()->WorldPosition());
  EXPECT_TRUE(Shown(v->Mark));
  EXPECT_TRUE(v->Btn->interactable);
  EXPECT_EQ(v->StateTxt->text(), "进入等待");
  // One at a time: it stays, and no second one comes while it is on the floor.
  Tick(60.0f, 0.5f);
  // Sixty seconds is six more intervals, enough for a second visitor to show up if one were
  // allowed.
  EXPECT_EQ(visitors().size(), 1u);
  EXPECT_EQ(v->State(), CharacterState::Wait);
}

INSTANTIATE_TEST_SUITE_P(Days, Visitor,
                         ::testing::Values(VisitorCase{"fresh day", false, 0, true},
                                           VisitorCase{"one reward left", false, 9, true},
                                           VisitorCase{"used up", false, 10, false},
                                           VisitorCase{"audit", true, 0, false}),
                         [](const ::testing::TestParamInfo<VisitorCase>& param) {
                           std::string name = param.param.what;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });
