#pragma once
// Pictures of the game without a display: a software renderer drawing into an SDL_Surface, with
// its own atlases and text. The screenshot command, the picture tests and the render benchmark
// all draw through it; the window's F12 saves what its own renderer shows.
#include <SDL.h>

#include <memory>
#include <string>

#include "app/desktop/renderer.h"
#include "app/desktop/sprites.h"
#include "app/desktop/text_renderer.h"

namespace engine {
class Node;
}

class OffscreenFrame {
 public:
  // A width x height picture (the window's default 450 x 800 unless told). Check Ok().
  OffscreenFrame(int width, int height, const std::string& spriteFolder = {});
  ~OffscreenFrame();
  OffscreenFrame(const OffscreenFrame&) = delete;
  OffscreenFrame& operator=(const OffscreenFrame&) = delete;

  bool Ok() const { return _renderer != nullptr; }
  // Draws one frame of the tree under `root` into the surface: what changed since the last one
  // (Renderer::Draw); false when nothing had.
  bool Render(const engine::Node* root);
  // The picture, ARGB8888.
  SDL_Surface* Surface() const { return _surface; }
  // 0xAARRGGBB at a pixel; 0 outside.
  Uint32 Pixel(int x, int y) const;
  bool SavePng(const std::string& path) const;

  Renderer& Draw() { return *_draw; }
  Sprites& Atlases() { return *_sprites; }
  TextRenderer& Text() { return *_text; }

 private:
  SDL_Surface* _surface = nullptr;
  SDL_Renderer* _renderer = nullptr;
  std::unique_ptr<Sprites> _sprites;
  std::unique_ptr<TextRenderer> _text;
  std::unique_ptr<Renderer> _draw;
  bool _imageStarted = false;
};

// What `renderer` shows now, as a PNG; false (logged) when it cannot be read or written.
bool SaveRendererPng(SDL_Renderer* renderer, const std::string& path);
// The first unused "screenshot-NNN.png" in `folder`.
std::string NextScreenshotPath(const std::string& folder);
