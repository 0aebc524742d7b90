#include "app/desktop/sprites.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "engine/json.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/settings.h"

namespace {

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
SDL_Surface* Desaturated(const SDL_Surface* source) {
  SDL_Surface* grey = SDL_ConvertSurfaceFormat(const_cast<SDL_Surface*>(source), SDL_PIXELFORMAT_ARGB8888, 0);
  if (grey == nullptr) return nullptr;
  SDL_LockSurface(grey);
  for (int y = 0; y < grey->h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(grey->pixels) + y * grey->pitch);
    for (int x = 0; x < grey->w; ++x) {
      const Uint32 p = row[x];
      const Uint32 a = p >> 24;
      const Uint32 r = (p >> 16) & 0xff;
      const Uint32 g = (p >> 8) & 0xff;
      const Uint32 b = p & 0xff;
      const Uint32 l = (r * 77 + g * 150 + b * 29) >> 8;
      row[x] = (a << 24) | (l << 16) | (l << 8) | l;
    }
  }
  SDL_UnlockSurface(grey);
  return grey;
}

SDL_Surface* Mirrored(const SDL_Surface* source) {
  SDL_Surface* out = SDL_ConvertSurfaceFormat(const_cast<SDL_Surface*>(source), SDL_PIXELFORMAT_ARGB8888, 0);
  if (out == nullptr) return nullptr;
  SDL_LockSurface(out);
  for (int y = 0; y < out->h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + y * out->pitch);
    std::reverse(row, row + out->w);
  }
  SDL_UnlockSurface(out);
  return out;
}

bool Opaque(const SDL_Surface* argb, const SDL_Rect& r) {
  for (int y = r.y; y < r.y + r.h; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
    for (int x = r.x; x < r.x + r.w; ++x)
      if ((row[x] >> 24) != 0xff) return false;
  }
  return true;
}

// True when every pixel of `r` is the same; that pixel in `colour`.
bool Uniform(const SDL_Surface* argb, const SDL_Rect& r, Uint32& colour) {
  if (r.w <= 0 || r.h <= 0) return false;
  const Uint32 first = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + r.y * argb->pitch)[r.x];
  for (int y = r.y; y < r.y + r.h; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
    for (int x = r.x; x < r.x + r.w; ++x)
      if (row[x] != first) return false;
  }
  colour = first;
  return true;
}

// The page size a PNG's header claims, read before anything is decoded: a header can claim far more
// pixels than the file holds, and the decoder would allocate them all. Empty when the file is not a
// PNG (the reason in `why`).
struct PngHeader {
  int64_t w = 0;
  int64_t h = 0;
};

bool ReadPngHeader(const std::string& path, PngHeader& out, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  unsigned char head[24] = {};
  if (!in || !in.read(reinterpret_cast<char*>(head), sizeof head)) {
    why = "it cannot be read or is too short for a PNG";
    return false;
  }
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  auto be32 = [&](int at) {
    return (int64_t{head[at]} << 24) | (int64_t{head[at + 1]} << 16) | (int64_t{head[at + 2]} << 8) | head[at + 3];
  };
  // The first chunk of every PNG is IHDR, 13 bytes long, width and height first.
  if (!std::equal(kSignature, kSignature + 8, head) || be32(8) != 13 || std::string(head + 12, head + 16) != "IHDR") {
    why = "it is not a PNG";
    return false;
  }
  out.w = be32(16);
  out.h = be32(20);
  return true;
}

// An atlas rect: four whole numbers, each within an int.
bool ReadRect(const engine::Json& r, SDL_Rect& out) {
  if (!r.is_array() || r.size() != 4) return false;
  int64_t v[4] = {};
  for (size_t i = 0; i < 4; ++i) {
    if (r[i].is_number_unsigned()) {
      if (r[i].get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int>::max())) return false;
    } else if (!r[i].is_number_integer()) {
      return false;
    }
    v[i] = r[i].get<int64_t>();
    if (v[i] < std::numeric_limits<int>::min() || v[i] > std::numeric_limits<int>::max()) return false;
  }
  out = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
  return true;
}

// A nine-slice border, [left, top, right, bottom] in whole pixels, the two of each axis together
// no wider than the sprite.
bool ReadBorder(const engine::Json& b, const SDL_Rect& sprite, SliceBorder& out) {
  SDL_Rect r{};
  if (!ReadRect(b, r) || r.x < 0 || r.y < 0 || r.w < 0 || r.h < 0 || int64_t{r.x} + r.w > sprite.w ||
      int64_t{r.y} + r.h > sprite.h)
    return false;
  out = {r.x, r.y, r.w, r.h};
  return true;
}

// Whole and inside the page; in 64 bits, so x + w cannot wrap round to a small number.
bool Inside(const SDL_Rect& r, int pageW, int pageH) {
  return r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && int64_t{r.x} + r.w <= pageW && int64_t{r.y} + r.h <= pageH;
}

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  text = out.str();
  return true;
}

// Which source pixels make up each output pixel along one axis, and how much of each: a box filter.
struct Taps {
  int count = 0;              // taps per output pixel
  std::vector<int> first;     // first source pixel of each output pixel
  std::vector<float> weight;  // count per output pixel, summing to 1
};

Taps MakeTaps(int from, int to) {
  Taps t;
  const double step = static_cast<double>(from) / static_cast<double>(to);  // source pixels per output pixel
  t.count = static_cast<int>(std::ceil(step)) + 1;
  t.first.resize(static_cast<size_t>(to));
  t.weight.assign(static_cast<size_t>(to * t.count), 0.0f);
  for (int i = 0; i < to; ++i) {
    const double lo = i * step;
    const double hi = (i + 1) * step;
    const int j0 = static_cast<int>(std::floor(lo));
    t.first[static_cast<size_t>(i)] = j0;
    double sum = 0.0;
    for (int k = 0; k < t.count && j0 + k < from; ++k) {
      const double cover = std::min(hi, j0 + k + 1.0) - std::max(lo, static_cast<double>(j0 + k));
      if (cover <= 0.0) continue;
      t.weight[static_cast<size_t>(i * t.count + k)] = static_cast<float>(cover);
      sum += cover;
    }
    for (int k = 0; k < t.count && sum > 0.0; ++k) t.weight[static_cast<size_t>(i * t.count + k)] /= static_cast<float>(sum);
  }
  return t;
}

// Resamples in premultiplied alpha, so the transparent padding around a sprite does not darken its
// edges.
SDL_Surface* Resampled(const SDL_Surface* src, int w, int h) {
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (out == nullptr) return nullptr;
  const Taps tx = MakeTaps(src->w, w);
  const Taps ty = MakeTaps(src->h, h);
  // Source rows resampled along x, a few kept: consecutive output rows share source rows.
  const int slots = ty.count + 1;
  std::vector<std::vector<float>> rows(static_cast<size_t>(slots), std::vector<float>(static_cast<size_t>(w) * 4));
  std::vector<int> rowOf(static_cast<size_t>(slots), -1);
  auto row = [&](int y) -> const std::vector<float>& {
    const auto slot = static_cast<size_t>(y % slots);
    if (rowOf[slot] == y) return rows[slot];
    rowOf[slot] = y;
    std::vector<float>& r = rows[slot];
    const auto* in = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) + y * src->pitch);
    for (int i = 0; i < w; ++i) {
      float a = 0, cr = 0, cg = 0, cb = 0;
      for (int k = 0; k < tx.count; ++k) {
        const float wt = tx.weight[static_cast<size_t>(i * tx.count + k)];
        if (wt == 0.0f) continue;
        const Uint32 p = in[tx.first[static_cast<size_t>(i)] + k];
        const float pa = static_cast<float>(p >> 24);
        a += wt * pa;
        cr += wt * pa * static_cast<float>((p >> 16) & 0xff);
        cg += wt * pa * static_cast<float>((p >> 8) & 0xff);
        cb += wt * pa * static_cast<float>(p & 0xff);
      }
      float* o = &r[static_cast<size_t>(i) * 4];
      o[0] = a;
      o[1] = cr;
      o[2] = cg;
      o[3] = cb;
    }
    return r;
  };
  std::vector<float> acc(static_cast<size_t>(w) * 4);
  for (int y = 0; y < h; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (int k = 0; k < ty.count; ++k) {
      const float wt = ty.weight[static_cast<size_t>(y * ty.count + k)];
      if (wt == 0.0f) continue;
      const std::vector<float>& r = row(ty.first[static_cast<size_t>(y)] + k);
      for (size_t i = 0; i < acc.size(); ++i) acc[i] += wt * r[i];
    }
    auto* o = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + y * out->pitch);
    for (int i = 0; i < w; ++i) {
      const float* p = &acc[static_cast<size_t>(i) * 4];
      const float a = p[0];
      if (a < 0.5f) {
        o[i] = 0;
        continue;
      }
      auto channel = [a](float premultiplied) {
        return static_cast<Uint32>(std::clamp(std::lround(premultiplied / a), 0L, 255L));
      };
      const auto alpha = static_cast<Uint32>(std::clamp(std::lround(a), 0L, 255L));
      o[i] = (alpha << 24) | (channel(p[1]) << 16) | (channel(p[2]) << 8) | channel(p[3]);
    }
  }
  return out;
}

// One sprite resampled from its own pixels alone onto its place on the resampled page. Resampling
// the page as a whole would let an edge pixel take in the gap or the neighbour beside it: a sprite
// stretched far (the popups' shade over the whole screen) then shows a lighter band along its edge
// whenever the screen's scale puts a pixel across the sprite's border.
void ResampleInto(SDL_Surface* page, const SDL_Rect& source, SDL_Surface* out, const SDL_Rect& rect) {
  SDL_Surface* own = SDL_CreateRGBSurfaceWithFormat(0, source.w, source.h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (own == nullptr) return;
  SDL_Rect from = source;
  SDL_SetSurfaceBlendMode(page, SDL_BLENDMODE_NONE);
  SDL_BlitSurface(page, &from, own, nullptr);
  if (SDL_Surface* small = Resampled(own, rect.w, rect.h)) {
    SDL_Rect to = rect;
    SDL_SetSurfaceBlendMode(small, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(small, nullptr, out, &to);
    SDL_FreeSurface(small);
  }
  SDL_FreeSurface(own);
}

SDL_Rect Scaled(const SDL_Rect& r, float scale) {
  const auto x0 = static_cast<int>(std::lround(static_cast<float>(r.x) * scale));
  const auto y0 = static_cast<int>(std::lround(static_cast<float>(r.y) * scale));
  const auto x1 = static_cast<int>(std::lround(static_cast<float>(r.x + r.w) * scale));
  const auto y1 = static_cast<int>(std::lround(static_cast<float>(r.y + r.h) * scale));
  return {x0, y0, std::max(x1 - x0, 1), std::max(y1 - y0, 1)};
}

}  // namespace

Sprites::Sprites(SDL_Renderer* renderer) : _renderer(renderer), _software(IsSoftware(renderer)) {}

Sprites::~Sprites() { Clear(); }

void Sprites::FreeTextures(Page& page) {
  for (SDL_Texture** t : {&page.texture, &page.grey, &page.mirrored}) {
    if (*t != nullptr) SDL_DestroyTexture(*t);
    *t = nullptr;
  }
  page.greyFailed = false;
  page.mirroredFailed = false;
  page.textureFailed = false;
}

void Sprites::Clear() {
  ++_generation;
  for (Page& p : _pages) {
    FreeTextures(p);
    if (p.pixels != nullptr && p.pixels != p.shipped) SDL_FreeSurface(p.pixels);
    if (p.shipped != nullptr) SDL_FreeSurface(p.shipped);
    p.pixels = p.shipped = nullptr;
  }
  _pages.clear();
  _sprites.clear();
  _missing.clear();
  _scale = 1.0f;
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
  std::sort(files.begin(), files.end());
  int loaded = 0;
  for (const std::string& f : files) loaded += LoadPage(f, dir) ? 1 : 0;
  ++_generation;  // names once missing may be found now
  // Pages loaded after a prescale follow it.
  if (_scale != 1.0f) {
    const float scale = _scale;
    _scale = 1.0f;
    PrescaleFor(scale);
  }
  return loaded;
}

bool Sprites::MakeTextures(Page& page) {
  FreeTextures(page);
  ++_generation;
  if (page.pixels == nullptr) return false;
  page.texture = SDL_CreateTextureFromSurface(_renderer, page.pixels);
  if (page.texture == nullptr) return false;
  SDL_SetTextureBlendMode(page.texture, SDL_BLENDMODE_BLEND);
  SetScaleMode(_renderer, page.texture);
  return true;
}

bool Sprites::LoadPage(const std::string& jsonPath, const std::string& folder) {
  std::string text;
  if (!ReadFile(jsonPath, text)) {
    engine::Log::Error("sprite atlas " + jsonPath + ": cannot be read; skipped");
    return false;
  }
  std::string why;
  const engine::Json j = engine::ParseJson(text, &why);
  if (j.is_discarded() || !j.is_object()) {
    engine::Log::Error("sprite atlas " + jsonPath + ": " +
                       (j.is_discarded() && why != engine::kNotJson ? why : "not a JSON object") + "; skipped");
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
  PngHeader header;
  if (!ReadPngHeader(page.imagePath, header, why)) {
    engine::Log::Error("sprite atlas " + jsonPath + ": image " + page.imagePath + " is refused: " + why + "; skipped");
    return false;
  }
  // No page we ship is larger; a bigger claim is a broken or hostile file, refused undecoded.
  const int64_t largest = engine::Settings::GetInt("sprites.maxPageSize", 2048);
  if (header.w <= 0 || header.h <= 0 || header.w > largest || header.h > largest) {
    engine::Log::Error("sprite atlas " + jsonPath + ": image " + page.imagePath + " claims " +
                       std::to_string(header.w) + " x " + std::to_string(header.h) + " pixels, outside 1.." +
                       std::to_string(largest) + " (sprites.maxPageSize); skipped");
    return false;
  }
  std::string error;
  page.shipped = Decode(page.imagePath, error);
  if (page.shipped == nullptr) {
    engine::Log::Error("sprite atlas " + jsonPath + ": image " + page.imagePath + " does not load (" + error +
                       "); skipped");
    return false;
  }
  page.pixels = page.shipped;
  // In software the page's texture is made when it is first drawn from: by then the first frame has
  // resampled the page, and a texture of the shipped pixels would only have doubled the memory.
  if (!_software && !MakeTextures(page)) {
    engine::Log::Error("sprite atlas " + jsonPath + ": no texture (" + SDL_GetError() + "); skipped");
    FreeTextures(page);
    if (page.shipped != nullptr) SDL_FreeSurface(page.shipped);
    return false;
  }
  const int index = static_cast<int>(_pages.size());
  _pages.push_back(page);
  for (const auto& [name, r] : rects->items()) {
    SDL_Rect rect{};
    if (!ReadRect(r, rect)) {
      engine::Log::Error("sprite atlas " + jsonPath + ": \"" + name + "\" needs [x, y, w, h] in whole pixels; skipped");
      continue;
    }
    if (!Inside(rect, page.shipped->w, page.shipped->h)) {
      engine::Log::Error("sprite atlas " + jsonPath + ": \"" + name + "\" lies outside its page; skipped");
      continue;
    }
    SpriteRef sprite{index, rect, rect, Opaque(page.shipped, rect), false, 0, {}, {}};
    sprite.uniform = Uniform(page.shipped, rect, sprite.colour);
    _sprites[name] = sprite;
  }
  auto borders = j.find("borders");
  if (borders != j.end() && !borders->is_object()) {
    engine::Log::Error("sprite atlas " + jsonPath + ": \"borders\" is not an object; its sprites stretch whole");
  } else if (borders != j.end()) {
    for (const auto& [name, b] : borders->items()) {
      auto it = _sprites.find(name);
      if (it == _sprites.end() || !ReadBorder(b, it->second.source, it->second.border)) {
        engine::Log::Error("sprite atlas " + jsonPath + ": the border of \"" + name +
                           "\" needs [left, top, right, bottom] within a sprite of this page; it stretches whole");
        continue;
      }
      it->second.cut = it->second.border;
    }
  }
  return true;
}

SDL_Surface* Sprites::Decode(const std::string& path, std::string& error) {
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (loaded == nullptr) {
    error = IMG_GetError();
    return nullptr;
  }
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (argb == nullptr) error = SDL_GetError();
  return argb;
}

void Sprites::PrescaleFor(float scale) {
  if (!_software || !(scale > 0.0f) || std::fabs(scale - _scale) < 1e-4f) return;
  _scale = scale;
  const bool shipped = std::fabs(scale - 1.0f) < 1e-4f;
  // Page by page, and a resampled page lets its shipped pixels go (read again from the file should
  // the scale change): the shipped pages are three times the resampled ones at the window's size.
  for (size_t index = 0; index < _pages.size(); ++index) {
    Page& page = _pages[index];
    if (page.shipped == nullptr) {
      std::string error;
      page.shipped = Decode(page.imagePath, error);
      if (page.shipped == nullptr) {
        engine::Log::Error("sprite atlas " + page.imagePath + ": cannot be read again for the new scale (" + error +
                           "); its pictures stay at the old one");
        continue;
      }
    }
    if (page.pixels != page.shipped && page.pixels != nullptr) SDL_FreeSurface(page.pixels);
    page.pixels = page.shipped;
    if (!shipped) {
      const int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(page.shipped->w) * scale)));
      const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(page.shipped->h) * scale)));
      if (SDL_Surface* resampled = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)) {
        SDL_FillRect(resampled, nullptr, 0);
        page.pixels = resampled;
      }
    }
    ResamplePage(static_cast<int>(index), scale);
    if (page.pixels != page.shipped) {
      SDL_FreeSurface(page.shipped);
      page.shipped = nullptr;
    }
  }
  // The textures follow on first use.
  for (Page& page : _pages) FreeTextures(page);
  ++_generation;
}

void Sprites::ResamplePage(int index, float scale) {
  for (auto& [name, sprite] : _sprites) {
    if (sprite.page != index) continue;
    const Page& page = _pages[static_cast<size_t>(sprite.page)];
    sprite.rect = page.pixels == page.shipped ? sprite.source : Scaled(sprite.source, scale);
    sprite.cut = sprite.border;
    if (page.pixels != page.shipped && sprite.border.Any()) {
      auto cut = [scale](int v, int whole) { return std::min(static_cast<int>(std::lround(static_cast<float>(v) * scale)), whole); };
      sprite.cut = {cut(sprite.border.left, sprite.rect.w), cut(sprite.border.top, sprite.rect.h),
                    cut(sprite.border.right, sprite.rect.w), cut(sprite.border.bottom, sprite.rect.h)};
    }
    if (page.pixels != page.shipped) ResampleInto(page.shipped, sprite.source, page.pixels, sprite.rect);
    // What is drawn is the resampled picture, so that is what a fill must match.
    sprite.uniform = Uniform(page.pixels, sprite.rect, sprite.colour);
  }
}

const SpriteRef* Sprites::Find(std::string_view name) {
  auto it = _sprites.find(name);
  if (it != _sprites.end()) return &it->second;
  if (!name.empty() && _missing.find(name) == _missing.end()) {
    _missing.emplace(name);
    engine::Log::Warn("sprite \"" + std::string(name) + "\" is on no atlas page; drawn as a placeholder");
  }
  return nullptr;
}

SDL_Texture* Sprites::Texture(const SpriteRef& sprite) {
  Page& page = _pages[static_cast<size_t>(sprite.page)];
  if (page.texture == nullptr && !page.textureFailed && page.pixels != nullptr) {
    page.texture = SDL_CreateTextureFromSurface(_renderer, page.pixels);
    if (page.texture == nullptr) {
      page.textureFailed = true;  // said once; its pictures are then not drawn
      engine::Log::Error("sprite atlas " + page.imagePath + ": no texture (" + SDL_GetError() + ")");
    } else {
      SDL_SetTextureBlendMode(page.texture, SDL_BLENDMODE_BLEND);
      SetScaleMode(_renderer, page.texture);
    }
  }
  return page.texture;
}

SDL_Texture* Sprites::Derived(const Page& page, const char* what, SDL_Surface* (*change)(const SDL_Surface*)) {
  SDL_Surface* changed = page.pixels != nullptr ? change(page.pixels) : nullptr;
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
  if (page.grey == nullptr && !page.greyFailed && page.pixels != nullptr) {
    page.grey = Derived(page, "grey", &Desaturated);
    page.greyFailed = page.grey == nullptr;
  }
  return page.grey != nullptr ? page.grey : page.texture;
}

SDL_Texture* Sprites::MirroredTexture(const SpriteRef& sprite) {
  Page& page = _pages[static_cast<size_t>(sprite.page)];
  if (page.mirrored == nullptr && !page.mirroredFailed && page.pixels != nullptr) {
    page.mirrored = Derived(page, "mirrored", &Mirrored);
    page.mirroredFailed = page.mirrored == nullptr;
  }
  return page.mirrored;
}

SDL_Rect Sprites::MirroredRect(const SpriteRef& sprite) const {
  const Page& page = _pages[static_cast<size_t>(sprite.page)];
  return {page.pixels->w - sprite.rect.x - sprite.rect.w, sprite.rect.y, sprite.rect.w, sprite.rect.h};
}

SDL_Point Sprites::PageSize(const SpriteRef& sprite) const {
  const Page& page = _pages[static_cast<size_t>(sprite.page)];
  return {page.pixels->w, page.pixels->h};
}

SDL_Surface* Sprites::Pixels(const SpriteRef& sprite) const { return _pages[static_cast<size_t>(sprite.page)].pixels; }
