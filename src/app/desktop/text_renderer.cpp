/*
 * Turns strings into white SDL textures through SDL_ttf and keeps them for as long as they are
 * asked for. Open comes first: it settles _fontPath, and while that is empty the drawing and
 * measuring calls return early with null, zero or the size they were given. Get and GetPlain look
 * up an Entry and pass a miss to Render, which takes its font from the per-size cache behind Font.
 * FitPixels chooses a size by measuring with LineWidth and makes no texture. These lookups stamp
 * what they touch with _frame, which EndFrame advances and sweeps by.
 */
#include "app/desktop/text_renderer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "engine/log.h"
#include "engine/settings.h"

namespace {

// Sizes are clamped to this range before they become cache keys, so requests for 300 and 256 share
// one font and one texture. The minimum being above 0 also lets FitPixels use a result of 0 for
// "not computed yet".
constexpr int kMinPixels = 4;
constexpr int kMaxPixels = 256;
// A texture not drawn for this many frames is freed (a closed popup's labels, a recycled figure).
constexpr unsigned long kKeepFrames = 300;
constexpr unsigned long kSweepEvery = 60;
// A character every Chinese font has and Latin fonts do not: 饺, as in dumpling.
constexpr char32_t kProbe = 0x997A;

// Reads the child's output until the pipe closes, since a path may arrive in several pieces.
// Without fc-match the result is empty, because the shell's complaint goes to /dev/null.
std::string FromFontconfig() {
  FILE* pipe = popen("fc-match -f '%{file}' :lang=zh-cn 2>/dev/null", "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buf[512];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out;
}

// The error_code overload reports a bad or unreachable path as false instead of throwing.
bool IsFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

int ToTtf(engine::TextAlignment a) {
  switch (a) {
    case engine::TextAlignment::Left: return TTF_WRAPPED_ALIGN_LEFT;
    case engine::TextAlignment::Right: return TTF_WRAPPED_ALIGN_RIGHT;
    // Leaves the switch so that Center and any value outside the enum share the return below.
    case engine::TextAlignment::Center: break;
  }
  return TTF_WRAPPED_ALIGN_CENTER;
}

}  // namespace

TextRenderer::TextRenderer(SDL_Renderer* renderer) : _renderer(renderer) {
  SDL_RendererInfo info;
  _software = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

// Order matters: fonts must be closed before TTF_Quit, and the textures need the borrowed
// renderer, so it has to outlive this object.
TextRenderer::~TextRenderer() {
  for (auto& [owner, e] : _byOwner) Free(e);
  for (auto& [size, texts] : _plain)
    for (auto& [text, e] : texts) Free(e);
  for (auto& [size, font] : _fonts) TTF_CloseFont(font);
  if (_ttfStarted) TTF_Quit();
}

std::string TextRenderer::FindFontFile() {
  std::string configured = engine::Settings::Get("font");
  if (!configured.empty()) {
    if (IsFile(configured)) return configured;
    engine::Log::Error("the setting \"font\" names no font file; looking for a Chinese font instead");
  }
  std::string matched = FromFontconfig();
  if (IsFile(matched)) return matched;
  return {};
}

// A font without Chinese glyphs still counts as success; only SDL_ttf failing to start, no file,
// or a file that does not open gives false.
bool TextRenderer::Open() {
  if (!_ttfStarted) {
    if (TTF_Init() != 0) {
      engine::Log::Error(std::string("text: SDL_ttf does not start (") + TTF_GetError() + "); no text is drawn");
      return false;
    }
    _ttfStarted = true;
  }
  _fontPath = FindFontFile();
  if (_fontPath.empty()) {
    engine::Log::Error(
        "text: no font found; install the Chinese font package fonts-wqy-microhei (or set the setting \"font\" to "
        "a .ttf/.ttc file). No text is drawn");
    return false;
  }
  TTF_Font* probe = Font(24);
  if (probe == nullptr) {
    engine::Log::Error("text: the font " + _fontPath + " does not open (" + TTF_GetError() +
                       "); install fonts-wqy-microhei or set the setting \"font\"");
    // An empty path is what Ready and the other methods test, so a font that failed to open counts
    // as no font.
    _fontPath.clear();
    return false;
  }
  if (!HasGlyph(kProbe)) {
    engine::Log::Error("text: the font " + _fontPath +
                       " has no Chinese glyphs, so Chinese text shows as boxes; install fonts-wqy-microhei "
                       "or set the setting \"font\"");
  }
  return true;
}

bool TextRenderer::HasGlyph(char32_t codePoint) {
  if (_fontPath.empty()) return false;
  TTF_Font* font = Font(24);
  return font != nullptr && TTF_GlyphIsProvided32(font, static_cast<Uint32>(codePoint)) != 0;
}

TTF_Font* TextRenderer::Font(int pixelSize) {
  pixelSize = std::clamp(pixelSize, kMinPixels, kMaxPixels);
  auto it = _fonts.find(pixelSize);
  if (it != _fonts.end()) return it->second;
  TTF_Font* font = TTF_OpenFont(_fontPath.c_str(), pixelSize);
  // Kept even when null so a broken file is not reopened every frame.
  _fonts.emplace(pixelSize, font);
  return font;
}

void TextRenderer::Free(Entry& entry) {
  if (entry.tex.texture != nullptr) SDL_DestroyTexture(entry.tex.texture);
  entry.tex = {};
}

// Rebuilds the texture from the entry's own fields, so callers fill those in first. The old
// texture goes at once, and every failure leaves the entry with a null texture.
bool TextRenderer::Render(Entry& entry) {
  Free(entry);
  ++_renders;
  TTF_Font* font = Font(entry.pixelSize);
  if (font == nullptr || entry.text.empty()) return false;
  // The font is shared by all texts of this size, so the alignment left by the previous one has to
  // be replaced each time.
  TTF_SetFontWrappedAlign(font, ToTtf(entry.alignment));
  const SDL_Color white{255, 255, 255, 255};
  // The wrapped form at width 0 still breaks at newlines, which the plain form would draw as boxes.
  const Uint32 wrap = static_cast<Uint32>(std::max(entry.wrapWidth, 0));
  SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(font, entry.text.c_str(), white, wrap);
  if (surface == nullptr) return false;
  entry.tex.texture = SDL_CreateTextureFromSurface(_renderer, surface);
  entry.tex.w = surface->w;
  entry.tex.h = surface->h;
  // Apart from the sprite pages' numbers (Sprites::Generation), which count from 0.
  entry.tex.serial = (uint64_t{1} << 63) | ++_serial;
  SDL_FreeSurface(surface);
  if (entry.tex.texture == nullptr) {
    entry.tex = {};
    return false;
  }
  SDL_SetTextureBlendMode(entry.tex.texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(entry.tex.texture, _software ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  return true;
}

const TextTexture* TextRenderer::Get(const void* owner, unsigned revision, const std::string& text, int pixelSize,
                                     int wrapWidth, engine::TextAlignment alignment) {
  if (_fontPath.empty() || text.empty() || owner == nullptr) return nullptr;
  pixelSize = std::clamp(pixelSize, kMinPixels, kMaxPixels);
  // The returned pointer refers into this map: it lasts until EndFrame drops the owner's entry,
  // and its contents change when the owner's text is rendered again.
  Entry& e = _byOwner[owner];
  e.lastUsed = _frame;
  // The text is compared too: a widget freed and another made at the same address may well be at
  // the same revision.
  const bool same = e.tex.texture != nullptr && e.revision == revision && e.pixelSize == pixelSize &&
                    e.wrapWidth == wrapWidth && e.alignment == alignment && e.text == text;
  if (!same) {
    e.revision = revision;
    e.text = text;
    e.pixelSize = pixelSize;
    e.wrapWidth = wrapWidth;
    e.alignment = alignment;
    // After a failure the texture stays null, so `same` is false next time and the render is tried
    // again.
    if (!Render(e)) return nullptr;
  }
  return &e.tex;
}

int TextRenderer::LineWidth(const std::string& text, int pixelSize) {
  TTF_Font* font = _fontPath.empty() ? nullptr : Font(pixelSize);
  if (font == nullptr) return 0;
  int widest = 0;
  std::string line;
  // With "ab\ncd" the pieces start at 0 and 3, then start becomes 6, past the size of 5, and the
  // loop ends. Empty lines are not measured.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    line.assign(text, start, end - start);
    int w = 0;
    int h = 0;
    if (!line.empty() && TTF_SizeUTF8(font, line.c_str(), &w, &h) == 0) widest = std::max(widest, w);
    start = end + 1;
  }
  return widest;
}

int TextRenderer::FitPixels(const void* owner, unsigned revision, const std::string& text, int pixelSize, int width,
                            int minPixels) {
  pixelSize = std::clamp(pixelSize, kMinPixels, kMaxPixels);
  minPixels = std::clamp(minPixels, kMinPixels, pixelSize);
  if (_fontPath.empty() || text.empty() || owner == nullptr || width <= 0) return pixelSize;
  Fitted& f = _fits[owner];
  f.lastUsed = _frame;
  if (f.result != 0 && f.revision == revision && f.pixelSize == pixelSize && f.width == width &&
      f.minPixels == minPixels && f.text == text)
    return f.result;
  f.revision = revision;
  f.text = text;
  f.pixelSize = pixelSize;
  f.width = width;
  f.minPixels = minPixels;
  const int full = LineWidth(text, pixelSize);
  int p = pixelSize;
  // For example, size 40 measuring 200 pixels against a width of 150 gives a first guess of 40 *
  // 150 / 200 = 30. The upward search stops below pixelSize, already known to be too wide. If even
  // minPixels is too wide, minPixels is the answer.
  if (full > width) {
    // Widths grow about in proportion to the size; hinting moves them a pixel either way, so the
    // guess is checked against the font both ways.
    p = std::clamp(static_cast<int>(static_cast<long long>(pixelSize) * width / full), minPixels, pixelSize);
    while (p > minPixels && LineWidth(text, p) > width) --p;
    while (p + 1 < pixelSize && LineWidth(text, p + 1) <= width) ++p;
  }
  f.result = p;
  return p;
}

const TextTexture* TextRenderer::GetPlain(const std::string& text, int pixelSize) {
  if (_fontPath.empty() || text.empty()) return nullptr;
  pixelSize = std::clamp(pixelSize, kMinPixels, kMaxPixels);
  auto& texts = _plain[pixelSize];
  auto it = texts.find(text);
  if (it == texts.end()) {
    Entry e;
    e.text = text;
    e.pixelSize = pixelSize;
    // The entry is stored even when this fails, so a text that cannot be drawn is not tried again
    // on each call while it stays in use.
    Render(e);
    it = texts.emplace(text, e).first;
  }
  it->second.lastUsed = _frame;
  return it->second.tex.texture != nullptr ? &it->second.tex : nullptr;
}

void TextRenderer::EndFrame() {
  ++_frame;
  // Sweeping only on multiples of kSweepEvery means an entry goes 301 to 360 frames after its last
  // use: one last used in frame 10 survives the sweep at 300 (290 frames) and goes at 360 (350
  // frames).
  if (_frame % kSweepEvery != 0) return;
  for (auto it = _byOwner.begin(); it != _byOwner.end();) {
    if (_frame - it->second.lastUsed > kKeepFrames) {
      Free(it->second);
      it = _byOwner.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = _fits.begin(); it != _fits.end();) {
    if (_frame - it->second.lastUsed > kKeepFrames) {
      it = _fits.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [size, texts] : _plain) {
    for (auto it = texts.begin(); it != texts.end();) {
      if (_frame - it->second.lastUsed > kKeepFrames) {
        Free(it->second);
        it = texts.erase(it);
      } else {
        ++it;
      }
    }
  }
}

// Counts entries, including those whose render failed; fitted sizes and open fonts are left out.
int TextRenderer::CachedCount() const {
  size_t n = _byOwner.size();
  for (const auto& [size, texts] : _plain) n += texts.size();
  return static_cast<int>(n);
}
