/*
 * Supplies the silent backend that stands in when no mixer is installed, and the pointer that
 * chooses between them.
 */
#include "engine/audio.h"

#include <map>

namespace engine {
namespace {

// Plays nothing; a one-shot clip counts as finished at once, a loop until stopped.
class SilentAudio final : public AudioBackend {
 public:
  Handle Play(const std::string& clipName, float, bool loop) override {
    // Handles start at 1, clear of the reserved 0. A one-shot gets one too but is not stored, so
    // IsPlaying is false for it at once.
    const Handle h = ++_next;
    if (loop) _loops[h] = clipName;
    return h;
  }
  void Stop(Handle handle) override { _loops.erase(handle); }
  bool IsPlaying(Handle handle) const override { return _loops.count(handle) > 0; }
  std::string ClipOf(Handle handle) const override {
    auto it = _loops.find(handle);
    return it == _loops.end() ? std::string() : it->second;
  }
  bool HasClip(const std::string&) const override { return true; }

 private:
  Handle _next = 0;
  std::map<Handle, std::string> _loops;
};

SilentAudio g_silent;
AudioBackend* g_current = nullptr;

}  // namespace

// Chosen anew on each call; a reference kept across SetCurrent still names the earlier backend.
AudioBackend& AudioBackend::Current() { return g_current ? *g_current : g_silent; }
void AudioBackend::SetCurrent(AudioBackend* backend) { g_current = backend; }

}  // namespace engine
