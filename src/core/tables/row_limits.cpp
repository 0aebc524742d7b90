/*
 * Words a failed limit for the log, with numbers written by the engine's JSON writer.
 */
#include "core/tables/row_limits.h"

#include <cmath>

#include "engine/json.h"

std::string RowLimits::Wanted() const {
  // AtLeast leaves max infinite, so only the lower bound is named; Within 0 and 100 names both.
  if (std::isinf(_limit.max)) return "at least " + Text(_limit.min);
  return Text(_limit.min) + " to " + Text(_limit.max);
}

std::string RowLimits::Text(int64_t number) {
  std::string out;
  engine::AppendJsonNumber(out, number);
  return out;
}

std::string RowLimits::Text(float number) {
  std::string out;
  engine::AppendJsonNumber(out, number);
  return out;
}

std::string RowLimits::Text(double number) {
  std::string out;
  engine::AppendJsonNumber(out, number);
  return out;
}
