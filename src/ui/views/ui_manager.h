#pragma once
// The owner of every view of the main scene. Other code opens a view by name with ShowUI and closes
// the topmost one with CloseUI; a stack of what was opened brings back the view beneath, re-entered
// with the arguments it was first given. At most one view is visible; the main page underneath is
// what shows when none is.
//
// Set-up, when the component is created: every layout file of the view folder (scene files whose
// root node is one view, named as the view) is loaded, hidden, under ViewRoot, after the views the
// scene already placed there; each view's Init runs once, in that order, and the views are keyed by
// their object names. Every button then under the manager's own node gets the click sound.
//
// Scene values: "ViewRoot" (parent of the views; the manager's own node when not set),
// "ViewFolder" (folder under scenes/ holding the layout files; empty: load none), "MainView".
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/services.h"
#include "core/types/ui_args.h"
#include "engine/singleton.h"
#include "ui/views/ui_cache.h"

class MainPage;
class UIBase;
namespace engine {
class Node;
class SceneBinder;
}  // namespace engine

class UIManager : public engine::SingletonBehaviour<UIManager>, public ViewRequests {
 public:
  UIManager();
  ~UIManager() override;

  // Scene references and values.
  MainPage* MainView = nullptr;
  engine::Node* ViewRoot = nullptr;
  std::string ViewFolder;
  // Every view, in set-up order; the source of the name table.
  std::vector<UIBase*> AllUI;

  // Opens the view named `uiName` with `parms`. The view already showing under that name is left
  // as it is (its arguments are not looked at). An unknown name is logged and shows nothing, but
  // the view that was showing has been hidden by then and comes back with the next CloseUI.
  void ShowUI(const std::string& uiName, UIArgs parms);
  // The view port of the layers below (the floor, the economy): the same as ShowUI.
  void OpenView(const std::string& uiName, UIArgs args) override;
  // Hides the current view, runs `onFinished` if given, then re-shows the entry beneath (with its
  // first arguments). Without a current view it logs, runs the callback and re-shows all the same.
  void CloseUI(std::function<void()> onFinished = nullptr);
  // Hides every view on the stack and empties it: back to the main page.
  void ReturnHome();
  // For the window's Escape key: closes the current view; false when none was showing.
  bool CloseTop();

  UIBase* CurrentUI() const { return _currentUI; }
  bool ShowingUI() const { return !_showingUI.empty(); }
  bool Inited() const { return _inited; }
  // The view of that name, or null.
  UIBase* GetUI(const std::string& uiName) const;
  // The stack, oldest first (the top is the back).
  const std::vector<UICache>& ShowingStack() const { return _showingUI; }

  // `visit` on the root, then on every descendant depth first, parent before children, children
  // in their order. Inactive nodes are visited too.
  static void Traverse(engine::Node* root, const std::function<void(engine::Node*)>& visit);
  // For every button at or under `root`: a click listener that reports (window, button name) to
  // the host, both without the "(Clone)" that run-time copies carry (UIItemBase's walk).
  static void AddEventButton(engine::Node* root, const std::string& viewName);

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;

 private:
  void LoadViews();
  void Register(UIBase* view);
  void AddClickSounds();
  // Every hide of the current view takes its feed and banner adverts with it.
  static void CloseAds();

  bool _inited = false;
  UIBase* _currentUI = nullptr;
  std::map<std::string, UIBase*, std::less<>> _uiDictionary;
  std::vector<UICache> _showingUI;
};
