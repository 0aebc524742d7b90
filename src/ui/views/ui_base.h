#pragma once
// The base of every view (a full-screen window the view manager opens by name). A view sits hidden
// under the manager's view root; the manager calls Init once at set-up, then OnEnter and
// OnAfterShow every time the view is shown or brought back.
//
//   class TipsPage : public engine::ComponentOf<TipsPage, UIBase> { ... };
#include "engine/component.h"
#include "core/types/ui_args.h"

class UIBase : public engine::Component {
 public:
  // Once per view, by the manager at set-up, in the order the views were loaded. Scene references
  // are bound, but the view is hidden and not yet awoken, and the scene's other managers may not
  // have woken either: wire things here, read the game's state in OnEnter.
  virtual void Init() {}
  // Every time the view is shown or re-shown, with the arguments of that opening (on a re-show,
  // the ones it was first opened with). The view is visible by then.
  virtual void OnEnter(const UIArgs& parms) { (void)parms; }
  // Right after OnEnter: the place to start adverts and animations.
  virtual void OnAfterShow() {}
  // Hooks kept for views that want them; the manager never calls them.
  virtual void OnClose() {}
  virtual void OnShowCloseBtn() {}

 protected:
  UIBase() = default;
  UIBase(const UIBase&) = default;

  // Creation hook, at the latest when the view is first shown: reports every click of a button
  // under the view to the host, with the view's own object name as the window. Views that
  // override it call it first.
  void Awake() override;
};
