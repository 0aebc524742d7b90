#pragma once
// What a rule gave as its reason for saying no, for tests that check the reason without a screen:
// the text key, or "" when it said yes or said no without a reason.
#include <string>

#include "core/types/verdict.h"

inline std::string Why(const Verdict& verdict) { return verdict.Reason() ? verdict.Reason()->key : ""; }

template <class T>
std::string Why(const Outcome<T>& outcome) {
  return outcome.Reason() ? outcome.Reason()->key : "";
}
