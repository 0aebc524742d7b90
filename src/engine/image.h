#pragma once
// A picture by sprite name, and the catalogue of sprites' natural sizes.
#include <optional>
#include <string>
#include <string_view>

#include "engine/component.h"
#include "engine/label.h"
#include "engine/math.h"

namespace engine {

// Natural sizes of sprites, in canvas units. Filled on first use from every
// assets/sprites/*.json of the form {"sprites": {"name": [w, h], ...}}; later files win for a
// name that appears twice. Register adds or replaces one entry (tests, tools).
class SpriteCatalog {
 public:
  static void Register(const std::string& name, Vec2 size);
  // The natural size, or nothing for a sprite nobody described.
  static std::optional<Vec2> Size(std::string_view name);
  // Forgets everything and reads the files again on the next use.
  static void Reload();
  // Forgets everything, files included, until the next Reload (tests).
  static void Clear();
};

// Scene values: "sprite", "gray", "nativeSize" (true: take the sprite's natural size when the scene
// loads), "color" ([r, g, b] or [r, g, b, a]).
class Image : public ComponentOf<Image> {
 public:
  const std::string& sprite() const { return _sprite; }
  // An empty name shows nothing.
  void SetSprite(std::string name);
  // The shared grey material instead of the normal one.
  bool gray() const { return _gray; }
  void SetGray(bool gray) { _gray = gray; }
  // Sets the node's size to the sprite's natural size; an unknown sprite leaves the size alone.
  // False then.
  bool SetNativeSize();

  Color color;

  void BindScene(SceneBinder& binder) override;

 private:
  std::string _sprite;
  bool _gray = false;
};

}  // namespace engine
