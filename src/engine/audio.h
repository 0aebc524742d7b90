#pragma once
// Sound playback as the game asks for it: clips by name, volume, loop, stop. The desktop front end
// installs a mixer behind this; headless (and with no sound device) the null backend keeps time
// without making a sound, so the game behaves the same either way.
#include <string>

namespace engine {

class AudioBackend {
 public:
  using Handle = int;  // 0 = nothing playing
  virtual ~AudioBackend() = default;
  // Starts the clip; 0 when the clip does not exist (the caller logs).
  virtual Handle Play(const std::string& clipName, float volume, bool loop) = 0;
  virtual void Stop(Handle handle) = 0;
  virtual bool IsPlaying(Handle handle) const = 0;
  // The clip a handle plays, empty once it has stopped.
  virtual std::string ClipOf(Handle handle) const = 0;
  virtual bool HasClip(const std::string& clipName) const = 0;

  // The backend the game plays through; a silent one until the front end installs its mixer.
  static AudioBackend& Current();
  static void SetCurrent(AudioBackend* backend);  // not owned; nullptr restores the silent one
};

}  // namespace engine
