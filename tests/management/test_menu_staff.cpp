/*
 * Checks the owned menus and the staff levels: how purchases extend the lists, how a menu is
 * drawn, and how a level becomes an effect. A staff row describes one kind at one level, while the
 * record keeps a single level per kind, so both the ownership of a row and the effect come from
 * matching the two. Edge states are built on bare records; the other tests continue from the
 * fixture's, which has menus 11 and 12 and kind 1 at level 1.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "management/manage_data.h"
#include "management/menu_data.h"
#include "management/staff_data.h"
#include "manage_fixture.h"

namespace manage_test {
namespace {

using MenuDataTest = ManageFixture;
using StaffDataTest = ManageFixture;

TEST_F(MenuDataTest, UnlockAppendsInOrderAndRefusesRepeats) {
  MenuData& m = Manage().MenuData;
  m.Unlock(Menu(13));
  EXPECT_EQ(m.Unlocked, (std::vector<int>{11, 12, 13}));
  EXPECT_TRUE(m.IsUnlock(13));

  m.Unlock(Menu(11));
  EXPECT_TRUE(log.Contains("重复解锁: 11", engine::LogLevel::Error));
  EXPECT_EQ(m.Unlocked, (std::vector<int>{11, 12, 13}));
}

TEST_F(MenuDataTest, RandomMenuDrawsOnlyUnlockedMenusAndReachesEveryOne) {
  MenuData single;
  single.Unlock(Menu(13));
  // With a single menu the draw has one valid position, so a range that is one too wide would soon
  // show in 20 tries.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(single.RandomMenu(), 13);

  std::map<int, int> seen;
  // 300 draws over two menus average 150 each with a spread of about 9, so the bound of 90 is far
  // below what a fair draw gives by chance.
  for (int i = 0; i < 300; ++i) ++seen[Manage().MenuData.RandomMenu()];
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_GT(seen[11], 90);  // both ends of the draw are reachable, roughly evenly
  EXPECT_GT(seen[12], 90);
}

TEST_F(MenuDataTest, RandomMenuOverNothingIsLoggedAndGivesNoMenu) {
  // 0 is the answer for no menu, so callers have to tell it apart from a real id.
  EXPECT_EQ(MenuData().RandomMenu(), 0);
  EXPECT_FALSE(log.Errors().empty());
}

TEST_F(StaffDataTest, ARowCountsAsUnlockedOnceTheKindReachesItsLevel) {
  struct Case {
    int rowId, playerLevelOfKind1;
    bool unlocked;
  };
  // A row is owned when the level of its kind is at least the row's own: level 2 does not cover a
  // level 3 row, level 4 does.
  const Case cases[] = {
      {3, 2, false}, {3, 3, true}, {3, 4, true},  // row: kind 1, level 3
      {1, 1, true},                               // row: kind 1, level 1
      {4, 4, false},                              // kind 2 is not owned at all
      {99, 4, false},                             // no such row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.rowId) + " at level " + std::to_string(c.playerLevelOfKind1));
    StaffData s;
    s.StaffLevelDataList = {StaffLevelData{1, c.playerLevelOfKind1}};
    EXPECT_EQ(s.IsUnlock(c.rowId), c.unlocked);
  }
}

TEST_F(StaffDataTest, AKindWithoutAnEntryIsLevelZeroAndLogged) {
  EXPECT_EQ(Manage().StaffData.GetStaffLevel(1), 1);
  EXPECT_TRUE(log.Errors().empty());
  EXPECT_EQ(Manage().StaffData.GetStaffLevel(5), 0);
  EXPECT_TRUE(log.Contains("没有该员工: 5", engine::LogLevel::Error));
}

TEST_F(StaffDataTest, UpgradeRaisesTheKindAndCreatesAMissingOneAtLevelOne) {
  StaffData& s = Manage().StaffData;
  // Kind 2 has no entry yet, so the first call creates it at level 1 and only the next one raises
  // it to 2.
  s.Upgrade(2);
  EXPECT_EQ(s.GetStaffLevel(2), 1);
  s.Upgrade(2);
  s.Upgrade(1);
  EXPECT_EQ(s.GetStaffLevel(2), 2);
  EXPECT_EQ(s.GetStaffLevel(1), 2);
  // One entry per kind: later upgrades must find the existing entry, because a second one for the
  // same kind would make its level ambiguous.
  EXPECT_EQ(s.StaffLevelDataList.size(), 2u);
}

TEST_F(StaffDataTest, TheEffectFollowsTheLevelOfTheKindInUseOnly) {
  StaffData& s = Manage().StaffData;
  ASSERT_EQ(s.NowStaffType, 1);
  EXPECT_FLOAT_EQ(s.StaffEffectValue(), 0.0f);
  s.Upgrade(2);
  s.Upgrade(2);  // another kind's level changes nothing
  EXPECT_FLOAT_EQ(s.StaffEffectValue(), 0.0f);
  s.Upgrade(1);
  EXPECT_FLOAT_EQ(s.StaffEffectValue(), 0.1f);
  s.Upgrade(1);
  // The level's own row gives the value and lower levels are not added: level 3 yields 0.25, not
  // 0.1 + 0.25.
  EXPECT_FLOAT_EQ(s.StaffEffectValue(), 0.25f);
  // A failed lookup also returns 0, so the empty error log is what proves that the zeros above
  // came from a real row.
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(StaffDataTest, ALevelBeyondTheTableSavesNoTimeAndIsLogged) {
  StaffData s;
  s.NowStaffType = 1;
  // The table ends at level 3 for kind 1, so level 4 finds no row.
  s.StaffLevelDataList = {StaffLevelData{1, 4}};
  EXPECT_FLOAT_EQ(s.StaffEffectValue(), 0.0f);
  EXPECT_FALSE(log.Errors().empty());

  StaffData none;  // kind in use never owned
  none.NowStaffType = 7;
  EXPECT_FLOAT_EQ(none.StaffEffectValue(), 0.0f);
  EXPECT_TRUE(log.Contains("没有该员工: 7", engine::LogLevel::Error));
}

}  // namespace
}  // namespace manage_test
