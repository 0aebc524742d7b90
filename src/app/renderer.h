#pragma once
// Draws the scene tree. The tree is walked depth first, a node before its children and children in
// child order (the same order taps are hit-tested in, so what is drawn on top is what a tap
// reaches). The renderer owns no game state: it reads the widgets and draws them.
//
// What each widget looks like:
//   Image              its sprite stretched over the node's rectangle (a nine-slice sprite keeps its
//                      corners at their size while upright), tinted by its colour; the
//                      grey copy of the atlas when the image is grey or its Button is not
//                      interactable; a labelled placeholder for a sprite no atlas holds; with
//                      no sprite, a plain tile of its colour, or nothing for the default white
//                      (an empty picture slot the code fills later)
//   SkeletonAnimation  every part's sprite in the figure's drawing order at its current pose
//   Label              its text in the node's rectangle, wrapped to the width, aligned, centred
//                      vertically; never mirrored, so text under a mirrored figure stays readable
//   Slider             a child named "Fill" is cut to the value from the left; with no children a
//                      plain track and fill
//   Toggle             its own Image, or the on and off Images among its children (whichever is
//                      active); a plain switch only when it has no picture at all
//   InputField         its own Image when it has one, else a plain entry box; the field being
//                      typed into shows what is typed and a caret
//   ScrollView         its subtree is clipped to its rectangle
// A pressed widget (SetPressed) is drawn darker with everything under it.
#include <SDL.h>

#include <string>
#include <vector>

#include "engine/label.h"
#include "engine/math.h"

namespace engine {
class InputField;
class Node;
class SkeletonAnimation;
}  // namespace engine

class Sprites;
struct SpriteRef;
class TextRenderer;

// Where the 720 x 1280 design canvas sits in the output, and the way between canvas units (origin
// at the centre, y up) and output pixels (origin top left, y down).
class CanvasView {
 public:
  static constexpr float kWidth = 720.0f;
  static constexpr float kHeight = 1280.0f;

  // The largest canvas of the design's shape that fits the output, centred; bars fill the rest.
  static CanvasView Fit(int outputWidth, int outputHeight);

  float Scale() const { return _scale; }  // pixels per canvas unit
  SDL_FRect Area() const { return {_x, _y, kWidth * _scale, kHeight * _scale}; }
  SDL_FPoint ToPixel(engine::Vec2 canvas) const;
  engine::Vec2 ToCanvas(SDL_FPoint pixel) const;
  int OutputWidth() const { return _w; }
  int OutputHeight() const { return _h; }

 private:
  float _scale = 1.0f;
  float _x = 0.0f;
  float _y = 0.0f;
  int _w = 0;
  int _h = 0;
};

struct RenderStats {
  int nodes = 0;         // active nodes visited
  int sprites = 0;       // pictures drawn (figure parts included)
  int texts = 0;
  int placeholders = 0;  // sprites no atlas holds
  int turned = 0;        // drawn as triangles: rotated, mirrored or sheared
  int fills = 0;         // one-colour sprites drawn as fills
};

class Renderer {
 public:
  Renderer(SDL_Renderer* renderer, Sprites& sprites, TextRenderer& text);

  // One frame of everything under `root` (normally the engine's root) into the renderer's output:
  // bars, canvas, tree. Does not present.
  void Draw(const engine::Node* root);

  // The widget held down under the finger, or null.
  void SetPressed(const engine::Node* node) { _pressed = node; }
  // The field being typed into (null: none) and the IME text still being composed.
  void SetEditing(const engine::InputField* field, const std::string& composition);

  // One-colour sprites are filled (the default); off, they are stretched copies as any picture,
  // which the picture tests use to check that both look the same.
  void SetUniformFills(bool on) { _uniformFills = on; }

  const CanvasView& View() const { return _view; }
  const RenderStats& Stats() const { return _stats; }

 private:
  // Local space to output pixels, composed down the tree the same way the engine composes world
  // transforms, with the canvas-to-pixel step on top.
  struct Affine {
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, tx = 0.0f, ty = 0.0f;
    Affine operator*(const Affine& l) const;
    SDL_FPoint Apply(float x, float y) const { return {a * x + c * y + tx, b * x + d * y + ty}; }
  };
  // A rectangle in a node's (or part's) local units, y up.
  struct LocalRect {
    float x0, y0, x1, y1;
  };

  enum class Shape { Upright, Mirrored, Turned };

  static Affine LocalOf(const engine::Node& node);
  // Upright or mirrored when the rectangle lands axis-aligned to within half a pixel.
  static Shape ShapeOf(const Affine& m, LocalRect rect);
  void DrawNode(const engine::Node& node, const Affine& parent, float shade, float cropX);
  void DrawImage(const engine::Node& node, const Affine& m, float shade, float cropX, bool grey);
  void DrawSkeleton(const engine::SkeletonAnimation& skeleton, const Affine& m, float shade);
  void DrawLabel(const engine::Label& label, const engine::Node& node, const Affine& m, float shade);
  void DrawText(const void* owner, unsigned revision, const std::string& text, float fontSize,
                engine::TextAlignment alignment, engine::Color color, const engine::Node& node, const Affine& m,
                bool wrap);
  // A sprite over `rect`, the source cut to `cropX` of its width from the left.
  void DrawSprite(const std::string& name, const Affine& m, LocalRect rect, SDL_Color tint, float cropX,
                  bool grey);
  // A nine-slice sprite over an upright rectangle: corners at their size, edges and middle stretched.
  void DrawSliced(SDL_Texture* texture, const SpriteRef& sprite, const Affine& m, LocalRect rect, SDL_Color tint);
  // A plain (scaled) copy onto the rectangle's pixel bounds; the cheapest draw there is.
  void Blit(SDL_Texture* texture, const SDL_Rect& src, const Affine& m, LocalRect rect, SDL_Color tint, bool opaque);
  // Where Blit puts `src`: whole pixels in software, so a fill covers exactly what a copy would.
  SDL_FRect BlitRect(const SDL_Rect& src, const Affine& m, LocalRect rect) const;
  // A one-colour sprite (`colour`, 0xAARRGGBB) over the rectangle Blit would cover, as a fill.
  void FillUniform(Uint32 colour, const SDL_Rect& src, const Affine& m, LocalRect rect, SDL_Color tint);
  // `opaque`: every source pixel is opaque, so an untinted upright draw may skip blending.
  void DrawTexture(SDL_Texture* texture, const SDL_Rect& src, SDL_Point pageSize, const Affine& m, LocalRect rect,
                   SDL_Color tint, bool opaque = false);
  void FillRect(const Affine& m, LocalRect rect, SDL_Color color);
  void DrawPlaceholder(const std::string& name, const Affine& m, LocalRect rect);
  // Narrows the clip to the node's rectangle; false when nothing of it is on screen.
  bool PushClip(const Affine& m, LocalRect rect);
  void PopClip();

  SDL_Renderer* _renderer;
  Sprites& _sprites;
  TextRenderer& _text;
  CanvasView _view;
  RenderStats _stats;
  bool _software = false;
  bool _prescaled = false;
  bool _uniformFills = true;
  float _pendingScale = 0.0f;
  int _steadyFrames = 0;
  const engine::Node* _pressed = nullptr;
  const engine::InputField* _editing = nullptr;
  std::string _composition;
  std::string _editText;  // scratch: the edited text with its caret, kept to avoid allocating
  std::vector<SDL_Rect> _clips;
  std::vector<Affine> _parts;
};
