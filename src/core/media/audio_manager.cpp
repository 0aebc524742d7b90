/*
 * Plays named clips on a growing pool of players and keeps the music and effect switches in the
 * preference store. Awake loads the switches and clip names, so it must run before anything plays;
 * until then each name counts as unknown. PlayAudio and PlayEffectAudio check their own switch and
 * then share Play, which takes a player, checks the clip and stores the backend's handle. Stopping
 * and querying search the pool by clip name. A handle of 0 marks a player without a sound.
 */
#include "core/media/audio_manager.h"

#include "engine/log.h"
#include "engine/prefs_store.h"
#include "engine/scene.h"

namespace {

constexpr const char* kSoundKey = "sound";
constexpr const char* kSoundEffectKey = "soundEffect";
constexpr const char* kMainClip = "main";

}  // namespace

void AudioManager::BindScene(engine::SceneBinder& binder) { binder.Value("AudioClipList", AudioClipList); }

void AudioManager::Awake() {
  engine::PrefsStore& store = engine::PrefsStore::Current();
  // The default of 0 means on, so a first run without stored values starts with music and effects
  // enabled.
  _soundIsOn = store.GetInt(kSoundKey, 0);
  _soundEffectIsOn = store.GetInt(kSoundEffectKey, 0);
  _dic.clear();
  for (const std::string& name : AudioClipList) {
    // The map serves as a set of known names; a repeated name changes nothing beyond the warning.
    if (!_dic.emplace(name, name).second) engine::Log::Warn("audio clip " + name + " is listed twice");
  }
}

void AudioManager::OnDestroy() {
  // Loops must not outlive the scene that started them.
  engine::AudioBackend& backend = engine::AudioBackend::Current();
  for (AudioSource& source : _audioSourceList) {
    if (source.handle != 0 && backend.IsPlaying(source.handle)) backend.Stop(source.handle);
    source.handle = 0;
  }
}

std::string AudioManager::GetClip(const std::string& clipName) const {
  // A clip has to be both listed in the scene and present in the backend; either one missing
  // counts as not found.
  if (_dic.find(clipName) == _dic.end() || !engine::AudioBackend::Current().HasClip(clipName)) {
    engine::Log::Error("audio is not found 404 : " + clipName);
    return {};
  }
  return clipName;
}

void AudioManager::PlayEffectAudio(const std::string& audioName, float volume, bool loop) {
  // The flag is inverted against its name: any value other than 0 means effects are off.
  if (_soundEffectIsOn != 0) return;
  Play(audioName, volume, loop);
}

void AudioManager::PlayAudio(const std::string& audioName, float volume, bool loop) {
  if (_soundIsOn != 0) return;
  Play(audioName, volume, loop);
}

// The result refers into the vector, so it holds only until the next call that adds a player. Play
// fills it in at once and does not keep it.
AudioManager::AudioSource& AudioManager::FreeSource() {
  const engine::AudioBackend& backend = engine::AudioBackend::Current();
  for (AudioSource& source : _audioSourceList) {
    // A player whose sound has ended still holds its old handle, so the backend is asked before it
    // is reused.
    if (source.handle == 0 || !backend.IsPlaying(source.handle)) return source;
  }
  // Every player is busy: one more, so that no sound cuts another off.
  _audioSourceList.emplace_back();
  return _audioSourceList.back();
}

void AudioManager::Play(const std::string& audioName, float volume, bool loop) {
  AudioSource& source = FreeSource();
  const std::string clip = GetClip(audioName);
  // An unknown clip still takes its player, which then stays silent.
  source.handle = clip.empty() ? 0 : engine::AudioBackend::Current().Play(clip, volume, loop);
}

void AudioManager::StopFirst(const std::string& clipName) {
  engine::AudioBackend& backend = engine::AudioBackend::Current();
  for (AudioSource& source : _audioSourceList) {
    if (source.handle != 0 && backend.ClipOf(source.handle) == clipName) {
      backend.Stop(source.handle);
      source.handle = 0;
      return;
    }
  }
}

bool AudioManager::IsPlaying(const std::string& clipName) const {
  const engine::AudioBackend& backend = engine::AudioBackend::Current();
  for (const AudioSource& source : _audioSourceList) {
    if (source.handle != 0 && backend.IsPlaying(source.handle) && backend.ClipOf(source.handle) == clipName)
      return true;
  }
  return false;
}

void AudioManager::ChangeSoundStates(bool isOn) {
  // Must be set before PlayMain, which goes through PlayAudio and would stay silent if the old off
  // value were still there.
  _soundIsOn = isOn ? 0 : 1;
  if (isOn) {
    PlayMain();
  } else {
    StopMain();
  }
  engine::PrefsStore& store = engine::PrefsStore::Current();
  store.SetInt(kSoundKey, _soundIsOn);
  store.Flush();
}

void AudioManager::ChangeSoundEffectStates(bool isOn) {
  // Effects already sounding run out on their own.
  _soundEffectIsOn = isOn ? 0 : 1;
  engine::PrefsStore& store = engine::PrefsStore::Current();
  store.SetInt(kSoundEffectKey, _soundEffectIsOn);
  store.Flush();
}

void AudioManager::PlayMoney() { PlayEffectAudio("money", 0.25f, false); }
void AudioManager::Roulette() { PlayEffectAudio("turntable", 1.0f, false); }

void AudioManager::PlayMain() {
  // The login tune is the same loop: when it still plays, the main scene carries on with it
  // rather than starting a second copy over it.
  if (IsPlaying(kMainClip)) return;
  PlayAudio(kMainClip, 0.8f, true);
}

void AudioManager::StopMain() { StopFirst(kMainClip); }
void AudioManager::PlayLogin() { PlayMain(); }
// Login and main share one clip, so this also ends a loop that PlayMain started.
void AudioManager::StopLogin() { StopFirst(kMainClip); }

DH_SCENE_COMPONENT(AudioManager)
