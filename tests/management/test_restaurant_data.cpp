/*
 * Checks the restaurant's tables: how many entries the record has, how they are unlocked, dirtied
 * and cleaned, and how a cleaning reward is drawn. The number of entries follows the largest table
 * index in the decoration table: Init builds the list anew, while loading only extends it, so
 * saved tables keep their state. Entries are addressed from 0, and an index outside the list is
 * logged and ignored. The dirt limit comes from the Config table and is not stored with the
 * record.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "player/restaurant_data.h"
#include "manage_fixture.h"

namespace manage_test {
namespace {

using RestaurantDataTest = ManageFixture;

TEST_F(RestaurantDataTest, ANewRecordHasOneLockedCleanEntryPerTableOfTheFloor) {
  SetTable("Decoration",
           R"([{"id":1,"tableIndex":0},{"id":2,"tableIndex":1},{"id":3,"tableIndex":2},{"id":4,"tableIndex":6}])");
  RestaurantData r;
  r.Init();
  // The largest index is 6, so tables 3 to 5 get entries too, although no decoration names them.
  ASSERT_EQ(r.TableList.size(), 6u);
  for (const TableData& t : r.TableList) {
    EXPECT_FALSE(t.Unlock);
    EXPECT_EQ(t.DirtyDegree, 0);
  }

  SetTable("Decoration", "[]");
  r.Init();  // also throws away whatever was there
  EXPECT_TRUE(r.TableList.empty());
}

TEST_F(RestaurantDataTest, ATableIsDirtyFromTheLimitOn) {
  struct Case {
    int degree;
    const char* limit;  // nullptr: no settings row, the default applies
    bool dirty;
  };
  // Reaching the limit already counts as dirty: with 3, a degree of 2 is clean and 3 is dirty.
  // Without a settings row the switch lies between 9 and 10.
  const Case cases[] = {
      {9, "10", false}, {10, "10", true}, {11, "10", true}, {2, "3", false},
      {3, "3", true},   {9, nullptr, false}, {10, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.degree) + " / " + (c.limit ? c.limit : "default"));
    if (c.limit) SetConfig("DirtyLimit", c.limit);
    else SetTable("Config", "[]");
    TableData t;
    t.DirtyDegree = c.degree;
    EXPECT_EQ(t.Dirty(), c.dirty);
  }
}

TEST_F(RestaurantDataTest, DirtGrowsPerMealUntilACleaningResetsIt) {
  // The limit is fixed here so that 9 stays below it and 9 + 1 lands exactly on it.
  SetConfig("DirtyLimit", "10");
  RestaurantData& r = Restaurant();
  // Entry 1 is still locked in a new record; dirt is counted on it all the same.
  r.AddDirty(1, 9);
  EXPECT_FALSE(r.TableList[1].Dirty());
  r.AddDirty(1, 1);
  EXPECT_TRUE(r.TableList[1].Dirty());
  EXPECT_EQ(r.TableList[0].DirtyDegree, 0);  // only that table
  r.CleanTable(1);
  EXPECT_EQ(r.TableList[1].DirtyDegree, 0);
  EXPECT_FALSE(r.TableList[1].Dirty());
}

TEST_F(RestaurantDataTest, AnIndexOutsideTheListIsLoggedAndChangesNothing) {
  RestaurantData& r = Restaurant();
  ASSERT_EQ(r.TableList.size(), 3u);
  // Dirt on the last table makes a clamped index visible: CleanTable(3) falling back to entry 2
  // would reset the 4 and change the text.
  r.AddDirty(2, 4);
  const std::map<std::string, std::function<void(int)>> operations = {
      {"UnlockTable", [&](int i) { r.UnlockTable(i); }},
      {"AddDirty", [&](int i) { r.AddDirty(i, 5); }},
      {"CleanTable", [&](int i) { r.CleanTable(i); }},
  };
  for (const auto& [name, operation] : operations) {
    // -1 and 3 lie directly outside the valid 0 to 2, and 100 lies far beyond.
    for (int index : {-1, 3, 100}) {
      SCOPED_TRACE(name + "(" + std::to_string(index) + ")");
      // Each pass expects exactly one error, so those of the pass before have to go first.
      engine::Log::ClearCaptured();
      const std::string before = engine::ToJsonText(r);
      operation(index);
      EXPECT_EQ(engine::ToJsonText(r), before);
      ASSERT_EQ(log.Errors().size(), 1u);
      EXPECT_NE(log.Errors().front().find(name), std::string::npos);
    }
  }
}

TEST_F(RestaurantDataTest, AShortListIsExtendedWithLockedCleanTablesAndNeverShrunk) {
  RestaurantData r;
  // Both entries differ from a new one, so a list that was rebuilt instead of extended would lose
  // the 7 and the 2.
  r.TableList = {TableData{true, 7}, TableData{false, 2}};
  r.EnsureTableCount(5);
  ASSERT_EQ(r.TableList.size(), 5u);
  EXPECT_TRUE(r.TableList[0].Unlock);
  EXPECT_EQ(r.TableList[0].DirtyDegree, 7);
  EXPECT_EQ(r.TableList[1].DirtyDegree, 2);
  for (size_t i = 2; i < 5; ++i) {
    EXPECT_FALSE(r.TableList[i].Unlock);
    EXPECT_EQ(r.TableList[i].DirtyDegree, 0);
  }
  EXPECT_TRUE(log.Contains("餐桌数量从 2 增加到 5"));

  engine::Log::ClearCaptured();
  // A smaller count and an equal one both leave the list alone, and neither logs anything.
  r.EnsureTableCount(3);
  r.EnsureTableCount(5);
  EXPECT_EQ(r.TableList.size(), 5u);
  EXPECT_TRUE(engine::Log::Captured().empty());
}

TEST_F(RestaurantDataTest, TablesAddedToTheDesignDataJoinALoadedRecord) {
  Restaurant().UnlockTable(1);
  data->SavePlayerData();
  // The saved list has three entries and the largest index is now 5, so loading has to keep those
  // three and append two.
  SetTable("Decoration", R"([{"id":1,"tableIndex":1},{"id":2,"tableIndex":5}])");
  data->LoadPlayerData();
  ASSERT_EQ(Restaurant().TableList.size(), 5u);
  EXPECT_TRUE(Restaurant().TableList[1].Unlock);
  EXPECT_FALSE(Restaurant().TableList[4].Unlock);
}

// A wild index once grew the record to that many tables, and every save wrote them all.
TEST_F(RestaurantDataTest, AWildTableIndexNeverGrowsTheRecord) {
  // 9 is the first index past the floor's eight tables, and the last value is the largest 32-bit
  // int.
  for (const char* wild : {"9", "100000", "2147483647"}) {
    SCOPED_TRACE(wild);
    SetTable("Decoration", std::string(R"([{"id":1,"tableIndex":2},{"id":2,"tableIndex":)") + wild + "}]");
    RestaurantData fresh;
    fresh.Init();
    // The wild row is left out of the table, so index 2 is the largest that remains.
    EXPECT_EQ(fresh.TableList.size(), 2u);
    // The design data now asks for two tables while the record has three; loading must neither
    // grow nor cut it.
    data->LoadPlayerData();
    EXPECT_EQ(Restaurant().TableList.size(), 3u) << "the fixture's record keeps its own three";
  }
}

TEST_F(RestaurantDataTest, CleaningRewardsAreDrawnFromEveryRow) {
  const CleanTableTbl* t = TableManager::GetTable<CleanTableTbl>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Must(t->GetConfig(2))->rewardIcon, "time");
  EXPECT_EQ(Must(t->GetConfig(3))->rewardMax, 200);
  std::map<int, int> seen;
  // Three rows over 300 draws average 100 each with a spread of about 8, so a fair draw stays
  // above 60 in practice.
  for (int i = 0; i < 300; ++i) ++seen[t->Random()->id];
  EXPECT_EQ(seen.size(), 3u);
  for (const auto& [id, count] : seen) EXPECT_GT(count, 60) << id;

  SetTable("CleanTable", R"([{"id":9,"rewardType":2,"rewardIcon":"g","rewardMin":1,"rewardMax":2}])");
  // The table is fetched again after SetTable so that the draws run on the new single row.
  t = TableManager::GetTable<CleanTableTbl>();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(t->Random()->id, 9);
}

TEST_F(RestaurantDataTest, AnEmptyCleaningTableGivesNoRewardAndSaysSo) {
  SetTable("CleanTable", "[]");
  // With no rows there is nothing to point to, so a caller has to check for null before it reads
  // the reward.
  EXPECT_EQ(Must(TableManager::GetTable<CleanTableTbl>())->Random(), nullptr);
  EXPECT_FALSE(log.Errors().empty());
}

}  // namespace
}  // namespace manage_test
