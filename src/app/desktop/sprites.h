#pragma once
// The sprite atlases as textures of one SDL renderer. An atlas page is a pair in the sprites
// folder: <page>.json, {"image": "ui.png", "sprites": {name: [w, h]}, "rects": {name: [x, y, w, h]},
// "borders": {name: [left, top, right, bottom]}}, and the PNG it names. "sprites" are natural sizes
// in canvas units (the engine's SpriteCatalog reads them); here "rects", the sprite's pixels on the
// page, matter, and the optional "borders" of nine-slice sprites (their corners keep their size).
//
// A name no page holds is reported once (the renderer then draws a labelled placeholder), so a
// pooled figure asking every frame for the same missing part does not flood the log.
//
// With the software renderer the pages are kept resampled (box filter) to the screen's pixels per
// canvas unit: a sprite shown at its natural size is then an unscaled copy, several times cheaper
// than a scaled one, and smoother than the nearest-pixel scaling the software renderer does.
#include <SDL.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// A nine-slice border: how far in from each side the picture never stretches. All zero: none.
struct SliceBorder {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Any() const { return left > 0 || top > 0 || right > 0 || bottom > 0; }
};

struct SpriteRef {
  int page = 0;
  SDL_Rect rect{};      // pixels on the page as it is now (resampled or not)
  SDL_Rect source{};    // pixels on the page as shipped
  bool opaque = false;  // every pixel fully opaque: drawn without blending, which is far cheaper
  // Every pixel of `rect` the same (a shade, a plain panel): the renderer fills instead of
  // stretching the picture, which in software costs a scaled, tinted blit of the whole area.
  bool uniform = false;
  Uint32 colour = 0;  // that pixel, 0xAARRGGBB
  SliceBorder border;   // in shipped pixels, which are canvas units
  SliceBorder cut;      // the same in pixels of the page as it is now
};

class Sprites {
 public:
  explicit Sprites(SDL_Renderer* renderer);
  ~Sprites();
  Sprites(const Sprites&) = delete;
  Sprites& operator=(const Sprites&) = delete;

  // Loads every atlas page in `folder` (the assets' sprites folder when empty), in name order so a
  // name on two pages always ends on the same one (the later). Returns the pages loaded; a broken
  // page is logged and skipped.
  int LoadFolder(const std::string& folder = {});
  // Drops every page (tests, a reload).
  void Clear();

  // Software renderer only (elsewhere nothing happens): keeps the pages resampled to `scale`
  // output pixels per page pixel. Cheap when the scale is what it was.
  void PrescaleFor(float scale);
  float PageScale() const { return _scale; }

  // The sprite, or null when no page holds it (logged the first time for each name).
  const SpriteRef* Find(std::string_view name);
  // The page's texture; the grey one is a desaturated copy made the first time it is asked for.
  SDL_Texture* Texture(const SpriteRef& sprite);
  SDL_Texture* GreyTexture(const SpriteRef& sprite);
  // The page mirrored left to right (made on first use), where a sprite's pixels lie at
  // MirroredRect. Mirrored figures are drawn from it as plain copies: far cheaper in software than
  // a flipped copy, which goes through a scratch surface every time.
  SDL_Texture* MirroredTexture(const SpriteRef& sprite);
  SDL_Rect MirroredRect(const SpriteRef& sprite) const;
  // The pixels the page's own texture (not the grey or mirrored one) was made from.
  SDL_Surface* Pixels(const SpriteRef& sprite) const;
  // Pixel size of a sprite's page, for texture coordinates.
  SDL_Point PageSize(const SpriteRef& sprite) const;

  // Goes up whenever a page's texture is freed or made again, so whoever remembers what was drawn
  // from a page knows the pixels behind it may have changed.
  uint64_t Generation() const { return _generation; }

  int PageCount() const { return static_cast<int>(_pages.size()); }
  int SpriteCount() const { return static_cast<int>(_sprites.size()); }

 private:
  struct Page {
    std::string imagePath;
    SDL_Surface* shipped = nullptr;  // ARGB8888, as loaded; let go once resampled
    SDL_Surface* pixels = nullptr;   // what the textures show: `shipped` or its resampled copy
    SDL_Texture* texture = nullptr;
    SDL_Texture* grey = nullptr;
    SDL_Texture* mirrored = nullptr;
    bool textureFailed = false;
    bool greyFailed = false;
    bool mirroredFailed = false;
  };
  // Lets the maps be searched with a string_view without building a string.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  bool LoadPage(const std::string& jsonPath, const std::string& folder);
  // The PNG as ARGB8888, or null with SDL's reason in `error`.
  static SDL_Surface* Decode(const std::string& path, std::string& error);
  // The sprites of page `index` onto its resampled pixels.
  void ResamplePage(int index, float scale);
  // (Re)makes the page's textures from its pixels; the derived copies follow on first use.
  bool MakeTextures(Page& page);
  static void FreeTextures(Page& page);
  // A copy of the page's pixels made by `change`, as a texture, or null (logged).
  SDL_Texture* Derived(const Page& page, const char* what, SDL_Surface* (*change)(const SDL_Surface*));

  SDL_Renderer* _renderer;
  bool _software = false;
  float _scale = 1.0f;
  uint64_t _generation = 0;
  std::vector<Page> _pages;
  std::unordered_map<std::string, SpriteRef, NameHash, std::equal_to<>> _sprites;
  std::unordered_set<std::string, NameHash, std::equal_to<>> _missing;
};
