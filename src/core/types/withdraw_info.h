#pragma once
// State of one seven-day withdrawal item; the seven-day goals give the status its meaning. Kept
// with the withdrawal records' vocabulary, below both the goals and the cash-out.
#include "engine/json.h"

struct WithDrawInfo {
  int Id = 0;
  int Status = 0;
};
DH_RECORD(WithDrawInfo, Id, Status)
