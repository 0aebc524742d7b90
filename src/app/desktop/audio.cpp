#include "app/desktop/audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/log.h"
#include "engine/resources.h"

namespace {

constexpr int kFirstChannels = 8;
constexpr int kRate = 44100;
constexpr int kChunkBytes = 1024;
// On the silent driver nobody hears the latency, and each buffer wakes its thread: a buffer of
// 23 ms instead of 6 keeps clip timing well inside a frame or two for a quarter of the wake-ups.
constexpr int kSilentChunkBytes = 4096;

// Without a sound card node or a sound server socket there is nothing to open, and trying makes
// ALSA print a screenful to stderr: go straight to the dummy driver then.
bool SoundDeviceLikely() {
  std::error_code ec;
  if (std::filesystem::exists("/dev/snd", ec)) return true;
  if (std::getenv("PULSE_SERVER") != nullptr) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr) return false;
  const std::string dir = runtime;
  return std::filesystem::exists(dir + "/pulse/native", ec) || std::filesystem::exists(dir + "/pipewire-0", ec);
}

bool TryOpen() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  const char* driver = SDL_GetCurrentAudioDriver();
  const bool silent = driver != nullptr && std::string(driver) == "dummy";
  if (Mix_OpenAudio(kRate, MIX_DEFAULT_FORMAT, 2, silent ? kSilentChunkBytes : kChunkBytes) == 0) return true;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return false;
}

}  // namespace

MixerAudio::~MixerAudio() {
  if (&engine::AudioBackend::Current() == this) engine::AudioBackend::SetCurrent(nullptr);
  if (!_open) return;
  Mix_HaltChannel(-1);
  for (auto& [name, chunk] : _clips) Mix_FreeChunk(chunk);
  _clips.clear();
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool MixerAudio::OpenDevice() {
  const char* chosen = std::getenv("SDL_AUDIODRIVER");
  const bool tryDevice = (chosen != nullptr && *chosen != '\0') || SoundDeviceLikely();
  if (tryDevice && TryOpen()) return true;
  const std::string first = tryDevice ? SDL_GetError() : "no sound card or sound server found";
  if (chosen == nullptr || std::string(chosen) != "dummy") {
    // No card (a server, a container): the dummy driver keeps clip timing, so the game's "is the
    // music still playing" questions get the same answers as on a real machine.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (TryOpen()) {
      engine::Log::Warn("sound: no audio device (" + first + "); playing on the silent dummy driver");
      return true;
    }
  }
  engine::Log::Warn("sound: no audio device and no dummy driver (" + first + "); the game is silent");
  return false;
}

bool MixerAudio::Open(const std::string& folder) {
  if (_open) return true;
  if (!OpenDevice()) return false;
  _open = true;
  _voices.assign(static_cast<size_t>(Mix_AllocateChannels(kFirstChannels)), Voice{});
  LoadClips(folder.empty() ? engine::Resources::Root() + "/audio" : folder);
  return true;
}

void MixerAudio::LoadClips(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    engine::Log::Warn("sound: no clip folder " + folder + "; nothing to play");
    return;
  }
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().extension() == ".wav") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    Mix_Chunk* chunk = Mix_LoadWAV(f.string().c_str());
    if (chunk == nullptr) {
      engine::Log::Error("sound: clip " + f.string() + " does not load (" + Mix_GetError() + "); skipped");
      continue;
    }
    const std::string name = f.stem().string();
    if (auto it = _clips.find(name); it != _clips.end()) Mix_FreeChunk(it->second);
    _clips[name] = chunk;
  }
}

std::string MixerAudio::DriverName() const {
  if (!_open) return {};
  const char* d = SDL_GetCurrentAudioDriver();
  return d != nullptr ? d : "";
}

int MixerAudio::FreeChannel() {
  for (size_t ch = 0; ch < _voices.size(); ++ch)
    if (Mix_Playing(static_cast<int>(ch)) == 0) return static_cast<int>(ch);
  // Every channel busy: grow instead of cutting a clip short.
  const int before = static_cast<int>(_voices.size());
  const int now = Mix_AllocateChannels(std::max(kFirstChannels, before * 2));
  if (now <= before) return -1;
  _voices.resize(static_cast<size_t>(now));
  return before;
}

engine::AudioBackend::Handle MixerAudio::Play(const std::string& clipName, float volume, bool loop) {
  if (!_open) return 0;
  auto clip = _clips.find(clipName);
  if (clip == _clips.end()) return 0;
  const int ch = FreeChannel();
  if (ch < 0) {
    engine::Log::Error("sound: no mixer channel free for \"" + clipName + "\"");
    return 0;
  }
  const float v = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
  Mix_Volume(ch, static_cast<int>(std::lround(v * MIX_MAX_VOLUME)));
  if (Mix_PlayChannel(ch, clip->second, loop ? -1 : 0) < 0) {
    engine::Log::Error("sound: \"" + clipName + "\" does not play (" + Mix_GetError() + ")");
    return 0;
  }
  Voice& voice = _voices[static_cast<size_t>(ch)];
  voice.handle = ++_next;
  voice.clip = clipName;
  return voice.handle;
}

int MixerAudio::ChannelOf(Handle handle) const {
  if (handle == 0) return -1;
  for (size_t ch = 0; ch < _voices.size(); ++ch)
    if (_voices[ch].handle == handle) return static_cast<int>(ch);
  return -1;
}

void MixerAudio::Stop(Handle handle) {
  const int ch = ChannelOf(handle);
  if (ch < 0) return;
  Mix_HaltChannel(ch);
  _voices[static_cast<size_t>(ch)] = Voice{};
}

bool MixerAudio::IsPlaying(Handle handle) const {
  const int ch = ChannelOf(handle);
  return ch >= 0 && Mix_Playing(ch) != 0;
}

std::string MixerAudio::ClipOf(Handle handle) const {
  return IsPlaying(handle) ? _voices[static_cast<size_t>(ChannelOf(handle))].clip : std::string();
}

bool MixerAudio::HasClip(const std::string& clipName) const { return _clips.count(clipName) > 0; }
