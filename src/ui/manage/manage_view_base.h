#pragma once
// A page of the shop (decorations, menus, staff): BindValue fills it from the player record, every
// time its tab is shown and after every purchase on it.
#include "engine/component.h"

class ManageViewBase : public engine::Component {
 public:
  virtual void BindValue() = 0;

 protected:
  ManageViewBase() = default;
  ManageViewBase(const ManageViewBase&) = default;
};
