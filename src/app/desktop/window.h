#pragma once
// The desktop window and what a finger (or mouse) does in it.
//
// PointerInput turns presses, moves and releases at canvas points into what a player expects of a
// phone screen: a tap reaches what HitTest finds topmost under the point, if the finger comes up
// over the same widget it went down on; a press that moves further than a small slop turns into a
// drag of the scroll view under the press (and is no tap any more); a released drag coasts and
// slows down; the wheel scrolls the view under the pointer. It keeps only pointers it re-finds in
// the tree before using them, so a widget destroyed mid-press is simply forgotten.
//
// DesktopWindow is the loop: events in, Engine::Tick with the measured frame time, draw, present.
#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/math.h"

namespace engine {
class InputField;
class Node;
class ScrollView;
class Selectable;
}  // namespace engine

class GameSession;

class PointerInput {
 public:
  // Canvas units a press may wander before it becomes a drag.
  static constexpr float kDragSlop = 12.0f;
  // Canvas units one wheel notch scrolls.
  static constexpr float kWheelStep = 60.0f;

  void Down(engine::Node* root, engine::Vec2 point);
  void Move(engine::Node* root, engine::Vec2 point);
  void Up(engine::Node* root, engine::Vec2 point);
  void Wheel(engine::Node* root, engine::Vec2 point, engine::Vec2 notches);
  // Once per frame after the game's tick: drag speed, coasting, and whether the pressed widget is
  // still under the finger.
  void Update(engine::Node* root, float dt);
  // Forgets the press and any coasting (the window lost focus, the game restarted).
  void Cancel();

  // The node of the widget held down while the finger is over it, for the pressed look.
  const engine::Node* PressedNode() const { return _pressedNode; }
  // The input field the last tap reached, once; the window then starts text entry.
  engine::InputField* TakeTappedField();
  bool Dragging() const { return _dragging; }
  bool Coasting() const { return _coasting != nullptr; }

 private:
  // Null when `view` is no longer an enabled scroll view in the tree.
  static engine::ScrollView* Alive(engine::Node* root, engine::ScrollView* view);

  bool _down = false;
  bool _dragging = false;
  engine::Vec2 _start;
  engine::Vec2 _last;
  engine::Vec2 _frameDelta;  // drag movement since the last Update
  engine::Vec2 _velocity;    // canvas units per second
  engine::Selectable* _pressed = nullptr;
  const engine::Node* _pressedNode = nullptr;
  engine::ScrollView* _view = nullptr;
  engine::ScrollView* _coasting = nullptr;
  engine::InputField* _tappedField = nullptr;
};

struct WindowOptions {
  std::string dataDir;  // where F12 screenshots go
  int width = 450;
  int height = 800;
};

class DesktopWindow {
 public:
  explicit DesktopWindow(WindowOptions options);
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  // A display is named in the environment (DISPLAY or WAYLAND_DISPLAY).
  static bool DisplayAvailable();
  // Opens the window; false (logged) when there is no display or no renderer at all.
  bool Open();
  // Plays `session` (already started with its scene) until the window is closed. Returns the
  // process exit code.
  int Run(GameSession& session);

  // The back key (Escape), when no field is being typed into: `onBack` if set, else
  // DefaultBackHandler, which closes the view on top (UIManager::CloseTop), and with no view open
  // only says so in the log.
  std::function<void()> onBack;
  static void DefaultBackHandler();

 private:
  void HandleEvent(const SDL_Event& event, GameSession& session);
  engine::Vec2 ToCanvas(int windowX, int windowY) const;
  // A finger's position comes as fractions of the window.
  engine::Vec2 FingerToCanvas(float x, float y) const;
  void StartTextEntry(engine::InputField* field);
  void EndTextEntry(bool commit);
  void Screenshot();

  WindowOptions _options;
  SDL_Window* _window = nullptr;
  SDL_Renderer* _sdl = nullptr;
  struct Parts;  // atlases, text, renderer, sound: made once the window exists
  std::unique_ptr<Parts> _parts;
  PointerInput _pointer;
  engine::InputField* _field = nullptr;  // being typed into
  std::string _typed;
  std::string _original;  // the field's text before typing, for Escape
  std::string _composition;
  bool _quit = false;
  bool _shotWanted = false;
  bool _fingerDown = false;
  SDL_FingerID _finger = 0;
};
