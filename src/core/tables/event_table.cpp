/*
 * Registers the reward table and draws random rows from it.
 */
#include "core/tables/event_table.h"

#include "core/tables/table_manager.h"
#include "core/util/utils.h"

DH_REGISTER_TABLE(EventTbl)

const EventConfig* EventTbl::Random() const {
  if (list.empty()) {
    engine::Log::Error("EventTbl 没有数据");
    return nullptr;
  }
  // Three rows give the bounds 0 and 2; an empty list would give -1.
  return &list[static_cast<size_t>(Utils::RandomRange(0, static_cast<int>(list.size()) - 1))];
}
