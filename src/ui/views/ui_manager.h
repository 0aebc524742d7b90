#pragma once
// The owner of every view of the main scene. Views are opened by name with an argument list.
#include <any>
#include <string>
#include <vector>

#include "engine/singleton.h"

class UIManager : public engine::SingletonBehaviour<UIManager> {
 public:
  // Opens the view named `uiName` with `parms`. No view is registered yet, so every name is
  // reported as missing and nothing opens.
  void ShowUI(const std::string& uiName, std::vector<std::any> parms);
};
