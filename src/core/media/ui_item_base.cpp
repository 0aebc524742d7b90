/*
 * Adds a listener to each button in a node tree that reports its clicks to the host under a window
 * name.
 */
#include "core/media/ui_item_base.h"

#include <string_view>

#include "core/services.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"

namespace {

std::string WithoutClone(std::string text) {
  static constexpr std::string_view kClone = "(Clone)";
  // The search resumes where the text was cut, so "Row(Clone)(Clone)" becomes "Row".
  for (size_t at = text.find(kClone); at != std::string::npos; at = text.find(kClone, at))
    text.erase(at, kClone.size());
  return text;
}

// The root, then every descendant depth first, parent before children; inactive nodes too.
void ReportButtons(engine::Node* n, const std::string& window) {
  if (auto* button = n->GetComponent<engine::Button>()) {
    button->AddListener([window, btn = WithoutClone(n->Name())] {
      if (HostReports* host = HostReports::Current()) host->UIEvent(window, btn);
    });
  }
  for (int i = 0; i < n->ChildCount(); ++i) ReportButtons(n->GetChild(i), window);
}

}  // namespace

// Listeners add up: a second call on the same tree makes each click report twice.
void UIItemBase::AddEventButton(engine::Node* root, const std::string& viewName) {
  if (root == nullptr) return;
  ReportButtons(root, WithoutClone(viewName));
}

void UIItemBase::Awake() { AddEventButton(node(), node()->Name()); }

DH_SCENE_COMPONENT(UIItemBase)
