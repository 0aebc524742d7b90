// Tables: what they show for their record state, the clean button that waits for both seats, the
// dishes, and the clean-up reporting of their buttons.
#include "floor_fixture.h"
#include "ui/views/ui_manager.h"
#include "ui/views/ui_base.h"

namespace {

// The two raw strings join into one JSON array with a single dish, so there is no second dish to
// order. Its eatTime of 20 gives the two neighbours' meals room to overlap, and both advert
// percentages are 0.
const char* kOneDish =
    R"([{"id":1,"name":"慢慢吃的饺子","icon":"menu_slow","price":0,"eatTime":20,"gold":10,"money":1,)"
    R"("fullAdPro":0,"interAdPro":0,"init":1}])";

}  // namespace

// The first three flags are what the test sets up; the last three are what must be visible at
// successive moments.
struct BindCase {
  const char* what;
  bool unlock;
  bool dirty;
  bool occupied;
  bool shown;        // content and picture
  bool buttonNow;    // clean button right after the bind
  bool buttonLater;  // clean button half a second after the seat is free again
};

class TableBind : public FloorFixture, public ::testing::WithParamInterface<BindCase> {};

// Each case is checked three times: right after the bind, after a second with the seat left as it
// was, and after the seat has been emptied.
TEST_P(TableBind, ShowsWhatTheRecordSays) {
  const BindCase c = GetParam();
  Quiet();
  // With no table open, nobody is seated by the floor itself, so only the test decides who
  // occupies the seat.
  Open([](PlayerData& p) { OnlyTables(p, {}); });
  Table* table = TableAt(3);
  // The seat must be taken before the bind, because the bind already decides whether the clean
  // button may show.
  if (c.occupied) table->Left->SetCustomer(floor->CustomerObj);
  table->BindValue(c.unlock, c.dirty);
  EXPECT_EQ(Shown(table->Content), c.shown);
  EXPECT_EQ(table->TableImage->node()->ActiveSelf(), c.shown);
  EXPECT_EQ(Shown(table->CleanBtn), c.buttonNow);
  EXPECT_EQ(table->Unlock, c.unlock);
  EXPECT_EQ(table->Dirty, c.dirty);
  Frames(60);
  EXPECT_EQ(Shown(table->CleanBtn), c.buttonNow) << "nothing changes while the seat stays taken";
  table->Left->SetCustomer(nullptr);
  // Half a second is 30 frames at 60 a second; one more leaves room for the frame in which the
  // wait runs out.
  Frames(31);
  EXPECT_EQ(Shown(table->CleanBtn), c.buttonLater);
}

INSTANTIATE_TEST_SUITE_P(
    States, TableBind,
    ::testing::Values(BindCase{"locked and dirty", false, true, false, false, false, false},
                      BindCase{"locked, dirty and taken", false, true, true, false, false, false},
                      BindCase{"clean and free", true, false, false, true, false, false},
                      BindCase{"dirty and free", true, true, false, true, true, true},
                      BindCase{"dirty and taken", true, true, true, true, false, true},
                      BindCase{"clean and taken", true, false, true, true, false, false}),
    [](const ::testing::TestParamInfo<BindCase>& param) {
      // Test names may hold only letters, digits and underscores, so "locked, dirty and taken"
      // becomes "locked__dirty_and_taken".
      std::string name = param.param.what;
      for (char& ch : name)
        if (ch == ' ' || ch == ',') ch = '_';
      return name;
    });

// The tenth customer's dirt arrives when that customer stands up; the clean button waits for the
// neighbour, and the dirty table takes nobody in the meantime.
TEST_F(FloorFixture, DirtyTableWaitsForTheNeighbourBeforeOfferingCleaning) {
  Quiet();
  SetConfig("CustomerMoveSpeed", "700");
  SetTable("Menu", kOneDish);
  Open([](PlayerData& p) {
    OnlyTables(p, {0});
    // Nine is one short of dirty: the first meal brings the table to 10, the second, already under
    // way, to 11.
    p.RestaurantData.TableList[0].DirtyDegree = 9;
  });
  Table* table = TableAt(0);
  // Three customers for two seats, so one is left over to show that the dirty table takes nobody.
  floor->AddCustomer(3);

  // -1 means the moment has not been seen yet; each variable keeps the first frame in which it
  // happened.
  int dirtyFrame = -1;
  int freeFrame = -1;
  int buttonFrame = -1;
  // Stops at the first frame with the button showing, or after 7200 frames, which is two minutes
  // of play.
  for (int frame = 0; frame < 60 * 120 && buttonFrame < 0; ++frame) {
    Frames(1);
    const int dirt = Player().RestaurantData.TableList[0].DirtyDegree;
    const bool free = table->Left->Empty() && table->Right->Empty();
    // If both customers stood up in the same frame, the dirt would jump from 9 to 11, dirtyFrame
    // would stay -1 and the assertion after the loop would fail.
    if (dirt == 10 && dirtyFrame < 0) {
      dirtyFrame = frame;
      EXPECT_TRUE(table->Dirty);
      EXPECT_FALSE(free) << "the neighbour is still eating";
    }
    // Both seats are also empty before anyone arrives, so the dirt of 11 is needed to pick out the
    // moment after the second meal.
    if (dirt == 11 && free && freeFrame < 0) freeFrame = frame;
    if (Shown(table->CleanBtn)) buttonFrame = frame;
    if (!free) {
      ASSERT_FALSE(Shown(table->CleanBtn)) << "clean button while someone sits there";
    }
    if (dirtyFrame >= 0) {
      for (Customer* c : floor->Waitings()) ASSERT_EQ(c->CurrentSeat(), nullptr);
    }
  }
  // These come before the subtraction below, which would mean nothing with a frame still at -1.
  ASSERT_GE(dirtyFrame, 0);
  ASSERT_GE(freeFrame, 0);
  ASSERT_GE(buttonFrame, freeFrame);
  EXPECT_LE(buttonFrame - freeFrame, 31) << "within half a second of the second seat coming free";
  EXPECT_EQ(floor->Waitings().size(), 1u) << "the third customer is still queueing";
  // Both seats are free by now, yet neither is offered, because the only open table is dirty.
  EXPECT_TRUE(floor->FindEmptySeat().empty());
}

TEST_F(FloorFixture, DishesShowOnTheirOwnSide) {
  Quiet();
  Open([](PlayerData& p) { OnlyTables(p, {2}); });
  Table* table = TableAt(2);
  EXPECT_FALSE(Shown(table->LeftDish));
  EXPECT_FALSE(Shown(table->RightDish));
  // The first argument picks the side (true is left), the second shows or hides the dish.
  table->BindDish(true, true, "menu_xiaolongbao");
  EXPECT_TRUE(Shown(table->LeftDish));
  EXPECT_FALSE(Shown(table->RightDish));
  EXPECT_EQ(table->LeftDish->sprite(), "menu_xiaolongbao");
  table->BindDish(false, true, "menu_jianjiao");
  EXPECT_EQ(table->RightDish->sprite(), "menu_jianjiao");
  // Hiding the left dish also clears its sprite and must leave the right one showing.
  table->BindDish(true, false, "");
  EXPECT_FALSE(Shown(table->LeftDish));
  EXPECT_EQ(table->LeftDish->sprite(), "");
  EXPECT_TRUE(Shown(table->RightDish));
}

TEST_F(FloorFixture, CleanButtonOpensTheCleaningViewAndIsReported) {
  Quiet();
  Open([](PlayerData& p) {
    OnlyTables(p, {4});
    p.RestaurantData.TableList[4].DirtyDegree = 10;
  });
  Table* table = TableAt(4);
  ASSERT_TRUE(Shown(table->CleanBtn));
  // Forgets the calls made while opening, so the single uiEvent counted below comes from the
  // click.
  host.Clear();
  EXPECT_TRUE(table->CleanBtn->Click());
  // The table opens the cleaning view with itself as the argument.
  ASSERT_NE(UIManager::Instance(), nullptr);
  ASSERT_NE(UIManager::Instance()->CurrentUI(), nullptr);
  EXPECT_EQ(UIManager::Instance()->CurrentUI()->node()->Name(), "ui_cleantable");
  const std::vector<HostCall> reported = host.CallsOf("uiEvent");
  ASSERT_EQ(reported.size(), 1u);
  ASSERT_EQ(reported[0].args.size(), 2u);
  // Table index 4 is reported as "Table5": the reported name counts from one, the index from zero.
  EXPECT_EQ(std::get<std::string>(reported[0].args[0]), "Table5");
  EXPECT_EQ(std::get<std::string>(reported[0].args[1]), "CleanBtn");
}

// A customer's meal leaves its dirt, its pickup, its experience and its task progress, and saves.
TEST_F(FloorFixture, AMealLeavesItsMarksAndIsSaved) {
  Quiet();
  SetConfig("CustomerMoveSpeed", "700");
  OneDishMenu(2, 30, 5);
  Open([](PlayerData& p) { OnlyTables(p, {1}); });
  const int exp = Player().TotalExp();
  floor->AddCustomer(1);
  // The pickup marks the end of the meal. The state is checked at once, since the customer walks
  // on to Reset in later frames.
  ASSERT_TRUE(RunUntil([&] { return !ActivePickups().empty(); }, 30));
  Customer* c = Customers().at(0);
  EXPECT_EQ(c->State(), CharacterState::Leave);
  EXPECT_EQ(c->StateTxt->text(), "吃完回家");
  EXPECT_EQ(c->CurrentSeat(), nullptr);
  EXPECT_TRUE(TableAt(1)->Left->Empty());
  EXPECT_TRUE(TableAt(1)->Right->Empty());
  EXPECT_FALSE(Shown(TableAt(1)->LeftDish));
  EXPECT_FALSE(Shown(TableAt(1)->RightDish));
  EXPECT_EQ(Player().RestaurantData.TableList[1].DirtyDegree, 1);
  EXPECT_EQ(Player().TotalExp(), exp + 1);
  EXPECT_EQ(ActivePickups().at(0)->Menu().gold, 30);

  // What was saved is what the record says.
  const std::string stored = store.GetString(DataManager::kPlayerKey, "");
  // The comparison is made on the decrypted text, so it covers the whole player record and not
  // just the fields checked above.
  const std::optional<std::string> text = data->decrypt(stored);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, DataManager::PlayerDataToText(Player()));

  // Walks out and waits in the pool.
  ASSERT_TRUE(RunUntil([&] { return c->State() == CharacterState::Reset; }, 30));
  EXPECT_FALSE(c->node()->ActiveSelf());
}
