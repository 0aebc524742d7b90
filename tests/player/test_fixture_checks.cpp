// The shared fixture must stop a test whose own fixture data is broken, instead of letting it run
// on against the shipped tables.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "management/manage_tables.h"
#include "support/game_fixture.h"

namespace {

class FixtureChecks : public GameFixture {};

TEST_F(FixtureChecks, AFixtureTableThatDoesNotParseStopsTheTest) {
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW(SetTable("Menu", R"([{"id": "not a number"}])"), FixtureBroken),
                          "the fixture table Menu does not parse");
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW(SetTable("Menu", "{broken"), FixtureBroken), "does not parse");
}

TEST_F(FixtureChecks, AGoodFixtureTableReplacesTheShippedOne) {
  SetTable("Menu", R"([{"id": 77, "name": "饺子"}])");
  const MenuTbl* menus = Must(TableManager::GetTable<MenuTbl>());
  ASSERT_EQ(menus->list.size(), 1u);
  EXPECT_EQ(menus->list[0].id, 77);
}

TEST_F(FixtureChecks, AnUnreadableMomentStopsTheTest) {
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW(SetNow("yesterday"), FixtureBroken), "not a date-time: yesterday");
}

}  // namespace
