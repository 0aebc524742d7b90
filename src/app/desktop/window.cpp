#include "app/desktop/window.h"

#include <SDL_image.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <utility>

#include "app/desktop/audio.h"
#include "app/game_session.h"
#include "app/desktop/renderer.h"
#include "app/desktop/screenshot.h"
#include "app/desktop/sprites.h"
#include "app/desktop/text_renderer.h"
#include "core/media/mask.h"
#include "engine/engine.h"
#include "engine/hit_test.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/resources.h"
#include "engine/settings.h"
#include "engine/widgets.h"
#include "ui/views/ui_manager.h"

namespace {

// True when the current GL context draws on the CPU (Mesa's llvmpipe or softpipe, or a named
// software rasteriser).
bool IsSoftwareGl() {
  if (SDL_GL_GetCurrentContext() == nullptr) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return false;
  const unsigned char* name = getString(0x1F01);  // GL_RENDERER
  if (name == nullptr) return false;
  const std::string renderer(reinterpret_cast<const char*>(name));
  return renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos ||
         renderer.find("Software") != std::string::npos;
}

// Whether this display's GL draws on the CPU, asked of a short-lived child process: a GL context
// leaves its driver's threads and tens of megabytes behind even once destroyed, and a window that
// ends on our software renderer should never have had one. Empty when the child could not tell
// (no GL at all, a crash, no answer within `timeoutSeconds`).
std::optional<bool> ProbeSoftwareGl(int64_t timeoutSeconds) {
  std::fflush(nullptr);  // the child leaves by _exit, but nothing buffered may be written twice
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    int code = 2;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
      if (SDL_Window* window = SDL_CreateWindow("probe", 0, 0, 16, 16, SDL_WINDOW_HIDDEN)) {
        if (SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) != nullptr) code = IsSoftwareGl() ? 1 : 0;
      }
    }
    _exit(code);
  }
  const Uint64 start = SDL_GetTicks64();
  const Uint64 limit = static_cast<Uint64>(std::max<int64_t>(timeoutSeconds, 1)) * 1000;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0) return std::nullopt;
    if (SDL_GetTicks64() - start > limit) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      engine::Log::Warn("window: the GL probe gave no answer in time (renderer.probeTimeoutSeconds)");
      return std::nullopt;
    }
    SDL_Delay(5);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return std::nullopt;
  return WEXITSTATUS(status) == 1;
}

}  // namespace

namespace {

// A flick slows to this fraction of its speed every second, as on a phone's lists.
constexpr float kDeceleration = 0.135f;
// Below this (canvas units per second) a coasting view stops.
constexpr float kMinCoastSpeed = 20.0f;
// The longest frame handed to the game: after a stall (a dragged window, a debugger) the game
// resumes instead of jumping ahead.
constexpr float kMaxFrame = 0.25f;
// Without vsync the loop sleeps to about this frame time rather than spin a core.
constexpr double kFrameSeconds = 1.0 / 60.0;

template <class T>
bool InTree(const engine::Node* node, const T* wanted) {
  if (node == nullptr || !node->ActiveSelf()) return false;
  for (int i = 0; i < node->ComponentCount(); ++i)
    if (node->GetComponentAt(i) == wanted) return wanted->enabled();
  for (int i = 0; i < node->ChildCount(); ++i)
    if (InTree(node->GetChild(i), wanted)) return true;
  return false;
}

engine::ScrollView* ScrollViewAt(engine::Node* root, engine::Vec2 point) {
  engine::Node* n = engine::HitTest::TopmostNodeAt(root, point, [](const engine::Node& node) {
    const auto* v = node.GetComponent<engine::ScrollView>();
    return v != nullptr && v->enabled();
  });
  return n != nullptr ? n->GetComponent<engine::ScrollView>() : nullptr;
}

size_t CodePoints(const std::string& s) {
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

void PopCodePoint(std::string& s) {
  while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
  if (!s.empty()) s.pop_back();
}

bool DisplayNamed() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

// --- PointerInput ------------------------------------------------------------------------------

engine::ScrollView* PointerInput::Alive(engine::Node* root, engine::ScrollView* view) {
  return view != nullptr && InTree(root, view) ? view : nullptr;
}

void PointerInput::Down(engine::Node* root, engine::Vec2 point) {
  // A finger on a coasting list stops it, and that touch is a new press.
  _coasting = nullptr;
  _velocity = {};
  _down = true;
  _dragging = false;
  _start = _last = point;
  _frameDelta = {};
  _pressed = engine::HitTest::TopmostSelectableAt(root, point);
  _pressedNode = _pressed != nullptr ? _pressed->node() : nullptr;
  _view = ScrollViewAt(root, point);
}

void PointerInput::Move(engine::Node* root, engine::Vec2 point) {
  if (!_down) return;
  const engine::Vec2 delta = point - _last;
  _last = point;
  if (!_dragging) {
    if (_view == nullptr || (point - _start).Length() <= kDragSlop) return;
    _view = Alive(root, _view);
    if (_view == nullptr) return;
    // From here on it is a drag, not a tap: the button under the finger lets go.
    _dragging = true;
    _pressed = nullptr;
    _pressedNode = nullptr;
    _view->OnBeginDrag(point - _start);
    _frameDelta += point - _start;
    return;
  }
  _view = Alive(root, _view);
  if (_view == nullptr) {
    _dragging = false;
    return;
  }
  _view->OnDrag(delta);
  _frameDelta += delta;
}

void PointerInput::Up(engine::Node* root, engine::Vec2 point) {
  if (!_down) return;
  _down = false;
  if (_dragging) {
    _dragging = false;
    if (engine::ScrollView* view = Alive(root, _view)) {
      view->OnEndDrag(point - _last);
      if (_velocity.Length() > kMinCoastSpeed) _coasting = view;
    }
  } else if (_pressed != nullptr) {
    // A tap counts where the finger comes up, on the widget it went down on.
    engine::Selectable* under = engine::HitTest::TopmostSelectableAt(root, point);
    if (under == _pressed) {
      if (auto* field = dynamic_cast<engine::InputField*>(under)) _tappedField = field;
      under->Press();
    }
  }
  _pressed = nullptr;
  _pressedNode = nullptr;
  _view = nullptr;
}

void PointerInput::Wheel(engine::Node* root, engine::Vec2 point, engine::Vec2 notches) {
  if (engine::ScrollView* view = ScrollViewAt(root, point)) view->OnScroll(notches * kWheelStep);
}

void PointerInput::Update(engine::Node* root, float dt) {
  if (!(dt > 0.0f)) return;
  if (_down && _dragging) {
    const engine::Vec2 now = _frameDelta * (1.0f / dt);
    const float k = std::min(1.0f, dt * 10.0f);
    _velocity = _velocity + (now - _velocity) * k;
    _frameDelta = {};
  } else if (_down && _pressed != nullptr) {
    // The pressed look holds only while the finger stays on the widget (and the widget exists).
    engine::Selectable* under = engine::HitTest::TopmostSelectableAt(root, _last);
    _pressedNode = under == _pressed ? _pressed->node() : nullptr;
  }
  if (_coasting != nullptr) {
    _coasting = Alive(root, _coasting);
    _velocity = _velocity * std::pow(kDeceleration, dt);
    if (_coasting == nullptr || _velocity.Length() < kMinCoastSpeed) {
      _coasting = nullptr;
      _velocity = {};
      return;
    }
    // The wheel's way of moving the view: the content goes the other way of the delta.
    _coasting->OnScroll(_velocity * -dt);
  }
}

void PointerInput::Cancel() {
  _down = false;
  _dragging = false;
  _pressed = nullptr;
  _pressedNode = nullptr;
  _view = nullptr;
  _coasting = nullptr;
  _velocity = {};
  _tappedField = nullptr;
}

engine::InputField* PointerInput::TakeTappedField() {
  engine::InputField* f = _tappedField;
  _tappedField = nullptr;
  return f;
}

// --- DesktopWindow -----------------------------------------------------------------------------

struct DesktopWindow::Parts {
  explicit Parts(SDL_Renderer* renderer) : sprites(renderer), text(renderer), draw(renderer, sprites, text) {}
  Sprites sprites;
  TextRenderer text;
  Renderer draw;
  MixerAudio audio;
  bool vsync = false;
  bool software = false;
};

DesktopWindow::DesktopWindow(WindowOptions options) : _options(std::move(options)) {}

DesktopWindow::~DesktopWindow() {
  _parts.reset();  // textures and the mixer before the renderer and SDL
  if (_sdl != nullptr) SDL_DestroyRenderer(_sdl);
  if (_window != nullptr) SDL_DestroyWindow(_window);
  // SDL's video stays up until the process ends: stopping it unloads the X libraries, which
  // strands what they still hold, and a later window in the same run would load them again.
}

bool DesktopWindow::DisplayAvailable() { return DisplayNamed(); }

void DesktopWindow::DefaultBackHandler() {
  // While the mask is up the game takes no input at all, the back key included: the view under it
  // is the one waiting for the host's answer.
  if (const Mask* mask = Mask::Instance(); mask != nullptr && mask->Showing()) {
    engine::Log::Info("back key: held while the input mask is up");
    return;
  }
  UIManager* ui = UIManager::Instance();
  if (ui != nullptr && ui->CloseTop()) return;
  engine::Log::Info("back key: no view is open to close");
}

namespace {

// The window's icon is the desktop entry's (assets/icon.png); without it the window manager's
// default stays, with one line.
void SetIcon(SDL_Window* window) {
  const std::string path = engine::Resources::Root() + "/icon.png";
  SDL_Surface* icon = IMG_Load(path.c_str());
  if (icon == nullptr) {
    engine::Log::Warn("window: no icon (" + path + ": " + IMG_GetError() + ")");
    return;
  }
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace

bool DesktopWindow::Open() {
  if (!DisplayAvailable()) {
    engine::Log::Warn("window: no display (DISPLAY and WAYLAND_DISPLAY are unset)");
    return false;
  }
  const std::string choice = engine::Settings::Get("renderer", "auto");
  bool accelerated = choice != "software";
  if (choice == "auto") {
    // A "hardware" renderer that is really a software GL (no GPU, a virtual X server) costs a whole
    // core; our own software path is several times cheaper there. Asked before this process
    // touches the display, so its own window never gets a GL context it would not use.
    const std::optional<bool> softwareGl = ProbeSoftwareGl(engine::Settings::GetInt("renderer.probeTimeoutSeconds", 5));
    if (!softwareGl.has_value()) {
      engine::Log::Info("window: the GL driver could not be asked; using the software renderer");
      accelerated = false;
    } else if (*softwareGl) {
      engine::Log::Info("window: the GL driver renders in software; using the software renderer");
      accelerated = false;
    }
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    engine::Log::Warn(std::string("window: no video (") + SDL_GetError() + ")");
    return false;
  }
  _window = SDL_CreateWindow("Dumpling House", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, _options.width,
                             _options.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (_window == nullptr) {
    engine::Log::Warn(std::string("window: cannot be opened (") + SDL_GetError() + ")");
    return false;
  }
  SDL_SetWindowMinimumSize(_window, 180, 320);
  SetIcon(_window);
  bool vsync = true;
  if (accelerated) _sdl = SDL_CreateRenderer(_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (_sdl == nullptr) {
    engine::Log::Info("window: drawing in software");
    // The window's own surface, not a GL texture behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    _sdl = SDL_CreateRenderer(_window, -1, SDL_RENDERER_SOFTWARE);
    vsync = false;
  }
  if (_sdl == nullptr) {
    engine::Log::Warn(std::string("window: no renderer at all (") + SDL_GetError() + ")");
    return false;
  }
  _parts = std::make_unique<Parts>(_sdl);
  _parts->vsync = vsync;
  SDL_RendererInfo info;
  _parts->software = SDL_GetRendererInfo(_sdl, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  _parts->sprites.LoadFolder();
  _parts->text.Open();
  if (_parts->audio.Open()) engine::AudioBackend::SetCurrent(&_parts->audio);
  // SDL starts with text input on; the game wants it only while a field is being typed into.
  SDL_StopTextInput();
  return true;
}

engine::Vec2 DesktopWindow::ToCanvas(int windowX, int windowY) const {
  int ww = 1, wh = 1, ow = 1, oh = 1;
  SDL_GetWindowSize(_window, &ww, &wh);
  SDL_GetRendererOutputSize(_sdl, &ow, &oh);
  // On a high-density screen the picture has more pixels than the window has points.
  const SDL_FPoint pixel{static_cast<float>(windowX) * static_cast<float>(ow) / static_cast<float>(std::max(ww, 1)),
                         static_cast<float>(windowY) * static_cast<float>(oh) / static_cast<float>(std::max(wh, 1))};
  return CanvasView::Fit(ow, oh).ToCanvas(pixel);
}

engine::Vec2 DesktopWindow::FingerToCanvas(float x, float y) const {
  int ww = 1, wh = 1;
  SDL_GetWindowSize(_window, &ww, &wh);
  return ToCanvas(static_cast<int>(x * static_cast<float>(ww)), static_cast<int>(y * static_cast<float>(wh)));
}

int DesktopWindow::Run(GameSession& session) {
  if (_parts == nullptr || session.GetEngine() == nullptr) return 1;
  const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
  Uint64 previous = SDL_GetPerformanceCounter();
  // A frame equal to the last is not presented again, but the window still shows a fresh one this
  // often, in case whatever composes the screen dropped what it had.
  const double idlePresent = std::max(engine::Settings::GetDouble("renderer.idlePresentSeconds", 1.0), 0.0);
  Uint64 presented = previous;
  while (!_quit) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) HandleEvent(event, session);
    if (_quit) break;

    // The window owns the real clock; the game only ever sees the frame time.
    const Uint64 now = SDL_GetPerformanceCounter();
    const float dt = std::min(static_cast<float>(static_cast<double>(now - previous) / frequency), kMaxFrame);
    previous = now;
    engine::Engine* game = session.GetEngine();
    if (game == nullptr) break;
    game->Tick(dt);

    engine::Node* root = game->Root();
    _pointer.Update(root, dt);
    if (_field != nullptr && !InTree(root, _field)) {
      _field = nullptr;  // its popup closed under the typing
      SDL_StopTextInput();
    }
    if (engine::InputField* tapped = _pointer.TakeTappedField()) StartTextEntry(tapped);

    _parts->draw.SetPressed(_pointer.PressedNode());
    _parts->draw.SetEditing(_field, _composition);
    // The software renderer draws into the window's surface, which a new size replaces.
    _parts->draw.SetSurface(_parts->software ? SDL_GetWindowSurface(_window) : nullptr);
    bool fresh = _parts->draw.Draw(root);
    const bool due = static_cast<double>(now - presented) / frequency >= idlePresent;
    // The software renderer's output keeps its pixels after a present; a GPU's back buffer does not.
    if (!fresh && (_shotWanted || due) && !_parts->software) {
      _parts->draw.Repaint();
      fresh = true;
    }
    if (_shotWanted) {
      _shotWanted = false;
      Screenshot();  // read back before presenting: after it the back buffer is undefined
    }
    if (fresh || due) {
      SDL_RenderPresent(_sdl);
      presented = now;
    }

    // Pace to the frame rate even when vsync was asked for: some drivers (a virtual X server, a
    // software GL) accept the flag and never wait, and the loop would spin a whole core.
    const double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / frequency;
    if (spent < kFrameSeconds) SDL_Delay(static_cast<Uint32>((kFrameSeconds - spent) * 1000.0));
  }
  return 0;
}

void DesktopWindow::HandleEvent(const SDL_Event& event, GameSession& session) {
  engine::Engine* game = session.GetEngine();
  engine::Node* root = game != nullptr ? game->Root() : nullptr;
  if (root == nullptr) return;
  switch (event.type) {
    case SDL_QUIT:
      _quit = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) _pointer.Cancel();
      // What the window showed may be gone (uncovered, resized, restored): the next frame is
      // painted and presented whole.
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          event.window.event == SDL_WINDOWEVENT_SHOWN || event.window.event == SDL_WINDOWEVENT_RESTORED)
        _parts->draw.Invalidate();
      break;
    case SDL_FINGERDOWN:
      // One finger plays; a second one is ignored until the first lifts, as on the phone.
      if (!_fingerDown) {
        _fingerDown = true;
        _finger = event.tfinger.fingerId;
        const engine::Vec2 p = FingerToCanvas(event.tfinger.x, event.tfinger.y);
        if (_field != nullptr && !engine::HitTest::Contains(*_field->node(), p)) EndTextEntry(true);
        _pointer.Down(root, p);
      }
      break;
    case SDL_FINGERMOTION:
      if (_fingerDown && event.tfinger.fingerId == _finger)
        _pointer.Move(root, FingerToCanvas(event.tfinger.x, event.tfinger.y));
      break;
    case SDL_FINGERUP:
      if (_fingerDown && event.tfinger.fingerId == _finger) {
        _fingerDown = false;
        _pointer.Up(root, FingerToCanvas(event.tfinger.x, event.tfinger.y));
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      // SDL also reports a touch as a mouse; the finger events above already took it.
      if (event.button.which == SDL_TOUCH_MOUSEID) break;
      if (event.button.button == SDL_BUTTON_LEFT) {
        const engine::Vec2 p = ToCanvas(event.button.x, event.button.y);
        // Tapping away from the field being typed into finishes the typing.
        if (_field != nullptr && !engine::HitTest::Contains(*_field->node(), p)) EndTextEntry(true);
        _pointer.Down(root, p);
      }
      break;
    case SDL_MOUSEMOTION:
      if (event.motion.which != SDL_TOUCH_MOUSEID && (event.motion.state & SDL_BUTTON_LMASK) != 0) _pointer.Move(root, ToCanvas(event.motion.x, event.motion.y));
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.which != SDL_TOUCH_MOUSEID && event.button.button == SDL_BUTTON_LEFT) _pointer.Up(root, ToCanvas(event.button.x, event.button.y));
      break;
    case SDL_MOUSEWHEEL: {
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      _pointer.Wheel(root, ToCanvas(x, y), {event.wheel.preciseX * flip, event.wheel.preciseY * flip});
      break;
    }
    case SDL_TEXTINPUT:
      if (_field != nullptr) {
        _composition.clear();
        const std::string more = event.text.text;
        const int limit = _field->characterLimit;
        if (limit > 0 && CodePoints(_typed) + CodePoints(more) > static_cast<size_t>(limit)) break;
        _typed += more;
        _field->SetText(_typed);
      }
      break;
    case SDL_TEXTEDITING:
      if (_field != nullptr) _composition = event.edit.text;
      break;
    case SDL_KEYDOWN:
      switch (event.key.keysym.sym) {
        case SDLK_ESCAPE:
          if (_field != nullptr) {
            EndTextEntry(false);
          } else if (onBack) {
            onBack();
          } else {
            DefaultBackHandler();
          }
          break;
        case SDLK_F12:
          _shotWanted = true;
          break;
        case SDLK_BACKSPACE:
          if (_field != nullptr && _composition.empty()) {
            PopCodePoint(_typed);
            _field->SetText(_typed);
          }
          break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
          if (_field != nullptr && _composition.empty()) EndTextEntry(true);
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

void DesktopWindow::StartTextEntry(engine::InputField* field) {
  if (field == _field) return;
  if (_field != nullptr) EndTextEntry(true);
  _field = field;
  _typed = field->text();
  _original = field->text();
  _composition.clear();
  // The IME's candidate list opens next to the field.
  const engine::Node* n = field->node();
  const engine::Vec3 c = n->WorldPosition();
  const engine::Vec2 half = n->Size() * 0.5f;
  int ww = 1, wh = 1, ow = 1, oh = 1;
  SDL_GetWindowSize(_window, &ww, &wh);
  SDL_GetRendererOutputSize(_sdl, &ow, &oh);
  const CanvasView view = CanvasView::Fit(ow, oh);
  const SDL_FPoint tl = view.ToPixel({c.x - half.x, c.y + half.y});
  const SDL_FPoint br = view.ToPixel({c.x + half.x, c.y - half.y});
  const float kx = static_cast<float>(ww) / static_cast<float>(std::max(ow, 1));
  const float ky = static_cast<float>(wh) / static_cast<float>(std::max(oh, 1));
  SDL_Rect rect{static_cast<int>(tl.x * kx), static_cast<int>(tl.y * ky), static_cast<int>((br.x - tl.x) * kx),
                static_cast<int>((br.y - tl.y) * ky)};
  SDL_SetTextInputRect(&rect);
  SDL_StartTextInput();
}

void DesktopWindow::EndTextEntry(bool commit) {
  if (_field == nullptr) return;
  engine::InputField* field = _field;
  _field = nullptr;
  _composition.clear();
  SDL_StopTextInput();
  if (commit) {
    field->EndEdit(_typed);
  } else {
    field->SetText(_original);  // Escape gives the text back as it was
  }
}

void DesktopWindow::Screenshot() {
  const std::string path = NextScreenshotPath(_options.dataDir);
  if (SaveRendererPng(_sdl, path)) {
    engine::Log::Info("screenshot saved: " + path);
    std::cout << "screenshot: " << path << std::endl;
  }
}
