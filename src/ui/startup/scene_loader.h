#pragma once
// Switches the game's scenes: "start" first, then "main" once the start flow is done. It lives on
// the run-wide services node, outside both scenes, so a scene load never takes it along. (The
// frame rate and the single finger it would also set are the window's business here.)
#include <string>

#include "engine/engine.h"
#include "engine/singleton.h"

namespace engine {
class Node;
}

class SceneLoader : public engine::SingletonBehaviour<SceneLoader> {
 public:
  static constexpr const char* MAIN = "main";
  static constexpr const char* START = "start";

  // The run's first scene; null (logged) when it cannot be loaded.
  engine::Node* LoadStart();
  // Replaces the current scene with "main": the start music stops and the main music starts
  // (0.8, looping; the music switch has the last word). The main scene comes in at the end of
  // the frame, after the start scene has gone, so that its services take their singleton slots.
  // A second call before then does nothing.
  void Load();
  // Back to "start", the same way (nothing calls it yet).
  void Reload();

  engine::Node* CurrentScene() const { return _scene; }
  bool InMain() const { return _inMain; }
  // A scene is on its way in (at the end of this frame).
  bool Loading() const { return _pending != 0; }

 protected:
  void OnDestroy() override;

 private:
  // The current scene goes now (at the end of this frame); `name` comes in after it.
  void Switch(const char* name);
  void FinishSwitch(const std::string& name);

  engine::Node* _scene = nullptr;
  bool _inMain = false;
  engine::Engine* _engine = nullptr;
  engine::Engine::EndOfFrameId _pending = 0;
};
