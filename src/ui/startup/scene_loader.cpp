/*
 * Holds one current scene and swaps it in two halves: Switch destroys the old one at once and
 * books FinishSwitch for the end of the frame, which loads the next. A nonzero _pending marks the
 * time between and turns further switches away. LoadStart loads directly, without that wait.
 */
#include "ui/startup/scene_loader.h"

#include "core/media/audio_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"

namespace {

constexpr const char* kMainMusic = "main";
constexpr float kMainMusicVolume = 0.8f;

}  // namespace

engine::Node* SceneLoader::LoadStart() {
  if (_scene != nullptr) engine::Destroy(_scene);
  _inMain = false;
  _scene = engine::SceneLoader::Load(START);
  if (_scene == nullptr) engine::Log::Error("the start scene could not be loaded");
  return _scene;
}

void SceneLoader::Load() {
  if (_pending != 0) return;
  if (AudioManager* audio = AudioManager::Instance()) audio->StopLogin();
  Switch(MAIN);
}

void SceneLoader::Reload() {
  if (_pending != 0) return;
  Switch(START);
}

void SceneLoader::Switch(const char* name) {
  _engine = engine::Engine::Current();
  if (_engine == nullptr) {
    engine::Log::Error(std::string("SceneLoader: no engine to load the scene ") + name + " in");
    return;
  }
  if (_scene != nullptr) engine::Destroy(_scene);
  _scene = nullptr;
  _inMain = false;
  // A copy for the callback, which runs after this call has returned.
  const std::string next = name;
  _pending = _engine->AddEndOfFrame([this, next] { FinishSwitch(next); });
}

void SceneLoader::FinishSwitch(const std::string& name) {
  // Unregistered first, so one switch loads one scene; _pending at 0 also allows another attempt
  // if the load fails.
  if (_engine != nullptr) _engine->RemoveEndOfFrame(_pending);
  _pending = 0;
  _scene = engine::SceneLoader::Load(name);
  if (_scene == nullptr) {
    engine::Log::Error("the " + name + " scene could not be loaded");
    return;
  }
  if (name != MAIN) return;
  _inMain = true;
  if (AudioManager* audio = AudioManager::Instance()) {
    audio->PlayAudio(kMainMusic, kMainMusicVolume, true);
  } else {
    engine::Log::Warn("the main scene has no AudioManager: no music");
  }
}

void SceneLoader::OnDestroy() {
  // The booked callback holds this pointer, so it must not outlive the component.
  if (_engine != nullptr && _pending != 0) _engine->RemoveEndOfFrame(_pending);
  _pending = 0;
}

DH_SCENE_COMPONENT(SceneLoader)
