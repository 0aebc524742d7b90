/*
 * Keeps one process-wide table of sprite sizes and lets an image size its node from it. Size and
 * Register go through Loaded, which fills the table from the sprite files when filesRead is false.
 * Reload and Clear touch the table directly, so neither reads a file itself; they only set what
 * the next lookup will do. SetNativeSize is the reader on the image side, called by code or by
 * BindScene.
 */
#include "engine/image.h"

#include <map>
#include <set>
#include <string>
#include <utility>

#include "engine/json.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/resources.h"
#include "engine/scene.h"

namespace engine {
namespace {

struct Catalog {
  std::map<std::string, Vec2, std::less<>> sizes;
  std::set<std::string, std::less<>> warned;  // unknown sprites already reported once
  bool filesRead = false;
};

Catalog& TheCatalog() {
  static Catalog catalog;
  return catalog;
}

void ReadFile(Catalog& catalog, const TextResource& file) {
  std::string why;
  const Json j = ParseJson(file.text, &why);
  const std::string where = "sprite sizes \"sprites/" + file.name + "\"";
  if (j.is_discarded() || !j.is_object()) {
    // The parser's own reason is passed on only when it says more than kNotJson, as for text
    // nested too deep.
    Log::Error(where + ": " + (j.is_discarded() && why != kNotJson ? why : "not a JSON object") + "; skipped");
    return;
  }
  auto sprites = j.find("sprites");
  if (sprites == j.end() || !sprites->is_object()) {
    Log::Error(where + ": needs an object \"sprites\"; skipped");
    return;
  }
  for (const auto& [name, size] : sprites->items()) {
    // A bad entry costs only itself: [0, 0] is taken, [-1, 5] is logged and the loop goes on.
    if (size.is_array() && size.size() == 2 && size[0].is_number() && size[1].is_number() &&
        size[0].get<float>() >= 0.0f && size[1].get<float>() >= 0.0f) {
      catalog.sizes[name] = {size[0].get<float>(), size[1].get<float>()};
    } else {
      Log::Error(where + ": \"" + name + "\" needs [w, h] of numbers from 0 up; skipped");
    }
  }
}

Catalog& Loaded() {
  Catalog& catalog = TheCatalog();
  if (!catalog.filesRead) {
    // A flag rather than a test for an empty map, so files that yield no sizes are not read again
    // at every lookup.
    catalog.filesRead = true;
    // Sorted by name, so a name in two files always ends with the same size.
    for (const TextResource& file : Resources::LoadAllText("sprites")) {
      if (file.name.empty() || file.text.empty()) continue;
      // Only .json files describe sizes; a .txt there is a list for the art tool.
      if (file.text.front() != '{') continue;
      ReadFile(catalog, file);
    }
  }
  return catalog;
}

}  // namespace

// Loading first matters: files read after the registration would overwrite the registered size.
void SpriteCatalog::Register(const std::string& name, Vec2 size) { Loaded().sizes[name] = size; }

std::optional<Vec2> SpriteCatalog::Size(std::string_view name) {
  const Catalog& catalog = Loaded();
  auto it = catalog.sizes.find(name);
  if (it == catalog.sizes.end()) return std::nullopt;
  return it->second;
}

// The warned set stays, so a sprite still unknown after a reload is not reported a second time.
void SpriteCatalog::Reload() {
  TheCatalog().sizes.clear();
  TheCatalog().filesRead = false;
}

void SpriteCatalog::Clear() {
  TheCatalog().sizes.clear();
  TheCatalog().filesRead = true;
}

void Image::SetSprite(std::string name) { _sprite = std::move(name); }

bool Image::SetNativeSize() {
  if (_sprite.empty()) return false;
  const std::optional<Vec2> size = SpriteCatalog::Size(_sprite);
  if (!size) {
    // Once per sprite: pooled figures ask again and again for the same missing one.
    if (TheCatalog().warned.insert(_sprite).second) {
      Log::Warn("SetNativeSize on \"" + node()->Name() + "\": no size known for sprite \"" + _sprite + "\"; size kept");
    }
    return false;
  }
  node()->SetSize(*size);
  return true;
}

void Image::BindScene(SceneBinder& binder) {
  binder.Value("sprite", _sprite);
  binder.Value("gray", _gray);
  BindColor(binder, "color", color);
  bool nativeSize = false;
  binder.Value("nativeSize", nativeSize);
  // Must follow the binding of the sprite name, which SetNativeSize looks up.
  if (nativeSize) SetNativeSize();
}

DH_SCENE_COMPONENT(Image)

}  // namespace engine
