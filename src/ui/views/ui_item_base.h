#pragma once
// Base of list items and other pieces with buttons (task rows, day cells, shop items, tables).
// When created it reports every click of a button under it to the host, with the item's own object
// name as the window name, so the host's statistics see item buttons like view buttons. A button
// of an item that sits inside a view at the view's creation is therefore reported twice: once for
// the view and once for the item.
#include <string>

#include "engine/component.h"

namespace engine {
class Node;
}

class UIItemBase : public engine::ComponentOf<UIItemBase> {
 public:
  // The same as UIManager::AddEventButton; kept here for the items that call it by this name.
  static void AddEventButton(engine::Node* root, const std::string& viewName);

 protected:
  // Creation hook; items that override it call it first.
  void Awake() override;
};
