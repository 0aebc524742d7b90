/*
 * Hands a waking item's node to UIManager for click reports, under the item's own object name.
 */
#include "ui/views/ui_item_base.h"

#include "engine/node.h"
#include "engine/scene.h"
#include "ui/views/ui_manager.h"

void UIItemBase::AddEventButton(engine::Node* root, const std::string& viewName) {
  UIManager::AddEventButton(root, viewName);
}

void UIItemBase::Awake() { UIManager::AddEventButton(node(), node()->Name()); }

DH_SCENE_COMPONENT(UIItemBase)
