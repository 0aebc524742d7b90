#pragma once
// Sprite lookup by name in the game's five atlases, and greying-out of buttons and images. A sprite
// is a name the sprite catalogue knows; the grey material is the image's grey flag, so greying
// needs no atlas and works on any image.
//
// Scene values: "Atlas_UI", "Atlas_Bg", "Atlas_Menu", "Atlas_Decoration", "Atlas_Character" (the
// atlas names, for the log).
#include <set>
#include <string>

#include "engine/singleton.h"

namespace engine {
class Button;
class Image;
class Node;
class SceneBinder;
}  // namespace engine

class AtlasManager : public engine::SingletonBehaviour<AtlasManager> {
 public:
  std::string Atlas_UI = "ui";
  std::string Atlas_Bg = "bg";
  std::string Atlas_Menu = "menu";
  std::string Atlas_Decoration = "decoration";
  std::string Atlas_Character = "character";

  // The sprite of that name, or empty when there is none (an empty name asks for none; an unknown
  // one is logged once).
  std::string GetSprite(const std::string& spriteName);
  std::string GetBgSprite(const std::string& spriteName);
  std::string GetMenu(const std::string& spriteName);
  std::string GetDecoration(const std::string& spriteName);
  std::string GetCharacter(const std::string& spriteName);

  // Taps reach the button exactly when `enable`; every image at or under it turns grey when not.
  static void SetButtonEnable(engine::Button* button, bool enable);
  static void SetImageGray(engine::Image* image);
  static void SetImageNormal(engine::Image* image);
  // Greys or restores every image at or under `obj`, hidden ones included.
  static void SetGray(engine::Node* obj, bool isGray);

  void BindScene(engine::SceneBinder& binder) override;

 private:
  std::string Lookup(const std::string& atlas, const std::string& spriteName);

  std::set<std::string, std::less<>> _reported;
};
