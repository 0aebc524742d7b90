/*
 * Registers the view's node with UIManager under its own name on waking.
 */
#include "ui/views/ui_base.h"

#include "engine/node.h"
#include "ui/views/ui_manager.h"

void UIBase::Awake() { UIManager::AddEventButton(node(), node()->Name()); }
