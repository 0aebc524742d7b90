/*
 * Resolves sprite names against one catalogue and turns images grey or back to normal. The getters
 * differ only in the atlas name they hand to Lookup, which goes into the warning and does not
 * narrow the search. Greying walks the node tree and uses no state of the manager.
 */
#include "core/media/atlas_manager.h"

#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"

void AtlasManager::BindScene(engine::SceneBinder& binder) {
  binder.Value("Atlas_UI", Atlas_UI);
  binder.Value("Atlas_Bg", Atlas_Bg);
  binder.Value("Atlas_Menu", Atlas_Menu);
  binder.Value("Atlas_Decoration", Atlas_Decoration);
  binder.Value("Atlas_Character", Atlas_Character);
}

std::string AtlasManager::Lookup(const std::string& atlas, const std::string& spriteName) {
  if (spriteName.empty()) return {};
  if (engine::SpriteCatalog::Size(spriteName)) return spriteName;
  // Once per name: pages ask for the same icon every time they redraw.
  if (_reported.insert(spriteName).second)
    engine::Log::Warn("sprite " + spriteName + " is not in atlas " + atlas);
  return {};
}

std::string AtlasManager::GetSprite(const std::string& spriteName) { return Lookup(Atlas_UI, spriteName); }
std::string AtlasManager::GetBgSprite(const std::string& spriteName) { return Lookup(Atlas_Bg, spriteName); }
std::string AtlasManager::GetMenu(const std::string& spriteName) { return Lookup(Atlas_Menu, spriteName); }
std::string AtlasManager::GetDecoration(const std::string& spriteName) {
  return Lookup(Atlas_Decoration, spriteName);
}
std::string AtlasManager::GetCharacter(const std::string& spriteName) {
  return Lookup(Atlas_Character, spriteName);
}

void AtlasManager::SetButtonEnable(engine::Button* button, bool enable) {
  if (button == nullptr) {
    engine::Log::Error("SetButtonEnable: no button");
    return;
  }
  // Only this button stops responding; buttons nested below it turn grey but keep their own flag.
  button->interactable = enable;
  SetGray(button->node(), !enable);
}

void AtlasManager::SetImageGray(engine::Image* image) {
  if (image != nullptr) image->SetGray(true);
}

void AtlasManager::SetImageNormal(engine::Image* image) {
  if (image != nullptr) image->SetGray(false);
}

void AtlasManager::SetGray(engine::Node* obj, bool isGray) {
  if (obj == nullptr) return;
  for (engine::Image* image : obj->GetComponents<engine::Image>()) image->SetGray(isGray);
  // Restoring is unconditional too: a nested image that was greyed separately becomes normal along
  // with the rest.
  for (int i = 0; i < obj->ChildCount(); ++i) SetGray(obj->GetChild(i), isGray);
}

DH_SCENE_COMPONENT(AtlasManager)
