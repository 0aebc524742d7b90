#pragma once
// Named sound clips played through a pool of players, with the two switches the player sets in the
// user centre: music and sound effects. Both switches live in the preference store ("sound",
// "soundEffect": 0 = on, 1 = off) so they hold across runs. Clips play through the engine's audio
// backend (the mixer on the desktop, the silent one headless).
//
// Scene values: "AudioClipList" (the names of every clip of the game).
#include <map>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/singleton.h"

class AudioManager : public engine::SingletonBehaviour<AudioManager> {
 public:
  std::vector<std::string> AudioClipList;

  // A clip as a sound effect / as music; nothing while that switch is off.
  void PlayEffectAudio(const std::string& audioName, float volume, bool loop);
  void PlayAudio(const std::string& audioName, float volume, bool loop);
  // The clip of that name, or empty (logged) when the game has no such clip.
  std::string GetClip(const std::string& clipName) const;

  void ChangeSoundStates(bool isOn);
  void ChangeSoundEffectStates(bool isOn);
  // The stored switch values, 0 = on.
  int GetSoundInfo() const { return _soundIsOn; }
  int GetSoundEffectInfo() const { return _soundEffectIsOn; }

  // The game's clips.
  void PlayMoney();
  void Roulette();
  void PlayMain();
  void StopMain();
  void PlayLogin();
  void StopLogin();

  // Players in the pool (it only grows).
  int AudioSourceCount() const { return static_cast<int>(_audioSourceList.size()); }
  // True while a player plays a clip of that name.
  bool IsPlaying(const std::string& clipName) const;

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  struct AudioSource {
    engine::AudioBackend::Handle handle = 0;
  };

  void Play(const std::string& audioName, float volume, bool loop);
  // The first player not playing, or a new one.
  AudioSource& FreeSource();
  // Stops the first player whose clip is that one.
  void StopFirst(const std::string& clipName);

  std::vector<AudioSource> _audioSourceList;
  std::map<std::string, std::string, std::less<>> _dic;
  int _soundIsOn = 0;
  int _soundEffectIsOn = 0;
};
