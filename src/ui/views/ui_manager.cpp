#include "ui/views/ui_manager.h"

#include "engine/log.h"
#include "engine/scene.h"

void UIManager::ShowUI(const std::string& uiName, std::vector<std::any> parms) {
  (void)parms;
  engine::Log::Error("ui not exist : " + uiName);
}

DH_SCENE_COMPONENT(UIManager)
