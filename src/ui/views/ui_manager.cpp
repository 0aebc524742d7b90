#include "ui/views/ui_manager.h"

#include <utility>

#include "core/media/audio_manager.h"
#include "core/media/ui_item_base.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "online/bridge/sdk_manager.h"
#include "ui/main_page.h"
#include "ui/views/ui_base.h"

namespace {

void PlayClick() {
  if (AudioManager* audio = AudioManager::Instance()) {
    audio->PlayEffectAudio("click", 1.0f, false);
    return;
  }
  static bool reported = false;
  if (!reported) {
    reported = true;
    engine::Log::Warn("no AudioManager in the scene: buttons stay silent");
  }
}

}  // namespace

// --- set-up --------------------------------------------------------------------------------------

UIManager::UIManager() {
  if (Instance() == this) ViewRequests::Install(this);
}

UIManager::~UIManager() {
  if (ViewRequests::Current() == this) ViewRequests::Install(nullptr);
}

void UIManager::OpenView(const std::string& uiName, UIArgs args) { ShowUI(uiName, std::move(args)); }

void UIManager::BindScene(engine::SceneBinder& binder) {
  binder.Ref("MainView", MainView);
  binder.Node("ViewRoot", ViewRoot);
  binder.Value("ViewFolder", ViewFolder);
}

void UIManager::Awake() {
  _uiDictionary.clear();
  _showingUI.clear();
  _currentUI = nullptr;
  AllUI.clear();
  if (ViewRoot == nullptr) ViewRoot = node();

  // Views the scene placed under the root itself come first, then the layout files.
  for (int i = 0; i < ViewRoot->ChildCount(); ++i) {
    engine::Node* child = ViewRoot->GetChild(i);
    if (auto* view = child->GetComponent<UIBase>()) AllUI.push_back(view);
  }
  LoadViews();

  for (UIBase* view : AllUI) {
    // Views sit hidden until they are asked for, whatever their file says.
    view->node()->SetActive(false);
    view->Init();
    Register(view);
  }
  AddClickSounds();
  _inited = true;
}

void UIManager::LoadViews() {
  if (ViewFolder.empty()) return;
  // Sorted by file name, so every run builds the same sibling order.
  for (const engine::TextResource& file : engine::Resources::LoadAllText("scenes/" + ViewFolder)) {
    engine::Node* root = engine::SceneLoader::LoadFromText(file.text, ViewFolder + "/" + file.name, ViewRoot);
    if (root == nullptr) continue;  // the loader has said why
    auto* view = root->GetComponent<UIBase>();
    if (view == nullptr) {
      engine::Log::Error("view layout " + file.name + ": the root node \"" + root->Name() +
                         "\" carries no view; left hidden and unused");
      root->SetActive(false);
      continue;
    }
    if (root->Name() != file.name)
      engine::Log::Warn("view layout " + file.name + " holds the view \"" + root->Name() +
                        "\"; it is opened by that name");
    AllUI.push_back(view);
  }
}

void UIManager::Register(UIBase* view) {
  const std::string& name = view->node()->Name();
  if (!_uiDictionary.emplace(name, view).second)
    engine::Log::Error("two views are named " + name + "; the first one keeps the name");
}

void UIManager::AddClickSounds() {
  // Only what exists now: rows instantiated later stay silent, which is how the game has always
  // sounded.
  Traverse(node(), [](engine::Node* n) {
    if (auto* button = n->GetComponent<engine::Button>()) button->AddListener(&PlayClick);
  });
}

// --- the stack -----------------------------------------------------------------------------------

UIBase* UIManager::GetUI(const std::string& uiName) const {
  auto it = _uiDictionary.find(uiName);
  return it == _uiDictionary.end() ? nullptr : it->second;
}

void UIManager::CloseAds() {
  if (SDKManager* sdk = SDKManager::Instance()) sdk->CloseFeedAd();
  SDKManager::CloseBannerAd();
}

// `parms` by value: the caller's may live in the stack of views this changes.
void UIManager::ShowUI(const std::string& uiName, UIArgs parms) {  // NOLINT(performance-unnecessary-value-param)
  if (_currentUI != nullptr) {
    // Asking again for what is on screen changes nothing, not even its arguments.
    if (_currentUI->node()->Name() == uiName) return;
    CloseAds();
    _currentUI->node()->SetActive(false);
    _currentUI = nullptr;
  }
  UIBase* view = GetUI(uiName);
  if (view == nullptr) {
    engine::Log::Error("ui not exist : " + uiName);
    return;
  }
  _currentUI = view;
  _showingUI.emplace_back(uiName, parms);
  engine::Node* n = view->node();
  n->SetAsFirstSibling();
  n->SetActive(true);
  // The local copy, not the stack entry: OnEnter may open or close views and move the stack.
  view->OnEnter(parms);
  view->OnAfterShow();
}

// `onFinished` by value: it may belong to the view this closes.
void UIManager::CloseUI(std::function<void()> onFinished) {  // NOLINT(performance-unnecessary-value-param)
  if (_currentUI != nullptr) {
    CloseAds();
    engine::Node* n = _currentUI->node();
    n->SetActive(false);
    n->SetAsLastSibling();
    _currentUI = nullptr;
    if (!_showingUI.empty()) _showingUI.pop_back();
  } else {
    engine::Log::Error("no ui showing");
  }
  if (onFinished) onFinished();
  if (_showingUI.empty()) return;
  // The entry beneath comes off and goes back on as a fresh one when its view is shown again.
  UICache beneath = std::move(_showingUI.back());
  _showingUI.pop_back();
  ShowUI(beneath.UIName(), beneath.TakeObjs());
}

void UIManager::ReturnHome() {
  while (!_showingUI.empty()) {
    const UICache entry = std::move(_showingUI.back());
    _showingUI.pop_back();
    if (UIBase* view = GetUI(entry.UIName())) {
      view->node()->SetActive(false);
      view->node()->SetAsLastSibling();
    }
  }
  CloseAds();
  _currentUI = nullptr;
}

bool UIManager::CloseTop() {
  if (_currentUI == nullptr) return false;
  CloseUI(nullptr);
  return true;
}

// --- traversal and click reports -----------------------------------------------------------------

void UIManager::Traverse(engine::Node* root, const std::function<void(engine::Node*)>& visit) {
  if (root == nullptr || !visit) return;
  visit(root);
  for (int i = 0; i < root->ChildCount(); ++i) Traverse(root->GetChild(i), visit);
}

void UIManager::AddEventButton(engine::Node* root, const std::string& viewName) {
  UIItemBase::AddEventButton(root, viewName);
}

DH_SCENE_COMPONENT(UIManager)
