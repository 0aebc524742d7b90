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
//
// A frame is first written down as a list of paints (fills and copies, each with its clip and the
// output pixels it can touch), then compared with the last frame's list: only the rectangles around
// the paints that came, went or changed are painted again, and a frame equal to the last paints
// nothing at all (the caller then need not present it). A pixel outside those rectangles is under
// the same paints in the same order as before, so it already shows what a whole repaint would give.
#include <SDL.h>

#include <cstdint>

#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/label.h"
#include "engine/math.h"

namespace engine {
class Component;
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
  int paints = 0;        // fills and copies the frame is made of
  int regions = 0;       // rectangles painted again (0: the frame equals the last one)
  int64_t painted = 0;   // output pixels in them
  bool whole = false;    // the whole output was painted
  int64_t based = 0;     // paints not painted again, taken from the kept start of the frame
};

class Renderer {
 public:
  Renderer(SDL_Renderer* renderer, Sprites& sprites, TextRenderer& text);

  // One frame of everything under `root` (normally the engine's root) into the renderer's output:
  // bars, canvas, tree; of it only what differs from the last frame is painted. False when nothing
  // differed, so the output already shows this frame. Does not present.
  bool Draw(const engine::Node* root);
  // The next Draw paints the whole output (its pixels were lost: a new window surface, a window
  // uncovered).
  void Invalidate() { _paintAll = true; }
  // Paints the last drawn frame again, whole: a GPU's back buffer is undefined after a present.
  void Repaint();
  // Off, every Draw paints the whole output (the picture tests compare both ways; the render
  // benchmark times whole frames). On by default.
  void SetIncremental(bool on) { _incremental = on; }
  // The surface a software renderer draws into (the window's, an off-screen picture's), so that a
  // scaled picture can be painted again in part exactly as SDL painted it whole; without one such
  // pictures are painted again whole.
  void SetSurface(SDL_Surface* surface) { _surface = surface; }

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

  // One paint of a frame, as SDL is asked for it.
  struct Paint {
    enum class Kind : Uint8 { Fill, Copy, Turned, Triangles };
    Kind kind = Kind::Fill;
    bool blend = true;
    // Its pixels may depend on how a clip cuts it (SDL's scaled, turned and triangle paths), so it
    // is only ever painted again whole.
    bool whole = false;
    // A scaled copy painted in part from a copy of the picture scaled once, as SDL scales it.
    bool exact = false;
    SDL_Surface* pixels = nullptr;  // the texture's pixels, when known
    SDL_RendererFlip flip = SDL_FLIP_NONE;
    SDL_Color color{};  // the fill, or the texture's colour and alpha modulation
    SDL_Texture* texture = nullptr;
    uint64_t content = 0;  // what the texture showed when painted (textures are freed and remade)
    SDL_Rect src{};
    SDL_FRect dst{};
    double angle = 0.0;
    int vertex = 0;  // the first of four in _vertices
    SDL_Rect clip{};
    SDL_Rect bounds{};  // the output pixels it can touch
    uint64_t key = 0;   // everything above, hashed
  };

  static Affine LocalOf(const engine::Node& node);
  // Which of the drawn widget kinds a component's type is (kImage ...), found once per type.
  enum : unsigned {
    kImage = 1,
    kLabel = 2,
    kSkeleton = 4,
    kButton = 8,
    kSlider = 16,
    kToggle = 32,
    kField = 64,
    kView = 128
  };
  unsigned KindsOf(const engine::Component& c);
  // Sprites::Find, remembered by the place of the lookup in the frame.
  const SpriteRef* Lookup(const std::string& name);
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
  void DrawSliced(SDL_Texture* texture, uint64_t content, const SpriteRef& sprite, const Affine& m, LocalRect rect,
                  SDL_Color tint);
  // A plain (scaled) copy onto the rectangle's pixel bounds; the cheapest draw there is.
  void Blit(SDL_Texture* texture, uint64_t content, const SDL_Rect& src, const Affine& m, LocalRect rect,
            SDL_Color tint, bool opaque);
  // Where Blit puts `src`: whole pixels in software, so a fill covers exactly what a copy would.
  SDL_FRect BlitRect(const SDL_Rect& src, const Affine& m, LocalRect rect) const;
  // A one-colour sprite (`colour`, 0xAARRGGBB) over the rectangle Blit would cover, as a fill.
  void FillUniform(Uint32 colour, const SDL_Rect& src, const Affine& m, LocalRect rect, SDL_Color tint);
  // `opaque`: every source pixel is opaque, so an untinted upright draw may skip blending.
  void DrawTexture(SDL_Texture* texture, uint64_t content, const SDL_Rect& src, SDL_Point pageSize, const Affine& m,
                   LocalRect rect, SDL_Color tint, bool opaque = false);
  void FillRect(const Affine& m, LocalRect rect, SDL_Color color);
  void DrawPlaceholder(const std::string& name, const Affine& m, LocalRect rect);
  // Narrows the clip to the node's rectangle; false when nothing of it is on screen.
  bool PushClip(const Affine& m, LocalRect rect);
  void PopClip();

  // Writing the frame down.
  void AddFill(const SDL_FRect& dst, SDL_Color color, bool blend);
  void AddCopy(SDL_Texture* texture, uint64_t content, const SDL_Rect& src, const SDL_FRect& dst, SDL_Color tint,
               bool blend);
  void AddTurned(SDL_Texture* texture, uint64_t content, const SDL_Rect& src, const SDL_FRect& dst, double angle,
                 SDL_RendererFlip flip, SDL_Color tint);
  void AddTriangles(SDL_Texture* texture, uint64_t content, const SDL_Vertex (&v)[4]);
  // Bounds and key; a paint that can touch no pixel is dropped.
  void Add(Paint& paint, float x0, float y0, float x1, float y1);
  // Painting it.
  void PaintOne(const Paint& paint, const SDL_Rect& clip);
  void PaintRegion(const SDL_Rect& region);
  void PaintRegion(const SDL_Rect& region, size_t from, size_t to);
  // The first paints that stand still from frame to frame, kept painted in a picture of their own
  // (software only): how many of this frame's it holds (0: none), dropping it when they moved, and
  // saying in _baseWanted how many to keep when this frame is painted.
  size_t KeepBase(int w, int h);
  // The whole output, keeping the start of the frame on the way when _baseWanted asks for it.
  void PaintWhole(int w, int h);
  // The output after the first `count` paints (painted whole just now) becomes the kept picture.
  void TakeBase(int w, int h, size_t count);
  void DropBase();
  // The rectangles where this frame's paints differ from the last frame's; false when so much
  // differs that painting everything is the cheaper way.
  bool FindChanges();
  void AddChange(const SDL_Rect& r);
  void Absorb(const SDL_Rect& r);
  // Part of a scaled copy, through the picture scaled to its whole size.
  void PaintExact(const Paint& paint, const SDL_Rect& clip);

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
  bool _incremental = true;
  bool _paintAll = true;
  int _lastW = -1;
  int _lastH = -1;
  uint64_t _lastGeneration = 0;
  std::vector<Paint> _paints;      // this frame
  std::vector<Paint> _lastPaints;  // the frame the output shows
  std::vector<SDL_Vertex> _vertices;
  std::vector<SDL_Vertex> _lastVertices;
  std::vector<SDL_Rect> _changes;
  SDL_Rect _setClip{};  // the clip SDL has now (w = 0: unknown)
  SDL_Surface* _surface = nullptr;
  SDL_Surface* _source = nullptr;  // the pixels of the sprite being drawn, for AddCopy
  SDL_Surface* _base = nullptr;    // the output after the paints of _baseKeys alone
  std::vector<uint64_t> _baseKeys;
  uint64_t _baseGeneration = 0;
  size_t _baseWanted = 0;
  size_t _steadyStart = 0;  // the fewest first paints equal to the last frame's, this run
  int _steadyRun = 0;
  // Pictures scaled to the size they were last painted at, by what they are.
  struct ScaledCopy {
    SDL_Surface* surface = nullptr;
    unsigned long lastUsed = 0;
  };
  std::unordered_map<uint64_t, ScaledCopy> _scaled;
  std::unordered_map<const std::type_info*, unsigned> _kinds;
  struct NameCache {
    const std::string* string = nullptr;
    std::string text;
    uint64_t generation = ~uint64_t{0};
    const SpriteRef* sprite = nullptr;
  };
  std::vector<NameCache> _names;
  size_t _lookups = 0;
  size_t _scaledBytes = 0;
  unsigned long _frame = 0;
 public:
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;
};
