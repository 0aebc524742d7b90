#pragma once
// One entry of the view stack: the name of a view that was opened and the arguments it was opened
// with, so that closing the view above brings it back exactly as it was first asked for. Entries
// are told apart by identity only: two openings with the same name and arguments are two entries.
#include <string>
#include <utility>

#include "core/types/ui_args.h"

class UICache {
 public:
  UICache(std::string uiName, UIArgs objs) : _uiName(std::move(uiName)), _objs(std::move(objs)) {}

  const std::string& UIName() const { return _uiName; }
  const UIArgs& Objs() const { return _objs; }
  // Hands the arguments over when the entry is popped to re-show its view.
  UIArgs TakeObjs() { return std::move(_objs); }

 private:
  std::string _uiName;
  UIArgs _objs;
};
