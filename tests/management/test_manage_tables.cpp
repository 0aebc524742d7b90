/*
 * Checks how design rows are read and queried: members by name, lists in table order, distinct
 * rows, the table count, and staff by kind and level. A test uses the fixture's tables or swaps
 * one for a JSON text with SetTable, and then fetches the table from TableManager so that it
 * queries the new rows. A decoration whose tableIndex is off the floor is dropped on loading, so
 * it reaches neither the list nor the table count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tables/table_manager.h"
#include "management/manage_tables.h"
#include "manage_fixture.h"

namespace manage_test {
namespace {

using ManageTablesTest = ManageFixture;

// Reduces rows to their ids so that lists compare and print as plain numbers; order and duplicates
// are kept, since both are part of what the callers check.
template <class Row>
std::vector<int> Ids(const std::vector<Row>& rows) {
  std::vector<int> ids;
  for (const Row& row : rows) ids.push_back(row.id);
  return ids;
}

TEST_F(ManageTablesTest, RowsReadEveryFieldByItsName) {
  const DecorationConfig& d = Deco(1);
  EXPECT_EQ(d.row, 0);
  EXPECT_EQ(d.tableIndex, 0);
  EXPECT_EQ(d.name, "bar");
  EXPECT_EQ(d.icon, "d1");
  EXPECT_EQ(d.effectType, 1);
  EXPECT_EQ(d.effectValue, 100);
  EXPECT_EQ(d.init, 1);
  EXPECT_FLOAT_EQ(d.size, 1.5f);
  // A negative value with a fraction shows up a member that is read as a whole or unsigned number.
  EXPECT_FLOAT_EQ(d.offsetY, -12.5f);

  // The numbers in this row all differ, so two members read from each other's column would fail.
  const MenuConfig& m = Menu(13);
  EXPECT_EQ(m.name, "mian");
  EXPECT_EQ(m.icon, "m3");
  EXPECT_EQ(m.price, 300);
  EXPECT_EQ(m.eatTime, 20);
  EXPECT_EQ(m.gold, 9);
  EXPECT_EQ(m.money, 40);
  EXPECT_EQ(m.fullAdPro, 7);
  EXPECT_EQ(m.interAdPro, 17);
  EXPECT_EQ(m.init, 0);

  const StaffConfig* s = TableManager::GetConfig<StaffTbl, StaffConfig>(3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->type, 1);
  EXPECT_EQ(s->level, 3);
  EXPECT_EQ(s->name, "chef");
  EXPECT_EQ(s->icon, "s1");
  EXPECT_EQ(s->price, 400);
  EXPECT_EQ(s->effectType, 1);
  EXPECT_FLOAT_EQ(s->effectValue, 0.25f);
}

TEST_F(ManageTablesTest, DecorationListsKeepTableOrder) {
  const DecorationTbl* t = TableManager::GetTable<DecorationTbl>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Ids(t->GetInitList()), (std::vector<int>{1, 2}));
  EXPECT_EQ(Ids(t->GetByRow(1)), (std::vector<int>{2, 3}));
  EXPECT_EQ(Ids(t->GetByRow(11)), (std::vector<int>{7, 8}));
  // A row without decorations gives an empty list.
  EXPECT_TRUE(t->GetByRow(5).empty());
  EXPECT_EQ(Ids(Must(TableManager::GetTable<MenuTbl>())->GetInitList()), (std::vector<int>{11, 12}));
}

TEST_F(ManageTablesTest, RowsAreDistinctAndAscendingWhateverTheTableOrder) {
  // Rows 7 and 3 both appear twice and out of order, so the result 0, 3, 7 needs sorting as well
  // as the removal of duplicates.
  SetTable("Decoration", R"([{"id":1,"row":7},{"id":2,"row":3},{"id":3,"row":7},{"id":4,"row":0},{"id":5,"row":3}])");
  EXPECT_EQ(Must(TableManager::GetTable<DecorationTbl>())->GetRows(), (std::vector<int>{0, 3, 7}));
}

TEST_F(ManageTablesTest, TheTableCountIsTheLargestTableIndex) {
  struct Case {
    const char* rows;
    int expected;
  };
  // The indexes may have gaps: 0, 1, 2, 6 gives 6, although only three tables are named. Without
  // rows, or with 0 alone, the count is 0.
  const Case cases[] = {
      {R"([{"id":1,"tableIndex":0},{"id":2,"tableIndex":1},{"id":3,"tableIndex":2},{"id":4,"tableIndex":6}])", 6},
      {R"([{"id":1,"tableIndex":4},{"id":2,"tableIndex":2}])", 4},  // not the last row's
      {R"([{"id":1,"tableIndex":0}])", 0},
      {"[]", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    SetTable("Decoration", c.rows);
    EXPECT_EQ(Must(TableManager::GetTable<DecorationTbl>())->GetMaxTalbeIndex(), c.expected);
  }
}

// The floor has the main scene's eight tables: a row may name one of them or none, nothing else.
TEST_F(ManageTablesTest, ARowNamingNoTableOfTheFloorIsLeftOut) {
  // The cases below take 8 as the last table and 9 as the first outside, so with another floor
  // they would prove nothing and the test stops here.
  ASSERT_EQ(DecorationTbl::FloorTableCount(), 8) << "the shipped main scene";
  struct Case {
    int tableIndex;
    bool kept;
  };
  // 0 names no table and is kept; 9 and -1 are the nearest values outside, and the last one is the
  // largest 32-bit int, where adding one would overflow.
  const Case cases[] = {{0, true}, {1, true}, {8, true}, {9, false}, {-1, false}, {100000, false}, {2147483647, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tableIndex);
    // Captured errors pile up across cases, and the check below expects exactly one from this
    // load, so they are cleared before the table is set.
    engine::Log::ClearCaptured();
    // The row under test stands between two good ones, which shows that it alone is dropped and
    // the others keep their order.
    SetTable("Decoration", R"([{"id":1,"tableIndex":2},{"id":7,"tableIndex":)" + std::to_string(c.tableIndex) +
                               R"(},{"id":3,"tableIndex":0}])");
    const DecorationTbl* t = TableManager::GetTable<DecorationTbl>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Ids(t->list), c.kept ? (std::vector<int>{1, 7, 3}) : (std::vector<int>{1, 3}));
    EXPECT_LE(t->GetMaxTalbeIndex(), 8);
    if (c.kept) {
      EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
    } else {
      ASSERT_EQ(log.Errors().size(), 1u);
      // The message counts rows from 1, so the middle row is row 2, while 7 is its own id.
      EXPECT_EQ(log.Errors()[0], "table Decoration, row 2 (id 7), member \"tableIndex\": " +
                                     std::to_string(c.tableIndex) + " names no table of the floor (0 to 8); row left out");
    }
  }
}

TEST_F(ManageTablesTest, StaffLookupByKindAndLevel) {
  const StaffTbl* t = TableManager::GetTable<StaffTbl>();
  ASSERT_NE(t, nullptr);
  struct Case {
    int type, level, id;  // id 0: no row
  };
  // Kind 1 has levels 1 to 3, so 4 and 0 miss by one on either side; kind 3 has no rows at all.
  const Case cases[] = {{1, 1, 1}, {1, 3, 3}, {2, 2, 5} /* the first of two */, {1, 4, 0}, {3, 1, 0}, {1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.level));
    const StaffConfig* row = t->GetConfig(c.type, c.level);
    EXPECT_EQ(row ? row->id : 0, c.id);
  }
  EXPECT_EQ(t->GetConfig(4)->type, 2);  // by id still works next to the kind/level form
  EXPECT_EQ(t->MaxLevel(1), 3);
  // This is the highest level, not the number of rows: kind 2 has two rows for level 2 besides row
  // 4, and the answer is still 2.
  EXPECT_EQ(t->MaxLevel(2), 2);
  EXPECT_EQ(t->MaxLevel(9), 0);
}

}  // namespace
}  // namespace manage_test
