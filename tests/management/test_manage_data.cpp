/*
 * Checks the management record as a whole: what Init puts into a new one, how it reads as JSON,
 * and whether it comes back from a save. The decoration, menu and staff parts are filled from the
 * design tables, so most tests run on small fixture tables with known ids. The last test runs on
 * the shipped tables and therefore checks bounds and agreement between tables instead of exact
 * numbers.
 */
#include <gtest/gtest.h>

#include <string>

#include "management/manage_data.h"
#include "manage_fixture.h"

namespace manage_test {
namespace {

using ManageDataTest = ManageFixture;

TEST_F(ManageDataTest, ANewRecordOwnsAndUsesTheInitRowsAndStartsTheFirstStaffKind) {
  const ManageData& m = Manage();
  EXPECT_EQ(m.DecorationData.Unlocked, (std::vector<int>{1, 2}));
  EXPECT_TRUE(m.DecorationData.IsUsing(Deco(1)));
  EXPECT_TRUE(m.DecorationData.IsUsing(Deco(2)));
  EXPECT_EQ(m.DecorationData.EffectLimitMaxId, 1);
  EXPECT_EQ(m.MenuData.Unlocked, (std::vector<int>{11, 12}));
  EXPECT_EQ(m.StaffData.NowStaffType, 1);
  EXPECT_EQ(m.StaffData.GetStaffLevel(1), 1);
  EXPECT_EQ(m.ChargeIncome, 0);
  // The init table decoration has already unlocked its dining table.
  ASSERT_EQ(Restaurant().TableList.size(), 3u);
  EXPECT_TRUE(Restaurant().TableList[0].Unlock);
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(ManageDataTest, TheStoredFormKeepsItsMemberNamesAndOrder) {
  // The full text is compared, so a renamed, moved or added member fails here before it can change
  // the format of stored records.
  EXPECT_EQ(engine::ToJsonText(Manage()),
            R"({"DecorationData":{"Unlocked":[1,2],"UsingData":[{"row":0,"id":1},{"row":1,"id":2}],)"
            R"("EffectLimitMaxId":1},"MenuData":{"Unlocked":[11,12]},)"
            R"("StaffData":{"StaffLevelDataList":[{"type":1,"level":1}],"NowStaffType":1},"ChargeIncome":0})");
  EXPECT_EQ(engine::ToJsonText(Restaurant()),
            R"({"TableList":[{"Unlock":true,"DirtyDegree":0},{"Unlock":false,"DirtyDegree":0},)"
            R"({"Unlock":false,"DirtyDegree":0}]})");
}

TEST_F(ManageDataTest, PurchasesSurviveASaveAndReload) {
  // Each part is moved away from its initial state first; otherwise a part lost in saving and set
  // up anew on loading would look the same as one that survived.
  Manage().DecorationData.Unlock(Deco(3));
  Manage().DecorationData.ChangeUsing(Deco(3));
  Manage().MenuData.Unlock(Menu(13));
  Manage().StaffData.Upgrade(1);
  Manage().ChargeIncome = 42;
  const std::string before = engine::ToJsonText(Manage());
  data->SavePlayerData();
  data->LoadPlayerData();
  // Manage() is called again after loading, so the comparison reads the loaded record.
  EXPECT_EQ(engine::ToJsonText(Manage()), before);
}

TEST_F(ManageDataTest, AnEmptyStaffTableLeavesNoStaffAndSaysSo) {
  SetTable("Staff", "[]");
  // A fresh record is needed because the fixture's own was set up while the staff table still had
  // rows.
  ManageData m;
  m.Init();
  EXPECT_TRUE(m.StaffData.StaffLevelDataList.empty());
  EXPECT_FALSE(log.Errors().empty());
  EXPECT_EQ(m.MenuData.Unlocked, (std::vector<int>{11, 12}));  // the rest is set up all the same
}

// The shipped design data must give a new player a charge-income cap, a staff level with a row and
// a table entry per dining table; these hold whatever the designers retune.
using ShippedManageTest = GameFixture;

TEST_F(ShippedManageTest, ANewPlayerOnTheShippedTablesHasACapAStaffRowAndEveryTable) {
  PlayerData& p = NewPlayer();
  // Drops what creating the player logged, so that the final check covers only the lookups below.
  engine::Log::ClearCaptured();
  EXPECT_GT(p.ManageData.DecorationData.EffectValue(EDecorationEffectType::Limit), 0);
  const float saved = p.ManageData.StaffData.StaffEffectValue();
  EXPECT_GE(saved, 0.0f);
  // Read as the fraction of time saved, a value of 1 would leave no time at all.
  EXPECT_LT(saved, 1.0f);
  EXPECT_FALSE(p.ManageData.MenuData.Unlocked.empty());
  // Table n is entry n - 1, so the largest table index is also the number of entries the list
  // needs.
  EXPECT_EQ(static_cast<int>(p.RestaurantData.TableList.size()),
            Must(TableManager::GetTable<DecorationTbl>())->GetMaxTalbeIndex());
  EXPECT_TRUE(log.Errors().empty());
}

}  // namespace
}  // namespace manage_test
