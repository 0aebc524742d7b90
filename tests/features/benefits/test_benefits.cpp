/*
 * Checks the daily benefits: adverts that fill withdrawal items, confirmations that use those
 * items up, and a gold button with a daily count and a cooldown. The fixture loads small tables,
 * makes a player and lets SyncItems create one saved entry per table row; the tests then call
 * DailyBenefits on that player and read the entries back. An advert adds progress, a full bar
 * allows a withdrawal, and a confirmation with the expected id books it and empties the bar.
 * Tables must be set before SyncItems, which builds the entries from them. Where saving matters,
 * the player is loaded again before the checks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/util/toast.h"
#include "features/benefits/withdraw_video_data.h"
#include "player/daily_benefits.h"
#include "management/manage_tables.h"
#include "support/game_fixture.h"
#include "support/toast_recorder.h"

namespace {

// Item 3 can be taken twice; item 4 never (no withdrawals).
constexpr const char* kItems = R"([
  {"id":1,"amount":0.3,"randomRatioMin":0.2,"randomRatioMax":0.4,"number":1},
  {"id":3,"amount":0.5,"randomRatioMin":1.0,"randomRatioMax":1.0,"number":2},
  {"id":4,"amount":1.0,"randomRatioMin":0.6,"randomRatioMax":0.6,"number":0}
])";
// Two decorations worth 3 and 4 gold a minute.
constexpr const char* kDecorations = R"([
  {"id":11,"row":1,"tableIndex":0,"name":"a","icon":"a","price":1,"effectType":2,"effectValue":3,"init":1},
  {"id":12,"row":2,"tableIndex":0,"name":"b","icon":"b","price":1,"effectType":2,"effectValue":4,"init":1}
])";

class DailyBenefitsTest : public GameFixture {
 protected:
  // The base set-up runs first, then the tables, then the player, then the entries made from the
  // table rows. The tests rely on all three entries being there already.
  void SetUp() override {
    GameFixture::SetUp();
    SetTable("WithDrawVideo", kItems);
    SetTable("Decoration", kDecorations);
    NewPlayer();
    DailyBenefits::SyncItems(Player().WithDrawVideoDataList);
  }
  // Returns a reference into the player's list, so fetch it again after anything that can grow or
  // reload that list. A missing id is reported as a failure, and the shared dummy only gives the
  // test something to go on with; writes to it would last into later calls.
  WithDrawVideoData& Item(int id) {
    WithDrawVideoData* item = DailyBenefits::FindItem(Player().WithDrawVideoDataList, id);
    EXPECT_NE(item, nullptr) << id;
    static WithDrawVideoData none;
    return item ? *item : none;
  }
  const WithDrawVideoConfig& Row(int id) { return *Must(Must(TableManager::GetTable<WithDrawVideoTbl>())->GetConfig(id)); }
  ToastRecorder toasts;
};

// Works on a bare entry, so it needs no tables, player or fixture.
TEST(WithDrawVideoDataTest, AddProgress) {
  struct Case {
    const char* name;
    float progress;
    int leave;
    bool finished;
    float ratio;
    float expected;
  };
  // Worked through: 0.9 + 0.3 = 1.2 is kept, as an item with withdrawals left may go past full.
  // 0.5 + 0.7 = 1.2 is cut to 0.99 when none are left, so the bar never looks ready. 0.2 - 0.5 =
  // -0.3 is raised to 0. A finished item keeps its 0.4 whatever is added.
  const Case cases[] = {
      {"fills past full", 0.9f, 1, false, 0.3f, 1.2f},
      {"no withdrawals left: held below full", 0.5f, 0, false, 0.7f, 0.99f},
      {"no withdrawals left: never below empty", 0.2f, 0, false, -0.5f, 0.0f},
      {"finished: ignored", 0.4f, 0, true, 0.5f, 0.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WithDrawVideoData d;
    d.Progress = c.progress;
    d.LeaveCount = c.leave;
    d.Finished = c.finished;
    d.AddProgress(c.ratio);
    EXPECT_FLOAT_EQ(d.Progress, c.expected);
  }
}

TEST_F(DailyBenefitsTest, EveryRowGetsItsEntryOnceMatchedById) {
  std::vector<WithDrawVideoData>& list = Player().WithDrawVideoDataList;
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(Item(3).LeaveCount, 2);
  // The result says whether anything was added. The fixture has already synced these rows, so a
  // second run finds nothing to do.
  EXPECT_FALSE(DailyBenefits::SyncItems(list));

  // A row added in the middle of the table later: its own entry, the others keep theirs.
  Item(3).Progress = 0.7f;
  SetTable("WithDrawVideo", R"([
    {"id":1,"amount":0.3,"randomRatioMin":0.2,"randomRatioMax":0.4,"number":1},
    {"id":2,"amount":0.4,"randomRatioMin":0.2,"randomRatioMax":0.4,"number":5},
    {"id":3,"amount":0.5,"randomRatioMin":1.0,"randomRatioMax":1.0,"number":2},
    {"id":4,"amount":1.0,"randomRatioMin":0.6,"randomRatioMax":0.6,"number":0}
  ])");
  // Item 3 moves from the second row to the third. Matching by position would give its 0.7 to the
  // new item 2; matching by id leaves it where it belongs.
  EXPECT_TRUE(DailyBenefits::SyncItems(list));
  EXPECT_EQ(list.size(), 4u);
  EXPECT_EQ(Item(2).LeaveCount, 5);
  EXPECT_FLOAT_EQ(Item(3).Progress, 0.7f);
}

TEST_F(DailyBenefitsTest, ThreeToFiveAdvertsFillABarOfTwentyToFortyPercent) {
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    SCOPED_TRACE(seed);
    // A fixed seed makes the random shares repeatable, so a failing seed can be run again. At most
    // 0.4 an advert, two reach only 0.8, so three is the least; at least 0.2 each, five reach 1.0.
    engine::Random::Seed(seed);
    Item(1).Progress = 0;
    int adverts = 0;
    // The cap of 10 ends the loop if the bar never fills, and the check on the upper bound then
    // fails instead of the test hanging.
    while (!Item(1).CanWithDraw() && adverts < 10) {
      DailyBenefits::OnVideoWatched(Player());
      ++adverts;
    }
    EXPECT_GE(adverts, 3);
    EXPECT_LE(adverts, 5);
  }
}

TEST_F(DailyBenefitsTest, AnAdvertFillsEveryItemAndIsSaved) {
  DailyBenefits::OnVideoWatched(Player());
  // Loading replaces the player in memory with what was saved, so the checks that follow fail if
  // the advert only changed the live copy.
  data->LoadPlayerData();
  EXPECT_GE(Item(1).Progress, 0.2f);
  EXPECT_LE(Item(1).Progress, 0.4f);
  EXPECT_FLOAT_EQ(Item(3).Progress, 1.0f);
  // An item without withdrawals fills but never becomes withdrawable.
  DailyBenefits::OnVideoWatched(Player());
  // Item 4 gains exactly 0.6 each time, since its two ratios are equal. Two adverts make 1.2,
  // which is held at 0.99 because it has no withdrawals.
  EXPECT_FLOAT_EQ(Item(4).Progress, 0.99f);
  EXPECT_FALSE(Item(4).CanWithDraw());
}

TEST_F(DailyBenefitsTest, AnItemIsWithdrawnItsNumberOfTimesThenFinished) {
  WithDrawVideoData& item = Item(3);
  EXPECT_FALSE(item.CanWithDraw());

  DailyBenefits::OnVideoWatched(Player());
  DailyBenefits::OnVideoWatched(Player());  // 2.0: the extra stays until the withdrawal
  ASSERT_TRUE(item.CanWithDraw());
  // The id is the item id times 100 plus the number of the withdrawal: 3 * 100 + 1 for the first
  // and 302 for the second. It moves on only when a withdrawal is booked.
  EXPECT_EQ(DailyBenefits::WithDrawId(Row(3), item), 301);
  EXPECT_TRUE(DailyBenefits::OnWithDrawSuccess(Row(3), item, 301));
  // The bar goes back to 0 and not to 2.0 - 1.0, so progress beyond full does not count towards
  // the next withdrawal.
  EXPECT_FLOAT_EQ(item.Progress, 0.0f);
  EXPECT_FALSE(item.Finished);

  DailyBenefits::OnVideoWatched(Player());
  ASSERT_TRUE(item.CanWithDraw());
  EXPECT_EQ(DailyBenefits::WithDrawId(Row(3), item), 302);
  EXPECT_TRUE(DailyBenefits::OnWithDrawSuccess(Row(3), item, 302));

  data->LoadPlayerData();
  // Fetched again because loading may have replaced the list that item refers to.
  WithDrawVideoData& saved = Item(3);
  EXPECT_TRUE(saved.Finished);
  EXPECT_EQ(saved.LeaveCount, 0);
  DailyBenefits::OnVideoWatched(Player());
  EXPECT_FLOAT_EQ(saved.Progress, 0.0f);
  EXPECT_FALSE(saved.CanWithDraw());

  // A late second answer for a finished item takes nothing further.
  EXPECT_FALSE(DailyBenefits::OnWithDrawSuccess(Row(3), saved, 302));
  EXPECT_EQ(saved.LeaveCount, 0);
}

// Only the answer for the item's next withdrawal counts: a confirmation that arrives twice, one
// for a withdrawal already booked or one meant for another item debits nothing.
TEST_F(DailyBenefitsTest, OnlyTheAnswerForTheNextWithdrawalCounts) {
  struct Case {
    const char* name;
    std::vector<int> answers;  // confirmed ids, in order, for item 3 (number 2)
    int leaveCount;            // left afterwards
  };
  const Case cases[] = {
      {"one answer", {301}, 1},
      {"the same answer twice", {301, 301}, 1},
      {"both withdrawals", {301, 302}, 0},
      {"the first again after the second", {301, 302, 301}, 0},
      {"the second before the first", {302}, 2},
      {"another item's id", {101}, 2},
      {"a tier id of the withdrawal screen", {203}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WithDrawVideoData& item = Item(3);
    // All cases share the same entry, so the count and the finished flag are put back before each
    // one.
    item.LeaveCount = 2;
    item.Finished = false;
    for (int id : c.answers) {
      // Filled again before each answer, so a refused id is refused for being the wrong id and not
      // because the bar was empty. After 301 is booked the next id is 302, which is why a second
      // 301 changes nothing.
      item.Progress = 1.0f;
      DailyBenefits::OnWithDrawSuccess(Row(3), item, id);
    }
    EXPECT_EQ(item.LeaveCount, c.leaveCount);
    EXPECT_EQ(item.Finished, c.leaveCount == 0);
  }
}

TEST_F(DailyBenefitsTest, TheGoldButton) {
  SetConfig("DailyGoldTime", "10");
  SetConfig("DailyGoldFSADPro", "1");
  Player().DailyGoldCount = 2;

  // The second argument is the cooldown in seconds that a granted press starts. The test buys
  // neither decoration, so both count towards the income from the start.
  const DailyGoldGrant first = DailyBenefits::GetGold(Player(), 30);
  EXPECT_EQ(first.result, EDailyGoldResult::Granted);
  EXPECT_EQ(first.gold, 70);  // 10 minutes of 3 + 4 a minute
  EXPECT_TRUE(first.playAd);
  ASSERT_TRUE(first.told.has_value());
  EXPECT_EQ(first.told->key, "withdrawvideo_rewardenergy");
  // GetGold only returns the message; showing it is up to the caller, as done here.
  Toast::Show(*first.told);
  EXPECT_EQ(toasts.Take(), std::vector<std::string>{LocalizeFormat("withdrawvideo_rewardenergy", {70})});
  data->LoadPlayerData();
  EXPECT_EQ(Player().DailyGoldCount, 1);
  EXPECT_FLOAT_EQ(Player().DailyGoldCountDown, 30.0f);

  // The remaining seconds are shown cut to whole seconds.
  Player().UpdateTime(17.3f);
  // 30 - 17.3 leaves 12.7 seconds, shown as 12. A press during the cooldown uses up none of the
  // day's count.
  const DailyGoldGrant cooling = DailyBenefits::GetGold(Player(), 30);
  EXPECT_EQ(cooling.result, EDailyGoldResult::CoolingDown);
  ASSERT_TRUE(cooling.told.has_value());
  Toast::Show(*cooling.told);
  EXPECT_EQ(toasts.Take(), std::vector<std::string>{LocalizeFormat("withdrawvideo_cd", {12})});
  EXPECT_EQ(Player().DailyGoldCount, 1);

  // 13 seconds is just over the 12.7 left, so the next press is granted and takes the last use.
  Tick(13.0f);
  SetConfig("DailyGoldFSADPro", "0");
  const DailyGoldGrant second = DailyBenefits::GetGold(Player(), 30);
  EXPECT_EQ(second.result, EDailyGoldResult::Granted);
  EXPECT_FALSE(second.playAd);
  // Empties the recorder so that the check for no toast below concerns the last press alone.
  toasts.Take();

  // The last use of the day: the button does nothing, not even a toast.
  Player().DailyGoldCountDown = 0;
  // With the countdown set to 0, the refusal can only come from the used-up count; otherwise the
  // result could be CoolingDown.
  const DailyGoldGrant none = DailyBenefits::GetGold(Player(), 30);
  EXPECT_EQ(none.result, EDailyGoldResult::NoneLeft);
  EXPECT_FALSE(none.told.has_value());
  EXPECT_TRUE(toasts.Take().empty());
  EXPECT_EQ(Player().DailyGoldCount, 0);
}

}  // namespace
