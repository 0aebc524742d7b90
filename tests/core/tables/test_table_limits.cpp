// Members whose range no designer could mean otherwise (a price of -1, a percentage of 101): a
// row outside the range is left out of its table with a line naming table, row and member, and a
// value on the boundary is kept. The cases live in table_limits.json, which the design-data
// check's own test reads too, so the game and the check refuse the same rows.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/tables/table_manager.h"
#include "engine/json.h"
#include "engine/log.h"
#include "engine/prefs_store.h"
#include "engine/resources.h"
#include "support/require.h"

namespace {

engine::OrderedJson LimitCases() {
  std::ifstream in(std::string(DUMPLING_ASSETS_DIR) + "/../tests/core/tables/table_limits.json");
  std::stringstream text;
  text << in.rdbuf();
  engine::OrderedJson cases = engine::OrderedJson::parse(text.str(), nullptr, false);
  Require(cases.is_array() && !cases.empty(), "tests/core/tables/table_limits.json does not read");
  return cases;
}

// The shipped table's text with `member` of its first row set to `value`.
std::string WithFirstRow(const std::string& table, const std::string& member, const engine::OrderedJson& value) {
  auto shipped = engine::Resources::LoadText("Config/" + table + ".json");
  Require(shipped.has_value(), "no shipped table " + table);
  engine::OrderedJson rows = engine::OrderedJson::parse(shipped->text, nullptr, false);
  Require(rows.is_array() && !rows.empty(), "the shipped table " + table + " has no first row");
  Require(rows[0].contains(member), table + " has no member " + member);
  rows[0][member] = value;
  return rows.dump();
}

std::string Wanted(const engine::OrderedJson& c) {
  if (c.contains("max")) return c["min"].dump() + " to " + c["max"].dump();
  return "at least " + c["min"].dump();
}

// A bound as the cases write it: whole ones as integers (0, not 0.0).
engine::OrderedJson Bound(double v) {
  if (v == static_cast<double>(static_cast<int64_t>(v))) return static_cast<int64_t>(v);
  return v;
}

class TableLimits : public ::testing::Test {
 protected:
  void SetUp() override { engine::PrefsStore::SetCurrent(&store); }
  void TearDown() override { engine::PrefsStore::SetCurrent(nullptr); }

  engine::MemoryPrefsStore store;
  engine::LogCapture log;
};

TEST_F(TableLimits, ARowOutsideAMembersRangeIsLeftOutAndABoundaryValueIsKept) {
  for (const auto& c : LimitCases()) {
    const std::string table = c["table"];
    const std::string member = c["member"];
    const size_t rows = engine::OrderedJson::parse(engine::Resources::LoadText("Config/" + table + ".json")->text).size();
    for (const auto& value : c["bad"]) {
      SCOPED_TRACE(table + "." + member + " = " + value.dump());
      engine::Log::ClearCaptured();
      std::unique_ptr<TableBase> parsed = TableManager::ParseTbl(table, WithFirstRow(table, member, value));
      ASSERT_NE(parsed, nullptr) << "one bad row fails the whole table";
      EXPECT_EQ(parsed->RowCount(), rows - 1);
      ASSERT_EQ(log.Errors().size(), 1u);
      EXPECT_EQ(log.Errors()[0], "表格数值超出范围，已舍弃该行 " + table + "Tbl 第1行 " + member + ": " + value.dump() +
                                     " (" + Wanted(c) + ")");
    }
    for (const auto& value : c["good"]) {
      SCOPED_TRACE(table + "." + member + " = " + value.dump());
      engine::Log::ClearCaptured();
      std::unique_ptr<TableBase> parsed = TableManager::ParseTbl(table, WithFirstRow(table, member, value));
      ASSERT_NE(parsed, nullptr);
      EXPECT_EQ(parsed->RowCount(), rows);
      EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
    }
  }
}

// Every limit a row declares has its case, and every case a limit: a range added to a row and not
// to the cases (and so perhaps not to the design-data check either) shows here.
TEST_F(TableLimits, TheCasesAreExactlyTheLimitsTheRowsDeclare) {
  std::map<std::string, std::vector<std::string>> cases;
  for (const auto& c : LimitCases())
    cases[c["table"].get<std::string>() + "Tbl"].push_back(c["member"].get<std::string>() + " " + Wanted(c));
  for (const std::string& kind : TableManager::KindNames()) {
    SCOPED_TRACE(kind);
    std::unique_ptr<TableBase> empty = TableManager::ParseTbl(kind.substr(0, kind.size() - 3), "[]");
    ASSERT_NE(empty, nullptr);
    std::vector<std::string> declared;
    for (const RowLimit& limit : empty->Limits()) {
      engine::OrderedJson bounds = {{"min", Bound(limit.min)}};
      if (limit.max != std::numeric_limits<double>::infinity()) bounds["max"] = Bound(limit.max);
      declared.push_back(std::string(limit.member) + " " + Wanted(bounds));
    }
    EXPECT_EQ(declared, cases[kind]);
    cases.erase(kind);
  }
  for (const auto& [kind, members] : cases) ADD_FAILURE() << "cases for " << kind << ", which is no table kind";
}

// A row without the member reads it as 0, which every limit takes: old tables and server copies
// that leave a member out keep their rows.
TEST_F(TableLimits, AMemberLeftOutReadsAsZeroAndKeepsItsRow) {
  for (const auto& c : LimitCases()) {
    const bool takesZero = c["min"].get<double>() <= 0 && (!c.contains("max") || c["max"].get<double>() >= 0);
    EXPECT_TRUE(takesZero) << c["table"] << "." << c["member"] << " refuses a row that leaves it out";
  }
  std::unique_ptr<TableBase> menu = TableManager::ParseTbl("Menu", R"([{"id":1},{"id":2,"fullAdPro":101}])");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->RowCount(), 1u);
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_EQ(log.Errors()[0], "表格数值超出范围，已舍弃该行 MenuTbl 第2行 fullAdPro: 101 (0 to 100)");
}

}  // namespace
