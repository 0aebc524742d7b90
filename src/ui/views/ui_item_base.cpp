#include "ui/views/ui_item_base.h"

#include <functional>
#include <string_view>

#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "online/bridge/sdk_manager.h"

namespace {

std::string WithoutClone(std::string text) {
  static constexpr std::string_view kClone = "(Clone)";
  for (size_t at = text.find(kClone); at != std::string::npos; at = text.find(kClone, at))
    text.erase(at, kClone.size());
  return text;
}

// The root first, then every descendant depth first, parent before children, children in order.
void Traverse(engine::Node* root, const std::function<void(engine::Node*)>& visit) {
  if (root == nullptr) return;
  visit(root);
  for (int i = 0; i < root->ChildCount(); ++i) Traverse(root->GetChild(i), visit);
}

}  // namespace

void UIItemBase::AddEventButton(engine::Node* root, const std::string& viewName) {
  Traverse(root, [&viewName](engine::Node* n) {
    auto* button = n->GetComponent<engine::Button>();
    if (button == nullptr) return;
    // The button lives on the node, so the listener can never outlive it.
    button->AddListener([window = WithoutClone(viewName), n] {
      SDKManager::UIEvent(window, WithoutClone(n->Name()));
    });
  });
}

void UIItemBase::Awake() { AddEventButton(node(), node()->Name()); }

DH_SCENE_COMPONENT(UIItemBase)
