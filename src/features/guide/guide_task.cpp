/*
 * Registers the guide task table; the lookup by id is inline in its header.
 */
#include "features/guide/guide_task.h"

#include "core/tables/table_manager.h"

DH_REGISTER_TABLE(GuideTaskTbl)
