/*
 * Registers both sign-in tables, one macro line per table class.
 */
#include "features/signin/sign_tables.h"

#include "core/tables/table_manager.h"

DH_REGISTER_TABLE(SignTbl)
DH_REGISTER_TABLE(SignOnlineRewardTbl)
