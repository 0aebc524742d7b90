#pragma once
// Text as textures, through SDL2_ttf with a font that has Chinese glyphs. The font file is the
// setting "font" when set, else what fontconfig picks for zh-cn; with no CJK font the game still
// runs (Latin text draws, Chinese shows as boxes) after one clear error naming the package.
//
// Textures are white: the renderer tints them with each label's colour, so a colour change costs
// nothing. A widget's texture is kept under the widget and its text revision and is rendered again
// only when its text, size, wrap width or alignment changes; textures nobody asked for in a while
// are dropped.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "engine/label.h"

struct TextTexture {
  SDL_Texture* texture = nullptr;
  int w = 0;  // pixels
  int h = 0;
  // A new number for every texture rendered, so a texture freed and another made at the same address
  // are told apart by whoever remembers what was drawn.
  uint64_t serial = 0;
};

class TextRenderer {
 public:
  explicit TextRenderer(SDL_Renderer* renderer);
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  // Finds and opens the font; false (logged) when there is no usable font file at all.
  bool Open();
  bool Ready() const { return !_fontPath.empty(); }
  const std::string& FontPath() const { return _fontPath; }
  // The font file to use: the setting "font" if it names a file, else fontconfig's choice for
  // zh-cn; empty when neither gives one.
  static std::string FindFontFile();
  // The opened font has a glyph for the code point (false before Open).
  bool HasGlyph(char32_t codePoint);

  // The texture of `owner`'s text (a Label, an InputField ...), or null for empty text or no font.
  // `revision` is the owner's text revision: with the same revision and text, the kept texture
  // comes back without rendering. `wrapWidth` in pixels, 0 for no wrapping.
  const TextTexture* Get(const void* owner, unsigned revision, const std::string& text, int pixelSize,
                         int wrapWidth, engine::TextAlignment alignment);
  // The largest pixel size up to `pixelSize` (and down to `minPixels`) at which each line of
  // `owner`'s text is at most `width` pixels wide by the font's own advances: a shrinking label's
  // size on screen. Kept under the owner and its text revision like its texture; `pixelSize`
  // itself with no font.
  int FitPixels(const void* owner, unsigned revision, const std::string& text, int pixelSize, int width,
                int minPixels);
  // The widest line of `text` at that size in pixels, 0 with no font.
  int LineWidth(const std::string& text, int pixelSize);

  // One line of text kept by the text itself (placeholder captions).
  const TextTexture* GetPlain(const std::string& text, int pixelSize);

  // Once per drawn frame: every so often, textures unused for a while are freed.
  void EndFrame();

  // Texts rendered so far (not served from the cache); tests and the benchmark watch it.
  int RenderCount() const { return _renders; }
  int CachedCount() const;

 private:
  struct Entry {
    TextTexture tex;
    unsigned revision = 0;
    std::string text;
    int pixelSize = 0;
    int wrapWidth = 0;
    engine::TextAlignment alignment = engine::TextAlignment::Center;
    unsigned long lastUsed = 0;
  };

  struct Fitted {
    unsigned revision = 0;
    std::string text;
    int pixelSize = 0;
    int width = 0;
    int minPixels = 0;
    int result = 0;
    unsigned long lastUsed = 0;
  };

  TTF_Font* Font(int pixelSize);
  bool Render(Entry& entry);
  static void Free(Entry& entry);

  SDL_Renderer* _renderer;
  std::string _fontPath;
  bool _software = false;
  std::map<int, TTF_Font*> _fonts;  // by pixel size
  std::unordered_map<const void*, Entry> _byOwner;
  std::map<int, std::unordered_map<std::string, Entry>> _plain;  // by pixel size, then text
  std::unordered_map<const void*, Fitted> _fits;
  unsigned long _frame = 0;
  int _renders = 0;
  uint64_t _serial = 0;
  bool _ttfStarted = false;
};
