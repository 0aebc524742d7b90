#pragma once
// One entry of the cash log: a day's gains from one source, or one withdrawal.
#include <string>

#include "engine/json.h"

struct RedPocketRecord {
  std::string Time;       // "yyyy-MM-dd"
  float Rmb = 0;          // ten-thousandths of a yuan, negative for a spend
  int RedPocketType = 0;  // EGetMoneyType of the source
};
DH_RECORD(RedPocketRecord, Time, Rmb, RedPocketType)
