#pragma once
// The desktop's sound: SDL2_mixer behind the engine's AudioBackend. Clips are the .wav files of
// the audio folder, by file stem ("click", "money", "turntable", "main"). Every Play takes a free
// mixer channel; when all are busy the pool grows, so many effects in one frame never cut each
// other off.
//
// With no sound card the mixer is opened on SDL's dummy driver (clips then "play" silently and
// end on time, so the game behaves the same); when even that fails Open says so in one log line
// and the caller keeps the engine's silent backend.
#include <SDL_mixer.h>

#include <map>
#include <string>
#include <vector>

#include "engine/audio.h"

class MixerAudio final : public engine::AudioBackend {
 public:
  MixerAudio() = default;
  // Stops everything, frees the clips and closes the device; uninstalls itself if current.
  ~MixerAudio() override;
  MixerAudio(const MixerAudio&) = delete;
  MixerAudio& operator=(const MixerAudio&) = delete;

  // Opens the device and loads the clips of `folder` (the assets' audio folder when empty).
  bool Open(const std::string& folder = {});
  bool IsOpen() const { return _open; }
  // SDL's audio driver in use ("pulseaudio", "alsa", "dummy" ...), empty when closed.
  std::string DriverName() const;
  int ChannelCount() const { return static_cast<int>(_voices.size()); }
  int ClipCount() const { return static_cast<int>(_clips.size()); }

  Handle Play(const std::string& clipName, float volume, bool loop) override;
  void Stop(Handle handle) override;
  bool IsPlaying(Handle handle) const override;
  std::string ClipOf(Handle handle) const override;
  bool HasClip(const std::string& clipName) const override;

 private:
  // What a mixer channel was last given; the handle tells a finished clip from a newer one.
  struct Voice {
    Handle handle = 0;
    std::string clip;
  };

  bool OpenDevice();
  void LoadClips(const std::string& folder);
  int FreeChannel();
  // The channel playing `handle`, or -1.
  int ChannelOf(Handle handle) const;

  std::map<std::string, Mix_Chunk*> _clips;
  std::vector<Voice> _voices;  // one per mixer channel
  Handle _next = 0;
  bool _open = false;
};
