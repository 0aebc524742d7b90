/*
 * Loads sprite atlases, each a JSON file of named rectangles plus one image, and turns sprite
 * names into textures and source rectangles for drawing. LoadFolder hands each JSON file to
 * LoadPage, which appends a page and enters its sprites in a name table. Find looks a name up
 * there, and the SpriteRef it gives carries a page index that the texture and rectangle methods
 * use. Grey and mirrored copies of a whole page are built from its image file when first asked
 * for, then kept on the page. Clear drops pages and names together, so no SpriteRef may be used
 * after it.
 */
#include "app/sprites.h"

#include <SDL_image.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/json.h"
#include "engine/log.h"
#include "engine/resources.h"

namespace {

// A failed query counts as not software, so such a renderer gets linear scaling.
bool IsSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  return SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

// The software renderer scales with nearest sampling: linear there goes through a scratch surface
// on every draw. A GPU filters for free, so the art looks smoother there.
void SetScaleMode(SDL_Renderer* renderer, SDL_Texture* texture) {
  SDL_SetTextureScaleMode(texture, IsSoftware(renderer) ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
}

// Same weights as the grey material of the game's art: perceived brightness, alpha kept.
SDL_Surface* Desaturated(SDL_Surface* source) {
  // Converting gives a copy with one known 32-bit layout, so the shifts below hold for any source
  // format and the source stays untouched. The caller frees the copy.
  SDL_Surface* grey = SDL_ConvertSurfaceFormat(source, SDL_PIXELFORMAT_ARGB8888, 0);
  if (grey == nullptr) return nullptr;
  SDL_LockSurface(grey);
  for (int y = 0; y < grey->h; ++y) {
    // Rows are stepped by pitch, in bytes, because a row may be padded beyond its visible pixels.
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(grey->pixels) + y * grey->pitch);
    for (int x = 0; x < grey->w; ++x) {
      const Uint32 p = row[x];
      const Uint32 a = p >> 24;
      const Uint32 r = (p >> 16) & 0xff;
      const Uint32 g = (p >> 8) & 0xff;
      const Uint32 b = p & 0xff;
      // The weights add up to 256, so the shift by 8 brings the sum back to 0..255: white stays
      // 255, and pure red gives 255 * 77 >> 8 = 76.
      const Uint32 l = (r * 77 + g * 150 + b * 29) >> 8;
      row[x] = (a << 24) | (l << 16) | (l << 8) | l;
    }
  }
  SDL_UnlockSurface(grey);
  return grey;
}

// Flips the whole page left to right, so each sprite moves to another place on it; MirroredRect
// works out where. The caller frees the result.
SDL_Surface* Mirrored(SDL_Surface* source) {
  SDL_Surface* out = SDL_ConvertSurfaceFormat(source, SDL_PIXELFORMAT_ARGB8888, 0);
  if (out == nullptr) return nullptr;
  SDL_LockSurface(out);
  for (int y = 0; y < out->h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + y * out->pitch);
    std::reverse(row, row + out->w);
  }
  SDL_UnlockSurface(out);
  return out;
}

// Expects ARGB8888 pixels and a rectangle already checked to lie inside the surface. A single
// pixel with alpha below 255 makes the answer false.
bool Opaque(const SDL_Surface* argb, const SDL_Rect& r) {
  for (int y = r.y; y < r.y + r.h; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
    for (int x = r.x; x < r.x + r.w; ++x)
      if ((row[x] >> 24) != 0xff) return false;
  }
  return true;
}

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  text = out.str();
  return true;
}

}  // namespace

Sprites::Sprites(SDL_Renderer* renderer) : _renderer(renderer) {}

Sprites::~Sprites() { Clear(); }

// Destroys textures that belong to the renderer, so it has to run while the renderer still exists.
// Forgetting the missing names lets them be warned about again after a reload.
void Sprites::Clear() {
  for (Page& p : _pages) {
    if (p.texture != nullptr) SDL_DestroyTexture(p.texture);
    if (p.grey != nullptr) SDL_DestroyTexture(p.grey);
    if (p.mirrored != nullptr) SDL_DestroyTexture(p.mirrored);
  }
  _pages.clear();
  _sprites.clear();
  _missing.clear();
}

int Sprites::LoadFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  const std::string dir = folder.empty() ? engine::Resources::Root() + "/sprites" : folder;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    engine::Log::Warn("sprite atlases: no folder " + dir + "; every sprite is drawn as a placeholder");
    return 0;
  }
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path().string());
  }
  // Directory order is unspecified. Sorting fixes which page wins when two name the same sprite:
  // the later file overwrites the earlier, so b.json beats a.json.
  std::sort(files.begin(), files.end());
  int loaded = 0;
  for (const std::string& f : files) loaded += LoadPage(f, dir) ? 1 : 0;
  return loaded;
}

bool Sprites::LoadPage(const std::string& jsonPath, const std::string& folder) {
  std::string text;
  if (!ReadFile(jsonPath, text)) {
    engine::Log::Error("sprite atlas " + jsonPath + ": cannot be read; skipped");
    return false;
  }
  // With exceptions turned off, malformed text comes back as a discarded value, which the next
  // check catches.
  const engine::Json j = engine::Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    engine::Log::Error("sprite atlas " + jsonPath + ": not a JSON object; skipped");
    return false;
  }
  auto image = j.find("image");
  auto rects = j.find("rects");
  // A sizes-only file (no page of its own) is the catalogue's business, not ours.
  if (image == j.end() && rects == j.end()) return false;
  if (image == j.end() || !image->is_string() || rects == j.end() || !rects->is_object()) {
    engine::Log::Error("sprite atlas " + jsonPath + ": needs a text \"image\" and an object \"rects\"; skipped");
    return false;
  }
  Page page;
  page.imagePath = folder + "/" + image->get<std::string>();
  SDL_Surface* surface = IMG_Load(page.imagePath.c_str());
  if (surface == nullptr) {
    engine::Log::Error("sprite atlas " + jsonPath + ": image " + page.imagePath + " does not load (" +
                       IMG_GetError() + "); skipped");
    return false;
  }
  page.size = {surface->w, surface->h};
  page.texture = SDL_CreateTextureFromSurface(_renderer, surface);
  // Kept until the rectangles are read, to tell the opaque sprites (the backgrounds) apart.
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(surface);
  if (page.texture == nullptr) {
    engine::Log::Error("sprite atlas " + jsonPath + ": no texture (" + SDL_GetError() + "); skipped");
    if (argb != nullptr) SDL_FreeSurface(argb);
    return false;
  }
  SetScaleMode(_renderer, page.texture);
  // Taken before the push, this is the position the new page will have. Pages are only appended
  // until Clear, so stored indices stay right.
  const int index = static_cast<int>(_pages.size());
  _pages.push_back(page);
  for (const auto& [name, r] : rects->items()) {
    const bool ok = r.is_array() && r.size() == 4 &&
                    std::all_of(r.begin(), r.end(), [](const engine::Json& v) { return v.is_number_integer(); });
    if (!ok) {
      engine::Log::Error("sprite atlas " + jsonPath + ": \"" + name + "\" needs [x, y, w, h] in whole pixels; skipped");
      continue;
    }
    SDL_Rect rect{r[0].get<int>(), r[1].get<int>(), r[2].get<int>(), r[3].get<int>()};
    // The far edges may touch the page border: on a page 64 wide, x 32 with w 32 passes and x 33
    // with w 32 does not.
    const bool inside = rect.x >= 0 && rect.y >= 0 && rect.w > 0 && rect.h > 0 && rect.x + rect.w <= page.size.x &&
                        rect.y + rect.h <= page.size.y;
    if (!inside) {
      engine::Log::Error("sprite atlas " + jsonPath + ": \"" + name + "\" lies outside its page; skipped");
      continue;
    }
    // Without the converted surface the sprite counts as not opaque.
    _sprites[name] = SpriteRef{index, rect, argb != nullptr && Opaque(argb, rect)};
  }
  if (argb != nullptr) SDL_FreeSurface(argb);
  return true;
}

// Returns a pointer into the name table, or null for an unknown name. Each unknown name is logged
// once, however often it is asked for, and an empty name is not logged.
const SpriteRef* Sprites::Find(std::string_view name) {
  auto it = _sprites.find(name);
  if (it != _sprites.end()) return &it->second;
  if (!name.empty() && _missing.find(name) == _missing.end()) {
    _missing.emplace(name);
    engine::Log::Warn("sprite \"" + std::string(name) + "\" is on no atlas page; drawn as a placeholder");
  }
  return nullptr;
}

SDL_Texture* Sprites::Texture(const SpriteRef& sprite) const {
  return _pages[static_cast<size_t>(sprite.page)].texture;
}

// Reads the image from disk again, since LoadPage keeps no pixels once the texture exists. The
// change function must return a new surface, as both surfaces are freed here.
SDL_Texture* Sprites::Derived(const Page& page, const char* what, SDL_Surface* (*change)(SDL_Surface*)) {
  SDL_Surface* original = IMG_Load(page.imagePath.c_str());
  SDL_Surface* changed = original != nullptr ? change(original) : nullptr;
  if (original != nullptr) SDL_FreeSurface(original);
  SDL_Texture* texture = nullptr;
  if (changed != nullptr) {
    texture = SDL_CreateTextureFromSurface(_renderer, changed);
    SDL_FreeSurface(changed);
  }
  if (texture == nullptr) {
    engine::Log::Error("sprite atlas " + page.imagePath + ": no " + what + " copy (" + SDL_GetError() + ")");
    return nullptr;
  }
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SetScaleMode(_renderer, texture);
  return texture;
}

SDL_Texture* Sprites::GreyTexture(const SpriteRef& sprite) {
  Page& page = _pages[static_cast<size_t>(sprite.page)];
  // Made on first use: most pages never show a greyed-out picture. Without one, grey pictures
  // keep their colours rather than vanish.
  if (page.grey == nullptr && !page.greyFailed) {
    page.grey = Derived(page, "grey", &Desaturated);
    // Remembering the failure stops every later draw from reloading the image and logging the
    // error again.
    page.greyFailed = page.grey == nullptr;
  }
  return page.grey != nullptr ? page.grey : page.texture;
}

// Unlike GreyTexture this returns null when the copy cannot be made, because the plain page would
// not match MirroredRect.
SDL_Texture* Sprites::MirroredTexture(const SpriteRef& sprite) {
  Page& page = _pages[static_cast<size_t>(sprite.page)];
  if (page.mirrored == nullptr && !page.mirroredFailed) {
    page.mirrored = Derived(page, "mirrored", &Mirrored);
    page.mirroredFailed = page.mirrored == nullptr;
  }
  return page.mirrored;
}

// Measures the sprite from the right edge instead of the left: on a page 100 wide, x 10 with w 30
// becomes x 60. Use it only with MirroredTexture.
SDL_Rect Sprites::MirroredRect(const SpriteRef& sprite) const {
  const Page& page = _pages[static_cast<size_t>(sprite.page)];
  return {page.size.x - sprite.rect.x - sprite.rect.w, sprite.rect.y, sprite.rect.w, sprite.rect.h};
}

SDL_Point Sprites::PageSize(const SpriteRef& sprite) const { return _pages[static_cast<size_t>(sprite.page)].size; }
