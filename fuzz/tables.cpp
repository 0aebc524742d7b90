// The design tables, as shipped and as the server sends them: the first byte picks the table, the
// rest is its text, read the way a start or a refresh reads it.
//
// Properties: a table that parses writes rows that parse back to the same rows (compared by their
// text); every row kept keeps to its members' limits; every decoration row names a dining table
// the floor has (0 to the floor's count).
#include <string>
#include <tuple>

#include "fuzz_support.h"
#include "table_kinds.h"

namespace {

using fuzz::TableName;
using Kinds = fuzz::TableKinds;

template <class Tbl>
void Check(Tbl& table);

template <>
void Check(DecorationTbl& table) {
  const int floor = DecorationTbl::FloorTableCount();
  for (const DecorationConfig& row : table.list)
    FUZZ_CHECK(row.tableIndex >= 0 && row.tableIndex <= floor,
               "decoration " + std::to_string(row.id) + " kept with tableIndex " + std::to_string(row.tableIndex));
}

template <class Tbl>
void Check(Tbl&) {}

template <class Tbl>
void ParseAs(std::string_view text) {
  const std::string name = TableName(Tbl::kClassName);
  std::unique_ptr<TableBase> parsed = TableManager::ParseTbl(name, std::string(text));
  if (!parsed) return;
  auto* table = dynamic_cast<Tbl*>(parsed.get());
  FUZZ_CHECK(table != nullptr, name + " parsed into another class: " + parsed->ClassName());
  for (const auto& row : table->list) {
    RowLimits limits;
    VisitRowLimits(row, limits);
    FUZZ_CHECK(limits.Passed(), name + ": a row kept with " + limits.member() + " " + limits.value() + ", not " +
                                    limits.Wanted());
  }
  Check(*table);
  const std::string written = engine::ToJsonText(table->list);
  std::unique_ptr<TableBase> again = TableManager::ParseTbl(name, written);
  FUZZ_CHECK(again != nullptr, name + ": the written rows do not parse: " + fuzz::Shown(written));
  const std::string rewritten = engine::ToJsonText(dynamic_cast<Tbl&>(*again).list);
  FUZZ_CHECK(rewritten == written, name + ": rows -> text -> rows changed them; " + fuzz::Difference(written, rewritten));
}

template <size_t... I>
void Dispatch(size_t kind, std::string_view text, std::index_sequence<I...>) {
  ((kind == I ? ParseAs<std::tuple_element_t<I, Kinds>>(text) : void()), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  fuzz::Setup();
  if (size == 0) return 0;
  constexpr size_t kCount = std::tuple_size_v<Kinds>;
  Dispatch(bytes[0] % kCount, fuzz::Text(bytes + 1, size - 1), std::make_index_sequence<kCount>{});
  return 0;
}
