#pragma once
// Helpers for the front end's tests: a throw-away folder, a small atlas of known colours written as
// a real PNG page, WAV clips, and ways to look at rendered pixels.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/require.h"
#include "support/temp_dir.h"

namespace frontend_test {

namespace fs = std::filesystem;

// The shared throw-away folder, with its paths as the front end's calls take them.
class TempDir : public test_support::TempDir {
 public:
  using test_support::TempDir::TempDir;
  std::string Path() const { return string(); }
  std::string File(const std::string& name) const { return (*this / name).string(); }
};

// One sprite of the test atlas: solid `left` colour, or `left` and `right` halves (to see mirroring).
struct TestSprite {
  std::string name;
  int w = 0;
  int h = 0;
  Uint32 left = 0;   // 0xAARRGGBB
  Uint32 right = 0;  // 0: same as left
};

constexpr Uint32 kRed = 0xffe02020;
constexpr Uint32 kBlue = 0xff2040e0;
constexpr Uint32 kGreen = 0xff20c040;
constexpr Uint32 kYellow = 0xffe0e020;

// Packs the sprites in a row with 4 pixels between them and writes page.png and page.json.
inline void WriteAtlas(const std::string& folder, const std::vector<TestSprite>& sprites) {
  int width = 4;
  int height = 4;
  for (const TestSprite& s : sprites) {
    width += s.w + 4;
    height = std::max(height, s.h + 8);
  }
  SDL_Surface* page = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  Require(page != nullptr, "cannot make the atlas page surface");
  SDL_FillRect(page, nullptr, 0);
  std::string rects;
  std::string sizes;
  int x = 4;
  for (const TestSprite& s : sprites) {
    SDL_Rect r{x, 4, s.w, s.h};
    if (s.right == 0) {
      SDL_FillRect(page, &r, s.left);
    } else {
      SDL_Rect l{x, 4, s.w / 2, s.h};
      SDL_Rect rr{x + s.w / 2, 4, s.w - s.w / 2, s.h};
      SDL_FillRect(page, &l, s.left);
      SDL_FillRect(page, &rr, s.right);
    }
    if (!rects.empty()) {
      rects += ", ";
      sizes += ", ";
    }
    rects += "\"" + s.name + "\": [" + std::to_string(x) + ", 4, " + std::to_string(s.w) + ", " + std::to_string(s.h) + "]";
    sizes += "\"" + s.name + "\": [" + std::to_string(s.w) + ", " + std::to_string(s.h) + "]";
    x += s.w + 4;
  }
  Require(IMG_SavePNG(page, (folder + "/page.png").c_str()) == 0, std::string("cannot write the atlas page: ") + IMG_GetError());
  SDL_FreeSurface(page);
  std::ofstream(folder + "/page.json") << "{\"image\": \"page.png\", \"sprites\": {" << sizes << "}, \"rects\": {"
                                       << rects << "}}";
}

// A mono 16-bit WAV of a quiet tone, `seconds` long.
inline void WriteWav(const std::string& path, double seconds) {
  const int rate = 22050;
  const auto samples = static_cast<uint32_t>(seconds * rate);
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + samples * 2);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(samples * 2);
  for (uint32_t i = 0; i < samples; ++i) u16(static_cast<uint16_t>((i / 25 % 2) ? 2000 : -2000));
}

inline Uint32 PixelAt(const SDL_Surface* s, int x, int y) {
  if (x < 0 || y < 0 || x >= s->w || y >= s->h) return 0;
  return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch)[x];
}

// Bounding box of the pixels that satisfy `hit`; w = 0 when there are none.
inline SDL_Rect BoxOf(const SDL_Surface* s, const std::function<bool(Uint32)>& hit) {
  int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x)
      if (hit(PixelAt(s, x, y))) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) return {0, 0, 0, 0};
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

inline int Channel(Uint32 p, int shift) { return static_cast<int>((p >> shift) & 0xff); }

// Within a few steps of `want` in every colour channel (resampling blurs edges a little).
inline bool Near(Uint32 p, Uint32 want, int tolerance = 24) {
  for (int shift : {16, 8, 0})
    if (std::abs(Channel(p, shift) - Channel(want, shift)) > tolerance) return false;
  return true;
}

// A copy of the surface's pixels, to compare two renders.
inline std::vector<Uint32> Pixels(const SDL_Surface* s) {
  std::vector<Uint32> out;
  out.reserve(static_cast<size_t>(s->w * s->h));
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) out.push_back(PixelAt(s, x, y));
  return out;
}

struct Difference {
  int inside = 0;   // pixels that differ inside the box
  int outside = 0;  // ... and outside it
  int boxArea = 0;
};

// Compares two renders of `width` pixels per row, counting changed pixels inside and outside `box`.
inline Difference Compare(const std::vector<Uint32>& a, const std::vector<Uint32>& b, int width, SDL_Rect box) {
  Difference d;
  d.boxArea = box.w * box.h;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) continue;
    const int x = static_cast<int>(i) % width;
    const int y = static_cast<int>(i) / width;
    const bool in = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
    (in ? d.inside : d.outside) += 1;
  }
  return d;
}

}  // namespace frontend_test
