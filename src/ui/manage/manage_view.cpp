/*
 * Switches the shop between its pages and fills the one that comes into view. Tab buttons and
 * OnEnter both go through ChangeTap, which checks the index, remembers it in _type and updates
 * highlights and pages together. Because _type outlives a closing of the screen, an opening
 * without arguments returns to the same tab.
 */
#include "ui/manage/manage_view.h"

#include <any>
#include <string>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "ui/manage/manage_show_view.h"
#include "ui/manage/manage_view_base.h"

void ManageTab::BindScene(engine::SceneBinder& binder) {
  binder.Ref("Button", Button);
  binder.Node("SelectedObj", SelectedObj);
  binder.Node("RedPointObj", RedPointObj);
}

DH_SCENE_COMPONENT(ManageTab)

void ManageView::Awake() {
  GameView::Awake();
  Connect(CloseBtn, [] { CloseSelf(); });
  for (size_t i = 0; i < Tabs.size(); ++i) {
    // A missing tab is skipped without shifting the others, so each button still opens the page of
    // its own index.
    if (Tabs[i] == nullptr) continue;
    Connect(Tabs[i]->Button, [this, i] { ChangeTap(static_cast<int>(i)); });
  }
}

void ManageView::OnEnter(const UIArgs& parms) {
  BeginShowing();
  if (!parms.empty()) {
    if (const auto* tab = std::any_cast<EManageTabType>(&parms[0])) {
      _type = *tab;
    } else if (std::optional<int> number = IntArg(parms, 0)) {
      // The number is not range-checked here; ChangeTap does that before any page is touched.
      _type = static_cast<EManageTabType>(*number);
    } else {
      engine::Log::Error("ui_manage: the first argument is not a tab; the last tab shows");
    }
  }
  // A popup left open when the screen went away does not greet the player on the way back.
  SetShown(ManageShowView, false);
  // Runs even when the tab is unchanged, since this call is what refills the page from the player
  // record.
  ChangeTap(static_cast<int>(_type));
}

void ManageView::ChangeTap(int index) {
  // The pages set the valid range, not the tabs: with three pages, index 5 falls back to 0. With
  // no pages the loop below does nothing.
  const int count = static_cast<int>(Contents.size());
  if (index < 0 || index >= count) {
    engine::Log::Error("ui_manage: no tab " + std::to_string(index) + "; the first one shows");
    index = 0;
  }
  _type = static_cast<EManageTabType>(index);
  for (int i = 0; i < count; ++i) {
    const bool on = i == index;
    if (i < static_cast<int>(Tabs.size()) && Tabs[static_cast<size_t>(i)] != nullptr) {
      ManageTab* tab = Tabs[static_cast<size_t>(i)];
      SetShown(tab->SelectedObj, on);
      SetShown(tab->RedPointObj, false);
    }
    engine::Node* page = Contents[static_cast<size_t>(i)];
    if (page == nullptr) continue;
    page->SetActive(on);
    // Hidden pages are not refilled; they catch up when their tab is chosen.
    if (!on) continue;
    if (auto* content = page->GetComponent<ManageViewBase>()) {
      content->BindValue();
    } else {
      engine::Log::Error("ui_manage: page " + page->Name() + " carries no shop page");
    }
  }
}

void ManageView::BindScene(engine::SceneBinder& binder) {
  binder.Ref("CloseBtn", CloseBtn);
  binder.Refs("Tabs", Tabs, engine::SceneBinder::ListKind::Numbered);
  binder.Nodes("Contents", Contents, engine::SceneBinder::ListKind::Numbered);
  binder.Ref("ManageShowView", ManageShowView);
}

DH_SCENE_COMPONENT(ManageView)
