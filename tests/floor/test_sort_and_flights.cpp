// Drawing order by height, the decorations shown row by row, and the flights to the counters.
#include "core/media/spine_play.h"
#include "core/tables/table_manager.h"
#include "floor_fixture.h"
#include "management/manage_tables.h"

// Runs the floor scene frame by frame and compares sibling indexes with world heights, then does
// the same for reward icons and their end points. Each test calls Quiet, sets any config it needs,
// and then calls Open, which builds the scene that show, floor and page are read from. Sorting is
// driven by the NeedSort flag on show. Flights start with page->GenerateFlyRed and are then read
// through page->FlyRewards. Audit mode and the money sound are set through static calls, so the
// tests that change them put them back.
class DepthSort : public FloorFixture {};

// Two customers walking past each other in the queue column swap drawing order within a tenth of
// a second of crossing heights.
TEST_F(DepthSort, FiguresThatCrossHeightsSwapOrderWithinATenthOfASecond) {
  Quiet();
  SetConfig("CustomerMoveSpeed", "200");
  // With no table to sit at, both customers stay in the queue, where their heights can be steered.
  Open([](PlayerData& p) { OnlyTables(p, {}); });
  floor->AddCustomer(2);
  ASSERT_TRUE(RunUntil([&] { return Customers().size() == 2; }, 3));
  // The floor stops updating here, so the wait indexes given below stay as the test sets them.
  floor->SetEnabled(false);
  Customer* a = Customers()[0];
  Customer* b = Customers()[1];
  // A larger wait index stands higher in the column: index 9 ends above index 4, as the height
  // check after the walk confirms.
  a->ChangeWaitIndex(9);
  b->ChangeWaitIndex(4);
  ASSERT_TRUE(RunUntil([&] { return a->State() == CharacterState::Wait && b->State() == CharacterState::Wait; }, 20));
  Frames(10);
  ASSERT_GT(a->node()->WorldPosition().y, b->node()->WorldPosition().y);
  ASSERT_LT(a->node()->GetSiblingIndex(), b->node()->GetSiblingIndex()) << "the higher one is drawn first";

  a->ChangeWaitIndex(4);
  b->ChangeWaitIndex(9);
  // wrongFor counts the current run of badly ordered frames and worst keeps the longest run, so
  // scattered single frames do not add up to a failure.
  int wrongFor = 0;
  int worst = 0;
  bool crossed = false;
  for (int frame = 0; frame < 60 * 10; ++frame) {
    Frames(1);
    const float ya = a->node()->WorldPosition().y;
    const float yb = b->node()->WorldPosition().y;
    crossed = crossed || ya < yb;
    // Equal heights have no right order, so such a frame neither lengthens nor ends the current
    // run.
    if (ya == yb) continue;
    // Higher must mean a smaller sibling index. With ya 120, yb 100 and indexes 3 and 5 both sides
    // are true, so the order is right; once ya drops to 90 the left side turns false and the frame
    // counts as wrong until the indexes swap.
    const bool inOrder = (ya > yb) == (a->node()->GetSiblingIndex() < b->node()->GetSiblingIndex());
    wrongFor = inOrder ? 0 : wrongFor + 1;
    worst = std::max(worst, wrongFor);
  }
  EXPECT_TRUE(crossed);
  // Six frames at 60 a second are the tenth of a second allowed.
  EXPECT_LE(worst, 6) << "frames drawn in the wrong order after crossing";
  EXPECT_GT(a->node()->GetSiblingIndex(), b->node()->GetSiblingIndex());
}

// Puts the bar counter out of order by hand: it must stay there for 120 frames, then return to its
// sorted index one frame after NeedSort is set.
TEST_F(DepthSort, NothingMovingMeansNoSort) {
  Quiet();
  Open();
  Frames(10);
  engine::Node* bar = show->SigleImages[static_cast<size_t>(ERow::BarCounter)]->node();
  ASSERT_EQ(bar->Parent(), show->SortContent);
  const int sorted = bar->GetSiblingIndex();
  bar->SetAsLastSibling();
  // If the counter already sorted last, moving it would change nothing and the checks below would
  // prove nothing.
  ASSERT_NE(bar->GetSiblingIndex(), sorted);
  Frames(120);
  EXPECT_EQ(bar->GetSiblingIndex(), show->SortContent->ChildCount() - 1) << "no request, no sort";
  show->NeedSort = true;
  Frames(1);
  EXPECT_EQ(bar->GetSiblingIndex(), sorted);
}

TEST_F(DepthSort, FloorPiecesJoinTheSortedContainer) {
  Quiet();
  Open();
  Frames(2);
  EXPECT_EQ(show->BgDoor->Parent(), show->SortContent);
  EXPECT_EQ(show->Staff->node()->Parent(), show->SortContent);
  for (engine::Image* f : show->Flowers) EXPECT_EQ(f->node()->Parent(), show->SortContent);
  for (Table* t : floor->Tables) EXPECT_EQ(t->TableImage->node()->Parent(), show->SortContent);
  // Pieces keep their place on screen when they move.
  EXPECT_EQ(TableAt(3)->TableImage->node()->WorldPosition(), TableAt(3)->node()->WorldPosition());
}

// Decorations in use are shown row by row; a row with nothing in use keeps what it showed.
TEST_F(DepthSort, RefreshShowsTheDecorationsInUse) {
  Quiet();
  Open();
  DecorationData& deco = Player().ManageData.DecorationData;
  // Unlocks a decoration before putting it in use. The ASSERT inside leaves just this lambda, not
  // the whole test.
  auto use = [&deco](int id) {
    const DecorationConfig* row = TableManager::GetConfig<DecorationTbl, DecorationConfig>(id);
    ASSERT_NE(row, nullptr) << id;
    deco.Unlock(*row);
    deco.ChangeUsing(*row);
  };
  use(1071);  // a flower
  use(1131);  // a billboard
  engine::Image* hang = show->SigleImages[static_cast<size_t>(ERow::Hang)];
  // A marker picture: it survives both refreshes only if a row with nothing in use leaves the
  // sprite alone.
  hang->SetSprite("painted_by_hand");

  // Limits the refresh to row 7, the flowers. The billboard is already in use in the record but
  // stays hidden until its own row is refreshed.
  show->Refresh({7});
  for (engine::Image* f : show->Flowers) {
    EXPECT_EQ(f->sprite(), "deco_flower_rose");
    EXPECT_TRUE(f->node()->ActiveSelf());
  }
  EXPECT_FALSE(show->SigleImages[static_cast<size_t>(ERow::Billboard)]->node()->ActiveSelf()) << "row 13 not asked";

  // Without a row list the refresh also reaches the billboard, and hides the hanging piece and the
  // plants, which have nothing in use.
  show->Refresh();
  EXPECT_EQ(show->SigleImages[static_cast<size_t>(ERow::Billboard)]->sprite(), "deco_billboard_neon");
  EXPECT_TRUE(show->SigleImages[static_cast<size_t>(ERow::Billboard)]->node()->ActiveSelf());
  EXPECT_EQ(hang->sprite(), "painted_by_hand");
  EXPECT_FALSE(hang->node()->ActiveSelf());
  for (engine::Image* p : show->Plants) EXPECT_FALSE(p->node()->ActiveSelf());
  EXPECT_EQ(show->SigleImages[static_cast<size_t>(ERow::BarCounter)]->sprite(), "deco_bar_simple");
}

struct FlightCase {
  ERewardType type;
  const char* sprite;
  bool toCash;
};

class Flights : public FloorFixture, public ::testing::WithParamInterface<FlightCase> {};

TEST_P(Flights, IconsFlyOneAfterAnotherToTheirCounter) {
  const FlightCase c = GetParam();
  Quiet();
  Open();
  int finished = 0;
  const engine::Vec3 start{0, -300, 0};
  page->GenerateFlyRed(start, c.type, [&finished] { ++finished; });
  ASSERT_EQ(page->FlyRewards().size(), 1u);
  // The same flight object is read again after its icons have landed, so the page must keep it
  // past the end of the flight.
  FlyReward* fly = page->FlyRewards()[0];
  const engine::Vec3 target = (c.toCash ? page->FlyEndPoint1 : page->FlyEndPoint2)->WorldPosition();
  for (engine::Image* item : fly->Items) {
    EXPECT_EQ(item->sprite(), c.sprite);
    EXPECT_EQ(item->node()->WorldPosition(), start);
  }
  // One more icon leaves every tenth of a second; the action runs once, with the fifth.
  const float dt = 0.02f;
  // 150 frames of 0.02 s cover 3 s, leaving time for the fifth icon to leave and land.
  for (int frame = 1; frame <= 150; ++frame) {
    const float t = dt * static_cast<float>(frame);
    Frames(1, dt);
    if (fly->Flying()) {
      // Exactly on a tenth, the summed frame times may fall either side of it.
      const int low = std::min(4, static_cast<int>((t - 1e-4f) / 0.1f));
      // Near a boundary both neighbours are accepted: at t = 0.3 low is 2 and high is 3. The cap
      // of 4 is the index of the fifth and last icon, so from 0.5 s on the index stays at 4.
      const int high = std::min(4, static_cast<int>((t + 1e-4f) / 0.1f));
      EXPECT_GE(fly->LaunchedIndex(), low) << "at " << t << " s";
      EXPECT_LE(fly->LaunchedIndex(), high) << "at " << t << " s";
    }
    const bool lastHome = !fly->Items[4]->node()->ActiveSelf();
    // Checked on every frame, so an action that runs before the last icon lands, or runs twice,
    // fails at the frame where it happens.
    EXPECT_EQ(finished, lastHome ? 1 : 0) << "at " << t << " s";
  }
  EXPECT_EQ(finished, 1);
  for (engine::Image* item : fly->Items) {
    EXPECT_FALSE(item->node()->ActiveSelf());
    EXPECT_EQ(item->node()->WorldPosition(), target);
  }
  EXPECT_FALSE(fly->Playing());
}

INSTANTIATE_TEST_SUITE_P(Kinds, Flights,
                         ::testing::Values(FlightCase{ERewardType::Money, "ui_icon_hb_2", true},
                                           FlightCase{ERewardType::Gold, "ui_icon_cp_6", false},
                                           FlightCase{ERewardType::TimeGold, "ui_icon_cp_6", false},
                                           FlightCase{ERewardType::Customer, "ui_icon_cp_6", false}));

// Money skips the flight and runs its action inside the call, while gold still gets a flight. The
// checks are EXPECTs, which do not return, so audit mode is switched off at the end even when one
// fails.
TEST_F(FloorFixture, InAuditModeCashDoesNotFly) {
  Quiet();
  Open();
  SDKManager::SetInAudit(true);
  int finished = 0;
  page->GenerateFlyRed({0, 0, 0}, ERewardType::Money, [&finished] { ++finished; });
  EXPECT_EQ(finished, 1) << "the action runs at once";
  EXPECT_TRUE(page->FlyRewards().empty());
  page->GenerateFlyRed({0, 0, 0}, ERewardType::Gold, nullptr);
  EXPECT_EQ(page->FlyRewards().size(), 1u);
  SDKManager::SetInAudit(false);
}

TEST_F(FloorFixture, EveryFlightPlaysTheMoneySound) {
  Quiet();
  Open();
  int played = 0;
  FlyReward::SetMoneySound([&played] { ++played; });
  page->GenerateFlyRed({0, 0, 0}, ERewardType::Gold, nullptr);
  page->GenerateFlyRed({0, 0, 0}, ERewardType::Money, nullptr);
  // The handler holds a reference to the local counter, so it is removed before that variable goes
  // out of scope.
  FlyReward::SetMoneySound(nullptr);
  // Two flights give two sounds: one per flight, not one per icon.
  EXPECT_EQ(played, 2);
}
