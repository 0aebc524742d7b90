/*
 * Draws scene frames into memory and writes pictures out as PNG files. The constructor builds a
 * chain, surface, software renderer, atlases, text, then the scene drawer, and stops at the first
 * failure. Render then updates the surface, which Pixel and SavePng read. The two free functions
 * need no such frame: one reads back a renderer it is given, the other picks a file name.
 */
#include "app/desktop/screenshot.h"

#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/log.h"

// Failure is logged, not thrown, and leaves the later members null. An SDL_VIDEODRIVER already set
// in the environment is kept.
OffscreenFrame::OffscreenFrame(int width, int height, const std::string& spriteFolder) {
  // Whatever else in this process asks SDL for video gets the display-less driver too.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  // IMG_Init returns a mask of the formats ready, so the PNG bit itself is tested.
  if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
    engine::Log::Error(std::string("screenshot: SDL_image has no PNG support (") + IMG_GetError() + ")");
    return;
  }
  _imageStarted = true;
  _surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (_surface == nullptr) {
    engine::Log::Error(std::string("screenshot: no surface (") + SDL_GetError() + ")");
    return;
  }
  _renderer = SDL_CreateSoftwareRenderer(_surface);
  if (_renderer == nullptr) {
    engine::Log::Error(std::string("screenshot: no software renderer (") + SDL_GetError() + ")");
    return;
  }
  _sprites = std::make_unique<Sprites>(_renderer);
  _sprites->LoadFolder(spriteFolder);
  _text = std::make_unique<TextRenderer>(_renderer);
  _text->Open();
  _draw = std::make_unique<Renderer>(_renderer, *_sprites, *_text);
  _draw->SetSurface(_surface);
}

OffscreenFrame::~OffscreenFrame() {
  // Textures belong to the renderer: free them first.
  _draw.reset();
  // Left to the implicit member destruction, these would go only after the body had destroyed the
  // renderer.
  _text.reset();
  _sprites.reset();
  if (_renderer != nullptr) SDL_DestroyRenderer(_renderer);
  if (_surface != nullptr) SDL_FreeSurface(_surface);
  if (_imageStarted) IMG_Quit();
}

bool OffscreenFrame::Render(const engine::Node* root) {
  if (!Ok()) return false;
  const bool painted = _draw->Draw(root);
  // Presenting flushes SDL's queued drawing into the surface.
  SDL_RenderPresent(_renderer);
  return painted;
}

Uint32 OffscreenFrame::Pixel(int x, int y) const {
  if (_surface == nullptr || x < 0 || y < 0 || x >= _surface->w || y >= _surface->h) return 0;
  // Rows are pitch bytes apart, which may exceed width times 4.
  const auto* row = static_cast<const Uint8*>(_surface->pixels) + y * _surface->pitch;
  return reinterpret_cast<const Uint32*>(row)[x];
}

bool OffscreenFrame::SavePng(const std::string& path) const {
  if (_surface == nullptr) return false;
  if (IMG_SavePNG(_surface, path.c_str()) != 0) {
    engine::Log::Error("screenshot: " + path + " cannot be written (" + IMG_GetError() + ")");
    return false;
  }
  return true;
}

bool SaveRendererPng(SDL_Renderer* renderer, const std::string& path) {
  int w = 0;
  int h = 0;
  if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) {
    engine::Log::Error(std::string("screenshot: the window has no picture (") + SDL_GetError() + ")");
    return false;
  }
  SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (shot == nullptr) return false;
  bool ok = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch) == 0;
  if (!ok) engine::Log::Error(std::string("screenshot: the window cannot be read (") + SDL_GetError() + ")");
  if (ok && IMG_SavePNG(shot, path.c_str()) != 0) {
    engine::Log::Error("screenshot: " + path + " cannot be written (" + IMG_GetError() + ")");
    ok = false;
  }
  SDL_FreeSurface(shot);
  return ok;
}

std::string NextScreenshotPath(const std::string& folder) {
  std::error_code ec;
  for (int i = 1;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "screenshot-%03d.png", i);
    const std::filesystem::path p = std::filesystem::path(folder) / name;
    // With 001 and 002 present this returns 003; after 999 the number simply grows to four digits.
    // An error counts as not existing, which ends the loop. Nothing is reserved: until the file is
    // written, another call returns the same path.
    if (!std::filesystem::exists(p, ec)) return p.string();
  }
}
