#pragma once
// Base of list items and other pieces with buttons (task rows, day cells, shop items, tables).
// When created it reports every click of a button under it to the host, with the item's own object
// name as the window name, so the host's statistics see item buttons like view buttons.
#include <string>

#include "engine/component.h"

namespace engine {
class Node;
}

class UIItemBase : public engine::ComponentOf<UIItemBase> {
 public:
  // For every button at or under `root`: a click listener that reports (window, button name) to
  // the host, both without the "(Clone)" suffixes that copies carry.
  static void AddEventButton(engine::Node* root, const std::string& viewName);

 protected:
  // Creation hook; items that override it call it first.
  void Awake() override;
};
