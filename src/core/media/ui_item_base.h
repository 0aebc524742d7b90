#pragma once
// Base of list items and other pieces with buttons (task rows, day cells, shop items, tables).
// When created it reports every click of a button under it to the host, with the item's own object
// name as the window name, so the host's statistics see item buttons like view buttons. A button
// of an item that sits inside a view at the view's creation is therefore reported twice: once for
// the view and once for the item. It lies below the floor and the views, which both derive from it.
#include <string>

#include "engine/component.h"

namespace engine {
class Node;
}

class UIItemBase : public engine::ComponentOf<UIItemBase> {
 public:
  // For every button at or under `root`: a click listener that reports (window, button name) to
  // the host's statistics (the HostReports port), both without the "(Clone)" that run-time copies
  // carry. Names are taken now, so a later rename changes nothing; the host is looked up at the
  // click, so a report with no host installed is dropped. The one implementation of click
  // reports: the view manager's AddEventButton uses it too.
  static void AddEventButton(engine::Node* root, const std::string& viewName);

 protected:
  // Creation hook; items that override it call it first.
  void Awake() override;
};
