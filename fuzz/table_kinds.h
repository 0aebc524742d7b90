#pragma once
// The game's design tables as a list of their classes, for the targets that look at tables by name.
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "cashout/withdraw_tables.h"
#include "core/tables/config.h"
#include "core/tables/level_up_table.h"
#include "core/tables/table_manager.h"
#include "engine/json.h"
#include "features/benefits/withdraw_video_data.h"
#include "features/clockin/clock_data.h"
#include "features/guide/guide_task.h"
#include "features/levelup/level_up_reward_data.h"
#include "features/roulette/roulette_data.h"
#include "features/sevenday/seven_goal_data.h"
#include "features/signin/sign_tables.h"
#include "features/tasks/task_data.h"
#include "core/tables/event_table.h"
#include "management/manage_tables.h"
#include "player/restaurant_data.h"

namespace fuzz {

using TableKinds = std::tuple<EventTbl, WithDrawTbl, WithDrawNewPlayerTbl, DecorationTbl, MenuTbl, StaffTbl, TaskTbl,
                              ClockTbl, WithDrawVideoTbl, SignTbl, SignOnlineRewardTbl, LevelUpRewardTbl, RouletteTbl,
                              GuideTaskTbl, SevenGoalTbl, SevenGoalWithDrawItemTbl, CleanTableTbl, LevelUpTbl,
                              ConfigTbl>;
inline constexpr size_t kTableKindCount = std::tuple_size_v<TableKinds>;

// "DecorationTbl" -> "Decoration", the name a table file and a refresh use.
inline std::string TableName(const char* className) {
  std::string name = className;
  return name.substr(0, name.size() - 3);
}

namespace detail {
template <size_t... I>
std::string TableNameAt(size_t kind, std::index_sequence<I...>) {
  std::string name;
  ((kind == I ? void(name = TableName(std::tuple_element_t<I, TableKinds>::kClassName)) : void()), ...);
  return name;
}

template <class Tbl>
std::optional<std::string> RowsOf(const TableBase* table) {
  const auto* typed = dynamic_cast<const Tbl*>(table);
  if (typed == nullptr) return std::nullopt;
  return engine::ToJsonText(typed->list);
}

template <size_t... I>
std::optional<std::string> RowsInUse(const std::string& name, std::index_sequence<I...>) {
  std::optional<std::string> rows;
  (
      [&] {
        using Tbl = std::tuple_element_t<I, TableKinds>;
        if (rows || TableName(Tbl::kClassName) != name) return;
        if (const Tbl* table = TableManager::GetTable<Tbl>()) rows = engine::ToJsonText(table->list);
      }(),
      ...);
  return rows;
}

template <size_t... I>
std::optional<std::string> RowsText(const TableBase* table, std::index_sequence<I...>) {
  std::optional<std::string> rows;
  ((rows ? void() : void(rows = RowsOf<std::tuple_element_t<I, TableKinds>>(table))), ...);
  return rows;
}
}  // namespace detail

// The name of table kind `kind` (0 to kTableKindCount - 1).
inline std::string TableNameAt(size_t kind) {
  return detail::TableNameAt(kind, std::make_index_sequence<kTableKindCount>{});
}

// The rows of the table the game uses under `name`, as text; none when it has none.
inline std::optional<std::string> RowsInUse(const std::string& name) {
  return detail::RowsInUse(name, std::make_index_sequence<kTableKindCount>{});
}

// The rows of a parsed table, as text.
inline std::optional<std::string> RowsText(const TableBase* table) {
  return detail::RowsText(table, std::make_index_sequence<kTableKindCount>{});
}

}  // namespace fuzz
