#include "app/desktop/renderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <numbers>
#include <typeinfo>
#include <utility>

#include "app/desktop/sprites.h"
#include "app/desktop/text_renderer.h"
#include "engine/node.h"
#include "engine/skeleton.h"
#include "engine/widgets.h"

namespace {

constexpr float kPressedShade = 0.72f;
// Scaled copies of pictures kept for painting them again in part: dropped when unused this long,
// and all but the frame's own past this many bytes.
constexpr unsigned long kScaledKeepFrames = 120;
constexpr size_t kScaledBudget = size_t{16} << 20;
constexpr int kSteadyFramesBeforeResampling = 20;
// The first paints of a frame that stood still this many frames running are kept as a picture,
// so a changed rectangle starts from a copy of it instead of painting them all again.
constexpr int kBaseRunFrames = 60;
// Fewer than this (the bars and the canvas colour) are not worth keeping.
constexpr size_t kBaseMinPaints = 3;
constexpr float kAxisEpsilon = 1e-4f;
constexpr SDL_Color kBars{0, 0, 0, 255};
// Under everything the scene draws: the floor's warm brown, so a gap in the art does not shout.
constexpr SDL_Color kCanvas{58, 44, 36, 255};

Uint8 Channel(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

SDL_Color Tint(engine::Color c, float shade) {
  return {Channel(c.r * shade), Channel(c.g * shade), Channel(c.b * shade), Channel(c.a)};
}

SDL_Color Shaded(SDL_Color c, float shade) {
  auto s = [shade](Uint8 v) { return static_cast<Uint8>(std::lround(std::clamp(static_cast<float>(v) * shade, 0.0f, 255.0f))); };
  return {s(c.r), s(c.g), s(c.b), c.a};
}

// A soft colour of its own for every missing sprite name, so neighbouring placeholders differ.
SDL_Color PlaceholderColor(const std::string& name) {
  const size_t h = std::hash<std::string>{}(name);
  return {static_cast<Uint8>(150 + (h & 0x5f)), static_cast<Uint8>(150 + ((h >> 8) & 0x5f)),
          static_cast<Uint8>(150 + ((h >> 16) & 0x5f)), 220};
}

bool HasPictureChild(const engine::Node& node) {
  for (int i = 0; i < node.ChildCount(); ++i)
    if (const engine::Image* picture = node.GetChild(i)->GetComponent<engine::Image>();
        picture != nullptr && !picture->sprite().empty())
      return true;
  return false;
}

}  // namespace

// --- CanvasView --------------------------------------------------------------------------------

CanvasView CanvasView::Fit(int outputWidth, int outputHeight) {
  CanvasView v;
  v._w = std::max(outputWidth, 0);
  v._h = std::max(outputHeight, 0);
  v._scale = std::min(static_cast<float>(v._w) / kWidth, static_cast<float>(v._h) / kHeight);
  if (!(v._scale > 0.0f)) v._scale = 1e-3f;  // a minimised window: nothing shows, nothing divides by 0
  v._x = (static_cast<float>(v._w) - kWidth * v._scale) * 0.5f;
  v._y = (static_cast<float>(v._h) - kHeight * v._scale) * 0.5f;
  return v;
}

SDL_FPoint CanvasView::ToPixel(engine::Vec2 canvas) const {
  return {_x + (canvas.x + kWidth * 0.5f) * _scale, _y + (kHeight * 0.5f - canvas.y) * _scale};
}

engine::Vec2 CanvasView::ToCanvas(SDL_FPoint pixel) const {
  return {(pixel.x - _x) / _scale - kWidth * 0.5f, kHeight * 0.5f - (pixel.y - _y) / _scale};
}

// --- Renderer ----------------------------------------------------------------------------------

Renderer::Affine Renderer::Affine::operator*(const Affine& l) const {
  Affine m;
  m.a = a * l.a + c * l.b;
  m.b = b * l.a + d * l.b;
  m.c = a * l.c + c * l.d;
  m.d = b * l.c + d * l.d;
  m.tx = a * l.tx + c * l.ty + tx;
  m.ty = b * l.tx + d * l.ty + ty;
  return m;
}

Renderer::Renderer(SDL_Renderer* renderer, Sprites& sprites, TextRenderer& text)
    : _renderer(renderer), _sprites(sprites), _text(text) {
  SDL_RendererInfo info;
  _software = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  _clips.reserve(16);
}

void Renderer::SetEditing(const engine::InputField* field, const std::string& composition) {
  _editing = field;
  _composition = composition;
}

// The engine's local transform: position, the y turn (x scaled by its cosine), z rotation, scale.
Renderer::Affine Renderer::LocalOf(const engine::Node& node) {
  const double radians = static_cast<double>(node.LocalRotation()) * std::numbers::pi / 180.0;
  // Most nodes are not turned; the cosine and sine of 0 are exactly 1 and 0.
  const auto cs = radians == 0.0 ? 1.0f : static_cast<float>(std::cos(radians));
  const auto sn = radians == 0.0 ? 0.0f : static_cast<float>(std::sin(radians));
  const float turn = engine::CosDegrees(node.LocalEulerY());
  const engine::Vec3 s = node.LocalScale();
  const engine::Vec3 p = node.LocalPosition();
  return {turn * cs * s.x, sn * s.x, -turn * sn * s.y, cs * s.y, p.x, p.y};
}

bool Renderer::Draw(const engine::Node* root) {
  int w = 0;
  int h = 0;
  SDL_GetRendererOutputSize(_renderer, &w, &h);
  _view = CanvasView::Fit(w, h);
  _stats = {};
  // The first frame gets pages at its scale at once (a screenshot is one frame); later a new scale
  // waits until the window has stopped changing size, as resampling every page takes a moment.
  const float scale = _view.Scale();
  if (!_prescaled) {
    _sprites.PrescaleFor(scale);
    _prescaled = true;
    _pendingScale = scale;
    _steadyFrames = kSteadyFramesBeforeResampling;
  } else if (scale != _pendingScale) {
    _pendingScale = scale;
    _steadyFrames = 0;
  } else if (_steadyFrames < kSteadyFramesBeforeResampling && ++_steadyFrames == kSteadyFramesBeforeResampling) {
    _sprites.PrescaleFor(scale);
  }

  _paints.clear();
  _vertices.clear();
  _clips.clear();
  _lookups = 0;
  _clips.push_back({0, 0, w, h});
  AddFill({0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)}, kBars, false);
  const SDL_FRect area = _view.Area();
  const SDL_Rect canvas{static_cast<int>(std::lround(area.x)), static_cast<int>(std::lround(area.y)),
                        static_cast<int>(std::lround(area.w)), static_cast<int>(std::lround(area.h))};
  if (canvas.w > 0 && canvas.h > 0 && root != nullptr) {
    AddFill({static_cast<float>(canvas.x), static_cast<float>(canvas.y), static_cast<float>(canvas.w),
             static_cast<float>(canvas.h)},
            kCanvas, false);
    // Nothing draws over the bars.
    _clips.clear();
    _clips.push_back(canvas);
    const float s = _view.Scale();
    const Affine toPixels{s, 0.0f, 0.0f, -s, area.x + CanvasView::kWidth * 0.5f * s,
                          area.y + CanvasView::kHeight * 0.5f * s};
    DrawNode(*root, toPixels, 1.0f, 1.0f);
  }
  _stats.paints = static_cast<int>(_paints.size());

  // The output keeps the last frame only while nothing else touched it: same size, same pages.
  const bool keep = _incremental && !_paintAll && w == _lastW && h == _lastH &&
                    _sprites.Generation() == _lastGeneration;
  if (_sprites.Generation() != _lastGeneration) {
    for (auto& [key, copy] : _scaled) SDL_FreeSurface(copy.surface);
    _scaled.clear();
    _scaledBytes = 0;
  }
  const size_t base = KeepBase(w, h);
  bool painted = true;
  if (!keep || !FindChanges() || !_software) {
    // A GPU's output is not kept between presents, so a changed frame is painted whole there.
    if (keep && !_software && _changes.empty()) {
      painted = false;
    } else {
      _stats.whole = true;
      _stats.regions = 1;
      _stats.painted = int64_t{w} * h;
      PaintWhole(w, h);
    }
  } else if (_changes.empty()) {
    painted = false;
  } else if (_baseWanted > base && _baseWanted <= _paints.size()) {
    // The start of the frame has stood still long enough to keep: painted whole once, to keep it.
    _stats.whole = true;
    _stats.regions = 1;
    _stats.painted = int64_t{w} * h;
    PaintWhole(w, h);
  } else {
    _stats.regions = static_cast<int>(_changes.size());
    for (const SDL_Rect& r : _changes) {
      _stats.painted += int64_t{r.w} * r.h;
      if (base > 0) {
        // Everything under the first paints that moved, as it was kept, then the rest over it.
        SDL_RenderFlush(_renderer);
        SDL_Rect from = r;
        SDL_Rect to = r;
        SDL_LowerBlit(_base, &from, _surface, &to);
        _stats.based += static_cast<int64_t>(base);
      }
      PaintRegion(r, base, _paints.size());
    }
  }
  if (painted) {
    SDL_RenderSetClipRect(_renderer, nullptr);
    _setClip = {};
  }
  ++_frame;
  if (_frame % 60 == 0 || _scaledBytes > kScaledBudget) {
    // Copies not painted for a while (a closed popup's panel) go; over the budget, all but this
    // frame's.
    const unsigned long unused = _scaledBytes > kScaledBudget ? 0 : kScaledKeepFrames;
    for (auto it = _scaled.begin(); it != _scaled.end();) {
      if (_frame - 1 - it->second.lastUsed > unused) {
        _scaledBytes -= static_cast<size_t>(it->second.surface->w) * static_cast<size_t>(it->second.surface->h) * 4;
        SDL_FreeSurface(it->second.surface);
        it = _scaled.erase(it);
      } else {
        ++it;
      }
    }
  }
  _paintAll = false;
  _lastW = w;
  _lastH = h;
  _lastGeneration = _sprites.Generation();
  _paints.swap(_lastPaints);
  _vertices.swap(_lastVertices);
  _text.EndFrame();
  return painted;
}

void Renderer::Repaint() {
  if (_lastW < 0) return;
  _paints.swap(_lastPaints);
  _vertices.swap(_lastVertices);
  PaintRegion({0, 0, _lastW, _lastH});
  _paints.swap(_lastPaints);
  _vertices.swap(_lastVertices);
  SDL_RenderSetClipRect(_renderer, nullptr);
  _setClip = {};
}

namespace {

uint64_t Mix(uint64_t h, uint64_t v) {
  // FNV-1a over 64-bit words, with a final shuffle of each word so near values spread.
  v ^= v >> 33;
  v *= 0xff51afd7ed558ccdULL;
  v ^= v >> 33;
  return (h ^ v) * 0x100000001b3ULL;
}

uint64_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

uint64_t Pack(SDL_Color c) {
  return (uint64_t{c.r} << 24) | (uint64_t{c.g} << 16) | (uint64_t{c.b} << 8) | c.a;
}

uint64_t Pack(const SDL_Rect& r) {
  return (static_cast<uint64_t>(static_cast<uint16_t>(r.x)) << 48) |
         (static_cast<uint64_t>(static_cast<uint16_t>(r.y)) << 32) |
         (static_cast<uint64_t>(static_cast<uint16_t>(r.w)) << 16) | static_cast<uint16_t>(r.h);
}

bool Meets(const SDL_Rect& a, const SDL_Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool Holds(const SDL_Rect& outer, const SDL_Rect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

SDL_Rect Union(const SDL_Rect& a, const SDL_Rect& b) {
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

SDL_Rect Cut(const SDL_Rect& a, const SDL_Rect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

// Changed rectangles closer than this are painted as one: each rectangle repaints every paint
// under it, so two close ones cost more than their union.
constexpr int kMergeGap = 8;
// More rectangles than this and the two that waste least together are painted as one.
constexpr size_t kMaxChanges = 24;
// How far ahead in the last frame's list a paint is looked for (a figure moved up the depth order,
// a label that came or went).
constexpr size_t kLookAhead = 64;
// A change over more of the output than this is painted whole, which is no dearer.
constexpr double kWholeShare = 0.6;

}  // namespace

void Renderer::Add(Paint& paint, float x0, float y0, float x1, float y1) {
  // A pixel of margin: SDL truncates, rounds and steps its edges in ways of its own.
  const SDL_Rect box{static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(y0)) - 1,
                     static_cast<int>(std::ceil(x1) - std::floor(x0)) + 3,
                     static_cast<int>(std::ceil(y1) - std::floor(y0)) + 3};
  paint.clip = _clips.empty() ? SDL_Rect{0, 0, 0, 0} : _clips.back();
  paint.bounds = Cut(box, paint.clip);
  if (paint.bounds.w <= 0 || paint.bounds.h <= 0) return;
  uint64_t k = 0xcbf29ce484222325ULL;
  k = Mix(k, static_cast<uint64_t>(paint.kind) | (uint64_t{paint.blend} << 8) |
                 (static_cast<uint64_t>(paint.flip) << 16) | (Pack(paint.color) << 24));
  k = Mix(k, reinterpret_cast<uintptr_t>(paint.texture));
  k = Mix(k, paint.content);
  k = Mix(k, Pack(paint.src));
  k = Mix(k, (Bits(paint.dst.x) << 32) | Bits(paint.dst.y));
  k = Mix(k, (Bits(paint.dst.w) << 32) | Bits(paint.dst.h));
  k = Mix(k, std::bit_cast<uint64_t>(paint.angle));
  k = Mix(k, Pack(paint.clip));
  if (paint.kind == Paint::Kind::Triangles)
    for (int i = 0; i < 4; ++i) {
      const SDL_Vertex& v = _vertices[static_cast<size_t>(paint.vertex + i)];
      k = Mix(k, (Bits(v.position.x) << 32) | Bits(v.position.y));
      k = Mix(k, (Bits(v.tex_coord.x) << 32) | Bits(v.tex_coord.y));
      k = Mix(k, Pack(v.color));
    }
  paint.key = k;
  _paints.push_back(paint);
}

void Renderer::AddFill(const SDL_FRect& dst, SDL_Color color, bool blend) {
  Paint p;
  p.kind = Paint::Kind::Fill;
  p.blend = blend;
  p.color = color;
  p.dst = dst;
  Add(p, dst.x, dst.y, dst.x + dst.w, dst.y + dst.h);
}

void Renderer::AddCopy(SDL_Texture* texture, uint64_t content, const SDL_Rect& src, const SDL_FRect& dst,
                       SDL_Color tint, bool blend) {
  Paint p;
  p.kind = Paint::Kind::Copy;
  p.blend = blend;
  p.color = tint;
  p.texture = texture;
  p.content = content;
  p.src = src;
  p.dst = dst;
  // SDL's software copy is exact under any clip only when it does not scale (it truncates the
  // destination's size to whole pixels first); a scaled one picks its source pixels by the clip.
  p.whole = static_cast<int>(dst.w) != src.w || static_cast<int>(dst.h) != src.h;
  if (p.whole && _software && _surface != nullptr && _source != nullptr && !_clips.empty()) {
    // Whole pixels inside its clip: SDL then scales the whole picture, which a scaled copy made
    // once repeats to the pixel, and a part of that copy can be painted anywhere.
    const SDL_Rect d{static_cast<int>(dst.x), static_cast<int>(dst.y), static_cast<int>(dst.w), static_cast<int>(dst.h)};
    const bool integral = static_cast<float>(d.x) == dst.x && static_cast<float>(d.y) == dst.y &&
                          static_cast<float>(d.w) == dst.w && static_cast<float>(d.h) == dst.h;
    const SDL_Rect& clip = _clips.back();
    if (integral && d.w > 0 && d.h > 0 && d.x >= clip.x && d.y >= clip.y && d.x + d.w <= clip.x + clip.w &&
        d.y + d.h <= clip.y + clip.h && _source->format->format == SDL_PIXELFORMAT_ARGB8888) {
      p.whole = false;
      p.exact = true;
      p.pixels = _source;
    }
  }
  Add(p, dst.x, dst.y, dst.x + dst.w, dst.y + dst.h);
}

void Renderer::AddTurned(SDL_Texture* texture, uint64_t content, const SDL_Rect& src, const SDL_FRect& dst,
                         double angle, SDL_RendererFlip flip, SDL_Color tint) {
  Paint p;
  p.kind = Paint::Kind::Turned;
  p.whole = true;
  p.color = tint;
  p.texture = texture;
  p.content = content;
  p.src = src;
  p.dst = dst;
  p.angle = angle;
  p.flip = flip;
  // The turned rectangle's corners about its centre.
  const double radians = angle * std::numbers::pi / 180.0;
  const float cs = static_cast<float>(std::fabs(std::cos(radians)));
  const float sn = static_cast<float>(std::fabs(std::sin(radians)));
  const float hw = (dst.w * cs + dst.h * sn) * 0.5f;
  const float hh = (dst.w * sn + dst.h * cs) * 0.5f;
  const float cx = dst.x + dst.w * 0.5f;
  const float cy = dst.y + dst.h * 0.5f;
  Add(p, cx - hw - 1.0f, cy - hh - 1.0f, cx + hw + 1.0f, cy + hh + 1.0f);
}

void Renderer::AddTriangles(SDL_Texture* texture, uint64_t content, const SDL_Vertex (&v)[4]) {
  Paint p;
  p.kind = Paint::Kind::Triangles;
  p.whole = true;
  p.texture = texture;
  p.content = content;
  p.vertex = static_cast<int>(_vertices.size());
  float x0 = v[0].position.x, x1 = x0, y0 = v[0].position.y, y1 = y0;
  for (const SDL_Vertex& one : v) {
    _vertices.push_back(one);
    x0 = std::min(x0, one.position.x);
    x1 = std::max(x1, one.position.x);
    y0 = std::min(y0, one.position.y);
    y1 = std::max(y1, one.position.y);
  }
  Add(p, x0, y0, x1, y1);
  if (_paints.empty() || _paints.back().vertex != p.vertex || _paints.back().kind != Paint::Kind::Triangles)
    _vertices.resize(static_cast<size_t>(p.vertex));  // dropped: nothing of it shows
}

void Renderer::PaintOne(const Paint& p, const SDL_Rect& clip) {
  if (clip.x != _setClip.x || clip.y != _setClip.y || clip.w != _setClip.w || clip.h != _setClip.h) {
    SDL_RenderSetClipRect(_renderer, &clip);
    _setClip = clip;
  }
  switch (p.kind) {
    case Paint::Kind::Fill:
      SDL_SetRenderDrawBlendMode(_renderer, p.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(_renderer, p.color.r, p.color.g, p.color.b, p.color.a);
      SDL_RenderFillRectF(_renderer, &p.dst);
      break;
    case Paint::Kind::Copy:
      if (p.exact && _incremental) {
        PaintExact(p, clip);
        break;
      }
      SDL_SetTextureColorMod(p.texture, p.color.r, p.color.g, p.color.b);
      SDL_SetTextureAlphaMod(p.texture, p.color.a);
      if (!p.blend) SDL_SetTextureBlendMode(p.texture, SDL_BLENDMODE_NONE);
      SDL_RenderCopyF(_renderer, p.texture, &p.src, &p.dst);
      if (!p.blend) SDL_SetTextureBlendMode(p.texture, SDL_BLENDMODE_BLEND);
      break;
    case Paint::Kind::Turned:
      SDL_SetTextureColorMod(p.texture, p.color.r, p.color.g, p.color.b);
      SDL_SetTextureAlphaMod(p.texture, p.color.a);
      SDL_RenderCopyExF(_renderer, p.texture, &p.src, &p.dst, p.angle, nullptr, p.flip);
      break;
    case Paint::Kind::Triangles: {
      static constexpr int kQuad[6] = {0, 1, 2, 0, 2, 3};
      if (p.texture != nullptr) {
        SDL_SetTextureColorMod(p.texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(p.texture, 255);
      } else {
        SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
      }
      SDL_RenderGeometry(_renderer, p.texture, &_vertices[static_cast<size_t>(p.vertex)], 4, kQuad, 6);
      break;
    }
  }
}

Renderer::~Renderer() {
  for (auto& [key, copy] : _scaled) SDL_FreeSurface(copy.surface);
  DropBase();
}

void Renderer::DropBase() {
  SDL_FreeSurface(_base);
  _base = nullptr;
  _baseKeys.clear();
}

size_t Renderer::KeepBase(int w, int h) {
  // How many of the first paints are the last frame's.
  size_t same = 0;
  while (same < _paints.size() && same < _lastPaints.size() && _paints[same].key == _lastPaints[same].key) ++same;
  // A start waiting to be kept waits only while it stands.
  if (same < _baseWanted) _baseWanted = 0;
  const bool usable = _software && _incremental && _surface != nullptr && _surface->format->BytesPerPixel == 4;
  if (_base != nullptr) {
    bool holds = usable && _base->w == w && _base->h == h && _base->format->format == _surface->format->format &&
                 _baseGeneration == _sprites.Generation() && _baseKeys.size() <= _paints.size();
    for (size_t i = 0; holds && i < _baseKeys.size(); ++i) holds = _paints[i].key == _baseKeys[i];
    if (!holds) {
      // The start moved: a new run decides how much of it to keep.
      DropBase();
      _steadyRun = 0;
    }
  }
  if (!usable) {
    _baseWanted = 0;
    _steadyStart = 0;
    _steadyRun = 0;
    return 0;
  }
  // The shortest start that stood still through a run of frames; when that is longer than what is
  // kept, it is kept instead (at most once a run, so a start that keeps changing costs little).
  if (_lastPaints.empty()) return 0;  // the first frame: nothing to stand still against
  _steadyStart = _steadyRun == 0 ? same : std::min(_steadyStart, same);
  if (++_steadyRun >= kBaseRunFrames) {
    if (_steadyStart > _baseKeys.size() && _steadyStart >= kBaseMinPaints && same >= _steadyStart)
      _baseWanted = _steadyStart;
    _steadyRun = 0;
  }
  return _base != nullptr ? _baseKeys.size() : 0;
}

void Renderer::PaintWhole(int w, int h) {
  const SDL_Rect all{0, 0, w, h};
  const size_t count = _baseWanted <= _paints.size() ? std::exchange(_baseWanted, 0) : 0;
  if (count == 0) {
    PaintRegion(all);
    return;
  }
  PaintRegion(all, 0, count);
  TakeBase(w, h, count);
  PaintRegion(all, count, _paints.size());
}

void Renderer::TakeBase(int w, int h, size_t count) {
  DropBase();
  SDL_RenderFlush(_renderer);
  _base = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, _surface->format->format);
  if (_base == nullptr) return;
  // Copied as they are, alpha and all, both ways.
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  SDL_GetSurfaceBlendMode(_surface, &mode);
  SDL_SetSurfaceBlendMode(_surface, SDL_BLENDMODE_NONE);
  SDL_Rect from{0, 0, w, h};
  SDL_Rect to{0, 0, w, h};
  const bool copied = SDL_LowerBlit(_surface, &from, _base, &to) == 0;
  SDL_SetSurfaceBlendMode(_surface, mode);
  if (!copied) {
    DropBase();
    return;
  }
  SDL_SetSurfaceBlendMode(_base, SDL_BLENDMODE_NONE);
  _baseGeneration = _sprites.Generation();
  _baseKeys.clear();
  for (size_t i = 0; i < count; ++i) _baseKeys.push_back(_paints[i].key);
}

void Renderer::PaintExact(const Paint& p, const SDL_Rect& clip) {
  const SDL_Rect d{static_cast<int>(p.dst.x), static_cast<int>(p.dst.y), static_cast<int>(p.dst.w),
                   static_cast<int>(p.dst.h)};
  SDL_Rect part = Cut(d, clip);
  if (part.w <= 0 || part.h <= 0) return;
  uint64_t key = Mix(0xcbf29ce484222325ULL, reinterpret_cast<uintptr_t>(p.pixels));
  key = Mix(key, p.content);
  key = Mix(key, Pack(p.src));
  key = Mix(key, (uint64_t{static_cast<uint32_t>(d.w)} << 32) | static_cast<uint32_t>(d.h));
  ScaledCopy& copy = _scaled[key];
  if (copy.surface == nullptr) {
    copy.surface = SDL_CreateRGBSurfaceWithFormat(0, d.w, d.h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (copy.surface == nullptr) {
      _scaled.erase(key);
      return;
    }
    // Scaled as SDL scales a picture it copies: nearest pixels, nothing blended yet.
    SDL_Rect from = p.src;
    SDL_SetSurfaceBlendMode(p.pixels, SDL_BLENDMODE_NONE);
    SDL_BlitScaled(p.pixels, &from, copy.surface, nullptr);
    _scaledBytes += static_cast<size_t>(d.w) * static_cast<size_t>(d.h) * 4;
  }
  copy.lastUsed = _frame;
  SDL_SetSurfaceColorMod(copy.surface, p.color.r, p.color.g, p.color.b);
  SDL_SetSurfaceAlphaMod(copy.surface, p.color.a);
  SDL_SetSurfaceBlendMode(copy.surface, p.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
  // SDL's own blit for a scaled copy, here one to one: the same arithmetic per pixel as when it
  // scaled the picture onto the output itself (its plain copy blends a little differently).
  SDL_Rect from{part.x - d.x, part.y - d.y, part.w, part.h};
  SDL_RenderFlush(_renderer);  // whatever was asked before is under this
  SDL_LowerBlitScaled(copy.surface, &from, _surface, &part);
}

void Renderer::PaintRegion(const SDL_Rect& region) { PaintRegion(region, 0, _paints.size()); }

void Renderer::PaintRegion(const SDL_Rect& region, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    const Paint& p = _paints[i];
    if (!Meets(p.bounds, region)) continue;
    // A paint painted whole lies inside the region (FindChanges made sure), so its own clip cuts it
    // exactly as in the frame it first appeared in.
    PaintOne(p, p.whole ? p.clip : Cut(p.clip, region));
  }
}

void Renderer::AddChange(const SDL_Rect& r) {
  if (r.w <= 0 || r.h <= 0) return;
  Absorb(r);
  while (_changes.size() > kMaxChanges) {
    // The two whose union adds the fewest pixels become one.
    size_t a = 0, b = 1;
    int64_t best = -1;
    for (size_t i = 0; i < _changes.size(); ++i)
      for (size_t j = i + 1; j < _changes.size(); ++j) {
        const SDL_Rect u = Union(_changes[i], _changes[j]);
        const int64_t more = int64_t{u.w} * u.h - int64_t{_changes[i].w} * _changes[i].h -
                             int64_t{_changes[j].w} * _changes[j].h;
        if (best < 0 || more < best) {
          best = more;
          a = i;
          b = j;
        }
      }
    const SDL_Rect u = Union(_changes[a], _changes[b]);
    _changes[b] = _changes.back();
    _changes.pop_back();
    _changes[a] = _changes.back();
    _changes.pop_back();
    Absorb(u);
  }
}

void Renderer::Absorb(const SDL_Rect& r) {
  SDL_Rect grown = r;
  // Swallow every rectangle near the new one, and again with what that made, so the rectangles
  // never overlap: each pixel is painted again once.
  for (bool merged = true; merged;) {
    merged = false;
    const SDL_Rect near{grown.x - kMergeGap, grown.y - kMergeGap, grown.w + 2 * kMergeGap, grown.h + 2 * kMergeGap};
    for (size_t i = 0; i < _changes.size(); ++i)
      if (Meets(near, _changes[i])) {
        grown = Union(grown, _changes[i]);
        _changes[i] = _changes.back();
        _changes.pop_back();
        merged = true;
        break;
      }
  }
  _changes.push_back(grown);
}

bool Renderer::FindChanges() {
  _changes.clear();
  // Paints kept in the same order from one frame to the next; everything between is a change.
  size_t j = 0;
  for (const Paint& p : _paints) {
    const size_t end = std::min(_lastPaints.size(), j + kLookAhead);
    size_t k = j;
    while (k < end && _lastPaints[k].key != p.key) ++k;
    if (k == end) {
      AddChange(p.bounds);
      continue;
    }
    for (; j < k; ++j) AddChange(_lastPaints[j].bounds);
    j = k + 1;
  }
  for (; j < _lastPaints.size(); ++j) AddChange(_lastPaints[j].bounds);
  // A paint that is only painted whole and reaches into a change takes its whole rectangle along.
  for (bool grew = !_changes.empty(); grew;) {
    grew = false;
    for (const Paint& p : _paints) {
      if (!p.whole) continue;
      for (const SDL_Rect& c : _changes)
        if (Meets(p.bounds, c) && !Holds(c, p.bounds)) {
          AddChange(p.bounds);
          grew = true;
          break;
        }
      if (_changes.size() == 1 && _changes.front().w >= _lastW && _changes.front().h >= _lastH) return false;
    }
  }
  int64_t area = 0;
  for (const SDL_Rect& c : _changes) area += int64_t{c.w} * c.h;
  return static_cast<double>(area) < kWholeShare * static_cast<double>(_lastW) * static_cast<double>(_lastH);
}

const SpriteRef* Renderer::Lookup(const std::string& name) {
  // The n-th picture of a frame is nearly always the n-th of the last one, under the same name
  // string: comparing the text is cheaper than hashing it.
  const size_t n = _lookups++;
  if (n >= _names.size()) _names.resize(n + 1);
  NameCache& cached = _names[n];
  if (cached.generation == _sprites.Generation() && cached.string == &name && cached.text == name) return cached.sprite;
  cached.string = &name;
  cached.text = name;
  cached.generation = _sprites.Generation();
  cached.sprite = _sprites.Find(name);
  return cached.sprite;
}

unsigned Renderer::KindsOf(const engine::Component& c) {
  const std::type_info* type = &typeid(c);
  auto it = _kinds.find(type);
  if (it != _kinds.end()) return it->second;
  unsigned kinds = 0;
  if (dynamic_cast<const engine::Image*>(&c) != nullptr) kinds |= kImage;
  if (dynamic_cast<const engine::Label*>(&c) != nullptr) kinds |= kLabel;
  if (dynamic_cast<const engine::SkeletonAnimation*>(&c) != nullptr) kinds |= kSkeleton;
  if (dynamic_cast<const engine::Button*>(&c) != nullptr) kinds |= kButton;
  if (dynamic_cast<const engine::Slider*>(&c) != nullptr) kinds |= kSlider;
  if (dynamic_cast<const engine::Toggle*>(&c) != nullptr) kinds |= kToggle;
  if (dynamic_cast<const engine::InputField*>(&c) != nullptr) kinds |= kField;
  if (dynamic_cast<const engine::ScrollView*>(&c) != nullptr) kinds |= kView;
  _kinds.emplace(type, kinds);
  return kinds;
}

void Renderer::DrawNode(const engine::Node& node, const Affine& parent, float shade, float cropX) {
  if (!node.ActiveSelf()) return;
  ++_stats.nodes;
  const Affine m = parent * LocalOf(node);
  if (&node == _pressed) shade *= kPressedShade;

  const engine::Image* image = nullptr;
  const engine::Label* label = nullptr;
  const engine::SkeletonAnimation* skeleton = nullptr;
  const engine::Slider* slider = nullptr;
  const engine::Toggle* toggle = nullptr;
  const engine::InputField* field = nullptr;
  const engine::ScrollView* view = nullptr;
  const engine::Button* button = nullptr;
  for (int i = 0; i < node.ComponentCount(); ++i) {
    const engine::Component* c = node.GetComponentAt(i);
    if (c == nullptr || !c->enabled()) continue;
    // Most components are the game's own and draw nothing: what a type can be is worked out once.
    const unsigned kinds = KindsOf(*c);
    if (kinds == 0) continue;
    if ((kinds & kImage) != 0 && image == nullptr && (image = dynamic_cast<const engine::Image*>(c)) != nullptr) continue;
    if ((kinds & kLabel) != 0 && label == nullptr && (label = dynamic_cast<const engine::Label*>(c)) != nullptr) continue;
    if ((kinds & kSkeleton) != 0 && skeleton == nullptr &&
        (skeleton = dynamic_cast<const engine::SkeletonAnimation*>(c)) != nullptr)
      continue;
    if ((kinds & kButton) != 0 && button == nullptr && (button = dynamic_cast<const engine::Button*>(c)) != nullptr) continue;
    if ((kinds & kSlider) != 0 && slider == nullptr && (slider = dynamic_cast<const engine::Slider*>(c)) != nullptr) continue;
    if ((kinds & kToggle) != 0 && toggle == nullptr && (toggle = dynamic_cast<const engine::Toggle*>(c)) != nullptr) continue;
    if ((kinds & kField) != 0 && field == nullptr && (field = dynamic_cast<const engine::InputField*>(c)) != nullptr) continue;
    if ((kinds & kView) != 0 && view == nullptr && (view = dynamic_cast<const engine::ScrollView*>(c)) != nullptr) continue;
  }

  const engine::Vec2 size = node.Size();
  const LocalRect rect{-size.x * 0.5f, -size.y * 0.5f, size.x * 0.5f, size.y * 0.5f};

  if (image != nullptr) {
    // A button that takes no taps looks it, whatever material its picture has.
    const bool grey = image->gray() || (button != nullptr && !button->interactable);
    if (!image->sprite().empty()) {
      DrawSprite(image->sprite(), m, rect, Tint(image->color, shade), cropX, grey);
    } else if (image->color != engine::Color{} && cropX > 0.0f) {
      // A colour and no picture: a plain tile of that colour. An empty picture slot with the
      // default colour (a dish or prize icon the code fills later) still shows nothing.
      LocalRect tile = rect;
      if (cropX < 1.0f) tile.x1 = rect.x0 + (rect.x1 - rect.x0) * cropX;
      FillRect(m, tile, Tint(image->color, shade));
    }
  }
  if (skeleton != nullptr) DrawSkeleton(*skeleton, m, shade);
  if (slider != nullptr && node.ChildCount() == 0) {
    FillRect(m, rect, Shaded({60, 50, 44, 200}, shade));
    LocalRect fill = rect;
    fill.x1 = rect.x0 + (rect.x1 - rect.x0) * slider->normalizedValue();
    FillRect(m, fill, Shaded({112, 196, 92, 255}, shade));
  }
  // A switch whose on and off pictures are its children (the view shows the one that fits) is
  // drawn by them; the stand-in is for a switch with no picture at all.
  if (toggle != nullptr && image == nullptr && !HasPictureChild(node)) {
    FillRect(m, rect, Shaded(toggle->isOn() ? SDL_Color{92, 184, 92, 255} : SDL_Color{170, 170, 170, 255}, shade));
    const float knob = std::max(size.y - 6.0f, 0.0f);
    const float x0 = toggle->isOn() ? rect.x1 - 3.0f - knob : rect.x0 + 3.0f;
    FillRect(m, {x0, rect.y0 + 3.0f, x0 + knob, rect.y1 - 3.0f}, Shaded({255, 255, 255, 255}, shade));
  }
  if (field != nullptr) {
    if (image == nullptr) {
      FillRect(m, rect, Shaded({150, 150, 150, 255}, shade));
      FillRect(m, {rect.x0 + 2.0f, rect.y0 + 2.0f, rect.x1 - 2.0f, rect.y1 - 2.0f}, Shaded({255, 255, 255, 255}, shade));
    }
    const std::string* text = &field->text();
    if (field == _editing) {
      // What is typed, what the IME still composes, and a caret.
      _editText.assign(field->text());
      _editText.append(_composition);
      _editText.push_back('|');
      text = &_editText;
    }
    const float fontSize = std::clamp(size.y * 0.6f, 8.0f, 48.0f);
    DrawText(field, 0, *text, fontSize, engine::TextAlignment::Left, {0.15f, 0.15f, 0.15f, 1.0f}, node, m, false);
  }
  if (label != nullptr) DrawLabel(*label, node, m, shade);

  const int children = node.ChildCount();
  if (children == 0) return;
  if (view != nullptr && !PushClip(m, rect)) return;
  const float fill = slider != nullptr ? slider->normalizedValue() : 1.0f;
  for (int i = 0; i < children; ++i) {
    const engine::Node* child = node.GetChild(i);
    DrawNode(*child, m, shade, slider != nullptr && child->Name() == "Fill" ? fill : 1.0f);
  }
  if (view != nullptr) PopClip();
}

void Renderer::DrawSkeleton(const engine::SkeletonAnimation& skeleton, const Affine& m, float shade) {
  const engine::SkeletonData* data = skeleton.skeletonData;
  if (data == nullptr || skeleton.PartCount() != data->PartCount()) return;
  const auto& parts = data->Parts();
  _parts.resize(parts.size());
  // Parents come before their children in the data, so one pass poses the whole figure.
  for (size_t i = 0; i < parts.size(); ++i) {
    const engine::PartTransform pose = skeleton.LocalPartPose(static_cast<int>(i));
    const double radians = static_cast<double>(pose.rotation) * std::numbers::pi / 180.0;
    const auto cs = static_cast<float>(std::cos(radians));
    const auto sn = static_cast<float>(std::sin(radians));
    const Affine local{cs * pose.scale.x, sn * pose.scale.x, -sn * pose.scale.y, cs * pose.scale.y, pose.position.x,
                       pose.position.y};
    const int up = parts[i].parent;
    _parts[i] = (up >= 0 && static_cast<size_t>(up) < i ? _parts[static_cast<size_t>(up)] : m) * local;
  }
  const SDL_Color tint = Shaded({255, 255, 255, 255}, shade);
  for (int index : data->DrawOrder()) {
    const engine::SkeletonPart& part = parts[static_cast<size_t>(index)];
    if (part.sprite.empty()) continue;
    const LocalRect rect{-part.size.x * 0.5f, -part.size.y * 0.5f, part.size.x * 0.5f, part.size.y * 0.5f};
    DrawSprite(part.sprite, _parts[static_cast<size_t>(index)], rect, tint, 1.0f, false);
  }
}

void Renderer::DrawLabel(const engine::Label& label, const engine::Node& node, const Affine& m, float shade) {
  engine::Color c = label.color;
  c.r *= shade;
  c.g *= shade;
  c.b *= shade;
  float fontSize = label.fontSize;
  const float sx = std::hypot(m.a, m.b);
  const float sy = std::hypot(m.c, m.d);
  if (label.ShrinksToFit() && sx > 0.0f && sy > 0.0f && node.Size().x > 0.0f) {
    // Headless the label could only estimate its size; the font measures it to the pixel.
    const int pixels = _text.FitPixels(&label, label.revision(), label.text(),
                                       static_cast<int>(std::lround(label.DesignFontSize() * sy)),
                                       static_cast<int>(std::lround(node.Size().x * sx)),
                                       static_cast<int>(std::lround(engine::Label::kMinFontSize * sy)));
    fontSize = static_cast<float>(pixels) / sy;
  }
  DrawText(&label, label.revision(), label.text(), fontSize, label.alignment, c, node, m, true);
}

void Renderer::DrawText(const void* owner, unsigned revision, const std::string& text, float fontSize,
                        engine::TextAlignment alignment, engine::Color color, const engine::Node& node,
                        const Affine& m, bool wrap) {
  if (text.empty()) return;
  const float sx = std::hypot(m.a, m.b);  // pixels per local unit along x
  const float sy = std::hypot(m.c, m.d);
  const int pixels = static_cast<int>(std::lround(fontSize * sy));
  if (pixels < 4 || !(sx > 0.0f)) return;  // too small to read
  const engine::Vec2 size = node.Size();
  const int wrapWidth = wrap && size.x > 0.0f ? static_cast<int>(std::lround(size.x * sx)) : 0;
  const TextTexture* t = _text.Get(owner, revision, text, pixels, wrapWidth, alignment);
  if (t == nullptr) return;
  ++_stats.texts;
  Affine upright = m;
  // y points down in pixels, so an unmirrored transform has a negative determinant.
  if (m.a * m.d - m.b * m.c > 0.0f) {
    upright.a = -m.a;
    upright.b = -m.b;
  }
  const float tw = static_cast<float>(t->w) / sx;
  const float th = static_cast<float>(t->h) / sy;
  float x0 = -tw * 0.5f;
  if (alignment == engine::TextAlignment::Left) x0 = -size.x * 0.5f;
  if (alignment == engine::TextAlignment::Right) x0 = size.x * 0.5f - tw;
  const SDL_Rect src{0, 0, t->w, t->h};
  DrawTexture(t->texture, t->serial, src, {t->w, t->h}, upright, {x0, -th * 0.5f, x0 + tw, th * 0.5f},
              Tint(color, 1.0f));
}

void Renderer::DrawSprite(const std::string& name, const Affine& m, LocalRect rect, SDL_Color tint, float cropX,
                          bool grey) {
  if (name.empty() || !(cropX > 0.0f)) return;
  if (cropX < 1.0f) rect.x1 = rect.x0 + (rect.x1 - rect.x0) * cropX;
  if (rect.x1 == rect.x0 || rect.y1 == rect.y0) return;
  const SpriteRef* sprite = Lookup(name);
  if (sprite == nullptr) {
    DrawPlaceholder(name, m, rect);
    return;
  }
  SDL_Rect src = sprite->rect;
  if (cropX < 1.0f) src.w = std::max(1, static_cast<int>(std::lround(static_cast<float>(src.w) * cropX)));
  ++_stats.sprites;
  const bool sliced = sprite->border.Any() && cropX >= 1.0f;
  if (_uniformFills && sprite->uniform && !grey && !sliced && ShapeOf(m, rect) != Shape::Turned) {
    // A picture of one colour (the popups' and the guide's shade) looks the same filled, and a fill
    // costs a fraction of a stretched, tinted blit over the whole window.
    FillUniform(sprite->colour, src, m, rect, tint);
    return;
  }
  if (!grey && ShapeOf(m, rect) == Shape::Mirrored) {
    // Every customer walking right: drawn from the mirrored page as a plain copy.
    if (SDL_Texture* mirrored = _sprites.MirroredTexture(*sprite)) {
      SDL_Rect flipped = _sprites.MirroredRect(*sprite);
      flipped.x += flipped.w - src.w;  // the kept left part of the picture is on the right there
      flipped.w = src.w;
      Blit(mirrored, _sprites.Generation(), flipped, m, rect, tint, sprite->opaque);
      return;
    }
  }
  SDL_Texture* texture = grey ? _sprites.GreyTexture(*sprite) : _sprites.Texture(*sprite);
  _source = grey ? nullptr : _sprites.Pixels(*sprite);
  if (sprite->border.Any() && cropX >= 1.0f && ShapeOf(m, rect) == Shape::Upright) {
    DrawSliced(texture, _sprites.Generation(), *sprite, m, rect, tint);
  } else {
    DrawTexture(texture, _sprites.Generation(), src, _sprites.PageSize(*sprite), m, rect, tint, sprite->opaque);
  }
  _source = nullptr;
}

void Renderer::DrawSliced(SDL_Texture* texture, uint64_t content, const SpriteRef& sprite, const Affine& m,
                          LocalRect rect, SDL_Color tint) {
  if (texture == nullptr || tint.a == 0) return;
  const SDL_FPoint p = m.Apply(rect.x0, rect.y1);
  const SDL_FPoint q = m.Apply(rect.x1, rect.y0);
  const float x0 = std::min(p.x, q.x), x1 = std::max(p.x, q.x);
  const float y0 = std::min(p.y, q.y), y1 = std::max(p.y, q.y);
  // The corners keep their size in the node's units (so they scale with the node, not with its
  // size); a rectangle too small for two of them shrinks them alike.
  const float sx = std::fabs(m.a);
  const float sy = std::fabs(m.d);
  const float wantX = static_cast<float>(sprite.border.left + sprite.border.right) * sx;
  const float wantY = static_cast<float>(sprite.border.top + sprite.border.bottom) * sy;
  const float fitX = wantX > x1 - x0 && wantX > 0.0f ? (x1 - x0) / wantX : 1.0f;
  const float fitY = wantY > y1 - y0 && wantY > 0.0f ? (y1 - y0) / wantY : 1.0f;
  // Whole pixels at every seam, so neighbouring pieces neither leave a gap nor overlap (an
  // overlap would show as a darker line through a see-through panel).
  const float xs[4] = {std::round(x0), std::round(x0 + static_cast<float>(sprite.border.left) * sx * fitX),
                       std::round(x1 - static_cast<float>(sprite.border.right) * sx * fitX), std::round(x1)};
  const float ys[4] = {std::round(y0), std::round(y0 + static_cast<float>(sprite.border.top) * sy * fitY),
                       std::round(y1 - static_cast<float>(sprite.border.bottom) * sy * fitY), std::round(y1)};
  const SDL_Rect& r = sprite.rect;
  const int us[4] = {r.x, r.x + sprite.cut.left, r.x + r.w - sprite.cut.right, r.x + r.w};
  const int vs[4] = {r.y, r.y + sprite.cut.top, r.y + r.h - sprite.cut.bottom, r.y + r.h};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      const SDL_Rect src{us[col], vs[row], us[col + 1] - us[col], vs[row + 1] - vs[row]};
      const SDL_FRect dst{xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]};
      if (src.w <= 0 || src.h <= 0 || dst.w <= 0.0f || dst.h <= 0.0f) continue;
      AddCopy(texture, content, src, dst, tint, true);
    }
}

Renderer::Shape Renderer::ShapeOf(const Affine& m, LocalRect rect) {
  // How far the corners stray from an axis-aligned rectangle: under half a pixel nobody can see the
  // difference, and the figures' limbs sway by fractions of a degree most of the time.
  const float halfW = std::fabs(rect.x1 - rect.x0) * 0.5f;
  const float halfH = std::fabs(rect.y1 - rect.y0) * 0.5f;
  const bool square = std::fabs(m.b) * halfW < 0.5f && std::fabs(m.c) * halfH < 0.5f;
  if (!square || !(m.d < 0.0f)) return Shape::Turned;  // y up in the scene is down in pixels
  if (m.a > 0.0f) return Shape::Upright;
  if (m.a < 0.0f) return Shape::Mirrored;
  return Shape::Turned;
}

void Renderer::FillUniform(Uint32 colour, const SDL_Rect& src, const Affine& m, LocalRect rect, SDL_Color tint) {
  // SDL's modulation of a source pixel, so the fill blends to what the tinted copy gave.
  auto mod = [](Uint32 channel, Uint8 by) { return static_cast<Uint8>((channel & 0xff) * by / 255); };
  const SDL_Color c{mod(colour >> 16, tint.r), mod(colour >> 8, tint.g), mod(colour, tint.b), mod(colour >> 24, tint.a)};
  if (c.a == 0) return;
  const SDL_FRect dst = BlitRect(src, m, rect);
  ++_stats.fills;
  AddFill(dst, c, c.a != 255);
}

SDL_FRect Renderer::BlitRect(const SDL_Rect& src, const Affine& m, LocalRect rect) const {
  const SDL_FPoint p = m.Apply(rect.x0, rect.y1);
  const SDL_FPoint q = m.Apply(rect.x1, rect.y0);
  SDL_FRect dst{std::min(p.x, q.x), std::min(p.y, q.y), std::fabs(q.x - p.x), std::fabs(q.y - p.y)};
  if (_software) {
    // Whole pixels, and the source's own size when it is within a pixel of it: the software
    // renderer then copies instead of scaling (its pages are kept at the screen's scale).
    dst.x = std::round(dst.x);
    dst.y = std::round(dst.y);
    dst.w = std::fabs(dst.w - static_cast<float>(src.w)) <= 1.0f ? static_cast<float>(src.w) : std::round(dst.w);
    dst.h = std::fabs(dst.h - static_cast<float>(src.h)) <= 1.0f ? static_cast<float>(src.h) : std::round(dst.h);
  }
  return dst;
}

void Renderer::Blit(SDL_Texture* texture, uint64_t content, const SDL_Rect& src, const Affine& m, LocalRect rect,
                    SDL_Color tint, bool opaque) {
  // The full-screen backgrounds are opaque: a plain copy costs a fraction of a blended one.
  AddCopy(texture, content, src, BlitRect(src, m, rect), tint, !(opaque && tint.a == 255));
}

void Renderer::DrawTexture(SDL_Texture* texture, uint64_t content, const SDL_Rect& src, SDL_Point pageSize,
                           const Affine& m, LocalRect rect, SDL_Color tint, bool opaque) {
  if (texture == nullptr || tint.a == 0) return;
  const Shape shape = ShapeOf(m, rect);
  if (shape == Shape::Upright) {
    Blit(texture, content, src, m, rect, tint, opaque);
    return;
  }
  ++_stats.turned;
  const SDL_FPoint ex{m.a, m.b};    // pixels per local x
  const SDL_FPoint ey{-m.c, -m.d};  // pixels per local -y, down the texture
  const float lx = std::hypot(ex.x, ex.y);
  const float ly = std::hypot(ey.x, ey.y);
  if (lx > 0.0f && ly > 0.0f && std::fabs(ex.x * ey.x + ex.y * ey.y) < 1e-3f * lx * ly) {
    // Turned and perhaps mirrored, not sheared: SDL's rotated copy with a flip.
    const bool mirrored = ex.x * ey.y - ex.y * ey.x < 0.0f;
    const float angle = mirrored ? std::atan2(-ex.y, -ex.x) : std::atan2(ex.y, ex.x);
    const SDL_FPoint c = m.Apply((rect.x0 + rect.x1) * 0.5f, (rect.y0 + rect.y1) * 0.5f);
    const float w = lx * std::fabs(rect.x1 - rect.x0);
    const float h = ly * std::fabs(rect.y1 - rect.y0);
    const SDL_FRect dst{c.x - w * 0.5f, c.y - h * 0.5f, w, h};
    AddTurned(texture, content, src, dst, static_cast<double>(angle) * 180.0 / std::numbers::pi,
              mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE, tint);
    return;
  }
  // Sheared (a turned child of an unevenly scaled parent): two triangles carry the exact transform.
  const float pw = static_cast<float>(std::max(pageSize.x, 1));
  const float ph = static_cast<float>(std::max(pageSize.y, 1));
  const float u0 = static_cast<float>(src.x) / pw;
  const float u1 = static_cast<float>(src.x + src.w) / pw;
  const float v0 = static_cast<float>(src.y) / ph;
  const float v1 = static_cast<float>(src.y + src.h) / ph;
  const SDL_Vertex v[4] = {
      {m.Apply(rect.x0, rect.y1), tint, {u0, v0}},
      {m.Apply(rect.x1, rect.y1), tint, {u1, v0}},
      {m.Apply(rect.x1, rect.y0), tint, {u1, v1}},
      {m.Apply(rect.x0, rect.y0), tint, {u0, v1}},
  };
  AddTriangles(texture, content, v);
}

void Renderer::FillRect(const Affine& m, LocalRect rect, SDL_Color color) {
  if (color.a == 0 || rect.x1 <= rect.x0 || rect.y1 <= rect.y0) return;
  if (std::fabs(m.b) < kAxisEpsilon && std::fabs(m.c) < kAxisEpsilon) {
    const SDL_FPoint p = m.Apply(rect.x0, rect.y1);
    const SDL_FPoint q = m.Apply(rect.x1, rect.y0);
    const SDL_FRect dst{std::min(p.x, q.x), std::min(p.y, q.y), std::fabs(q.x - p.x), std::fabs(q.y - p.y)};
    AddFill(dst, color, true);
    return;
  }
  const SDL_Vertex v[4] = {
      {m.Apply(rect.x0, rect.y1), color, {0, 0}},
      {m.Apply(rect.x1, rect.y1), color, {0, 0}},
      {m.Apply(rect.x1, rect.y0), color, {0, 0}},
      {m.Apply(rect.x0, rect.y0), color, {0, 0}},
  };
  AddTriangles(nullptr, 0, v);
}

void Renderer::DrawPlaceholder(const std::string& name, const Affine& m, LocalRect rect) {
  ++_stats.placeholders;
  if (rect.x1 < rect.x0) std::swap(rect.x0, rect.x1);
  if (rect.y1 < rect.y0) std::swap(rect.y0, rect.y1);
  const SDL_Color fill = PlaceholderColor(name);
  FillRect(m, rect, {90, 70, 60, 230});
  const float border = 1.5f / std::max(std::hypot(m.a, m.b), 1e-3f);  // about a pixel and a half
  FillRect(m, {rect.x0 + border, rect.y0 + border, rect.x1 - border, rect.y1 - border}, fill);
  // The name, so whoever looks at the screen knows which picture is missing.
  const float wPx = (rect.x1 - rect.x0) * std::hypot(m.a, m.b);
  const float hPx = (rect.y1 - rect.y0) * std::hypot(m.c, m.d);
  if (wPx < 24.0f || hPx < 10.0f) return;
  const int pixels = std::clamp(static_cast<int>(hPx * 0.3f), 9, 14);
  const TextTexture* t = _text.GetPlain(name, pixels);
  if (t == nullptr || !PushClip(m, rect)) return;
  const SDL_FPoint c = m.Apply((rect.x0 + rect.x1) * 0.5f, (rect.y0 + rect.y1) * 0.5f);
  const SDL_FRect dst{c.x - static_cast<float>(t->w) * 0.5f, c.y - static_cast<float>(t->h) * 0.5f,
                      static_cast<float>(t->w), static_cast<float>(t->h)};
  AddCopy(t->texture, t->serial, {0, 0, t->w, t->h}, dst, {60, 40, 30, 255}, true);
  PopClip();
}

bool Renderer::PushClip(const Affine& m, LocalRect rect) {
  const SDL_FPoint corners[4] = {m.Apply(rect.x0, rect.y0), m.Apply(rect.x1, rect.y0), m.Apply(rect.x1, rect.y1),
                                 m.Apply(rect.x0, rect.y1)};
  float x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
  for (const SDL_FPoint& p : corners) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  const SDL_Rect mine{static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)),
                      static_cast<int>(std::ceil(x1) - std::floor(x0)), static_cast<int>(std::ceil(y1) - std::floor(y0))};
  SDL_Rect clip;
  // An empty clip rectangle would switch SDL's clipping off altogether, so empty means "skip".
  if (_clips.empty() || SDL_IntersectRect(&_clips.back(), &mine, &clip) == SDL_FALSE) return false;
  _clips.push_back(clip);
  return true;
}

void Renderer::PopClip() {
  if (_clips.size() > 1) _clips.pop_back();
}
