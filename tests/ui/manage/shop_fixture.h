#pragma once
// The shop on the real main scene: opened from the main page's button, its pages and popup reached
// by taps where the player sees them.
#include <string>
#include <vector>

#include "engine/scroll_view.h"
#include "ui/main_page_fixture.h"
#include "ui/manage/decoration_view.h"
#include "ui/manage/manage_show_view.h"
#include "ui/manage/manage_view.h"
#include "ui/manage/menus_view.h"
#include "ui/manage/staff_view.h"

class ShopFixture : public MainPageFixture {
 protected:
  // The shop from the main page's button, on `tab` when it is not the one showing.
  void OpenShop(EManageTabType tab = EManageTabType::Decoration) {
    Tap(page->ManageBtn);
    Frames(1);
    shop = Must(View<ManageView>("ui_manage"));
    Require(Current() == "ui_manage", "the shop button does not open the shop");
    if (shop->Type() != tab) Tap(shop->Tabs[static_cast<size_t>(tab)]->Button);
    Frames(1);
  }

  DecorationView* Decorations() const { return Must(shop->Contents[0]->GetComponent<DecorationView>()); }
  MenusView* Menus() const { return Must(shop->Contents[1]->GetComponent<MenusView>()); }
  StaffView* Staff() const { return Must(shop->Contents[2]->GetComponent<StaffView>()); }
  ManageShowView* Popup() const { return Must(shop->ManageShowView); }

  DecorationScroll* Strip(int row) const {
    for (DecorationScroll* s : Decorations()->Scrolls())
      if (s->Row == row) return s;
    Require(false, "no strip for decoration row " + std::to_string(row));
    return nullptr;
  }
  DecorationItem* Piece(int id) const {
    for (DecorationScroll* s : Decorations()->Scrolls())
      for (DecorationItem* item : s->Items())
        if (item->GetConfig().id == id && item->node()->ActiveInHierarchy()) return item;
    Require(false, "no shop item for decoration " + std::to_string(id));
    return nullptr;
  }

  // Scrolls the lists around `item` until it stands inside their windows, as a player's swipes
  // would (the page vertically, a strip sideways).
  static void Reveal(engine::Node* item) {
    for (engine::Node* n = item->Parent(); n != nullptr; n = n->Parent()) {
      auto* view = n->GetComponent<engine::ScrollView>();
      if (view == nullptr || view->content == nullptr) continue;
      for (int step = 0; step <= 20 && !engine::HitTest::Contains(*n, item->WorldPosition().XY()); ++step) {
        const float t = static_cast<float>(step) / 20.0f;
        view->SetNormalizedPosition({t, 1.0f - t});
      }
    }
  }
  void TapItem(engine::Button* button) {
    Reveal(Must(button)->node());
    Tap(button);
  }

  // The state object a shop item shows, by its index (EManageItemStatus).
  static int ShownStatus(const std::vector<engine::Node*>& status) {
    int shown = -1;
    for (size_t i = 0; i < status.size(); ++i)
      if (status[i] != nullptr && status[i]->ActiveSelf()) shown = shown == -1 ? static_cast<int>(i) : -2;
    return shown;
  }
  static std::vector<int> Shown(const std::vector<DecorationItem*>& items) {
    std::vector<int> out;
    for (DecorationItem* item : items)
      if (item->node()->ActiveSelf()) out.push_back(ShownStatus(item->Status));
    return out;
  }
  static std::vector<int> Shown(const std::vector<MenusItem*>& items) {
    std::vector<int> out;
    for (MenusItem* item : items) out.push_back(ShownStatus(item->Status));
    return out;
  }
  using MainPageFixture::Shown;

  ManageView* shop = nullptr;
};
