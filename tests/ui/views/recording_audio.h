#pragma once
// An audio backend that remembers every clip started. One-shots keep playing until the test lets
// them finish, so the player pool can be watched filling up.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/audio.h"

class RecordingAudio final : public engine::AudioBackend {
 public:
  struct Played {
    std::string clip;
    float volume;
    bool loop;
  };

  Handle Play(const std::string& clipName, float volume, bool loop) override {
    if (!HasClip(clipName)) return 0;
    const Handle h = ++_next;
    _playing[h] = clipName;
    _played.push_back({clipName, volume, loop});
    return h;
  }
  void Stop(Handle handle) override { _playing.erase(handle); }
  bool IsPlaying(Handle handle) const override { return _playing.count(handle) > 0; }
  std::string ClipOf(Handle handle) const override {
    auto it = _playing.find(handle);
    return it == _playing.end() ? std::string() : it->second;
  }
  bool HasClip(const std::string& clipName) const override { return clips.count(clipName) > 0; }

  // Every clip started so far, oldest first.
  const std::vector<Played>& PlayedClips() const { return _played; }
  int CountOf(const std::string& clip) const {
    int n = 0;
    for (const Played& p : _played) n += p.clip == clip ? 1 : 0;
    return n;
  }
  int PlayingCount(const std::string& clip) const {
    int n = 0;
    for (const auto& [handle, name] : _playing) n += name == clip ? 1 : 0;
    return n;
  }
  // Every clip that plays now comes to its end.
  void FinishAll() { _playing.clear(); }
  void ClearPlayed() { _played.clear(); }

  std::set<std::string> clips{"click", "money", "turntable", "main"};

 private:
  Handle _next = 0;
  std::map<Handle, std::string> _playing;
  std::vector<Played> _played;
};
