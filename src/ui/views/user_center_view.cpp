/*
 * Shows the player's name, id and backup line on entry, and keeps the two sound switches, their
 * marks and the AudioManager in agreement. Awake hooks up the buttons and switches, and OnDestroy
 * unhooks them by the ids kept then. On each opening OnEnter copies the stored sound state into
 * the switches; after that a flip runs through OnToggleClick to the AudioManager and ends in
 * RefreshMarks. Both close buttons go through UIManager, so the view beneath comes back.
 */
#include "ui/views/user_center_view.h"

#include "core/media/audio_manager.h"
#include "core/text/localization_manager.h"
#include "player/data_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "online/bridge/sdk_manager.h"
#include "player/player_data.h"
#include "ui/views/ui_manager.h"

namespace {

// A mark the scene left unbound is skipped, so callers need no null checks.
void Show(engine::Node* node, bool show) {
  if (node != nullptr) node->SetActive(show);
}

const char* TrueFalse(bool value) { return value ? "True" : "False"; }

}  // namespace

void UserCenterView::BindScene(engine::SceneBinder& binder) {
  binder.Ref("Name", Name);
  binder.Ref("Id", Id);
  binder.Ref("Backup", Backup);
  binder.Ref("MusicToggle", MusicToggle);
  binder.Ref("EffectToggle", EffectToggle);
  binder.Node("MusicOn", MusicOn);
  binder.Node("MusicOff", MusicOff);
  binder.Node("EffectOn", EffectOn);
  binder.Node("EffectOff", EffectOff);
  binder.Ref("CloseBtn", CloseBtn);
  binder.Ref("BackBtn", BackBtn);
}

void UserCenterView::Awake() {
  UIBase::Awake();
  if (CloseBtn != nullptr) _closeListener = CloseBtn->AddListener([this] { Close(); });
  if (BackBtn != nullptr) _backListener = BackBtn->AddListener([this] { Close(); });
  if (MusicToggle != nullptr)
    _musicListener = MusicToggle->onValueChanged.AddListener([this](bool on) { OnToggleClick(1, on); });
  if (EffectToggle != nullptr)
    _effectListener = EffectToggle->onValueChanged.AddListener([this](bool on) { OnToggleClick(2, on); });
  // Logged but not fatal: the other controls are already connected and keep working.
  if (MusicToggle == nullptr || EffectToggle == nullptr)
    engine::Log::Error("UserCenterView " + node()->Name() + " lacks a sound switch");
}

// The listeners capture this, so they have to be gone before the view is.
void UserCenterView::OnDestroy() {
  if (CloseBtn != nullptr) CloseBtn->RemoveListener(_closeListener);
  if (BackBtn != nullptr) BackBtn->RemoveListener(_backListener);
  if (MusicToggle != nullptr) MusicToggle->onValueChanged.RemoveListener(_musicListener);
  if (EffectToggle != nullptr) EffectToggle->onValueChanged.RemoveListener(_effectListener);
}

void UserCenterView::Close() {
  if (UIManager* ui = UIManager::Instance()) ui->CloseUI(nullptr);
}

void UserCenterView::OnEnter(const UIArgs& parms) {
  (void)parms;
  DataManager* data = DataManager::Instance();
  // Fetched again on every opening, and null when there is no DataManager; the labels below then
  // keep their old text.
  _player = data != nullptr ? data->PlayerData() : nullptr;

  // The AudioManager's 0 means on: GetSoundInfo() == 0 turns the music switch on, and any other
  // value turns it off.
  AudioManager* audio = AudioManager::Instance();
  if (audio == nullptr) {
    engine::Log::Error("user centre: no AudioManager; the switches show their last state");
  } else {
    // A switch that differs flips through its listener, which keeps the sound in step with it.
    if (MusicToggle != nullptr) MusicToggle->SetIsOn(audio->GetSoundInfo() == 0);
    if (EffectToggle != nullptr) EffectToggle->SetIsOn(audio->GetSoundEffectInfo() == 0);
  }

  if (_player != nullptr) {
    if (Name != nullptr) Name->SetText(_player->NickName);
    if (Id != nullptr) Id->SetText(_player->Id);
  } else {
    engine::Log::Error("user centre: no player record to show");
  }
  if (Backup != nullptr) {
    // A run that had to start from a backup says so in the backup's line: the player may miss the
    // play since it was taken.
    const auto restored = data != nullptr ? data->RestoredBackupTime() : std::nullopt;
    // Looked up only when nothing was restored, so the restored time wins when both exist.
    const auto last = data != nullptr && !restored ? data->LastBackupTime() : std::nullopt;
    Backup->SetText(restored ? LocalizeFormat("usercenter_restored", {engine::FormatDateTime(*restored)})
                    : last   ? LocalizeFormat("usercenter_backup", {engine::FormatDateTime(*last)})
                             : Localize("usercenter_no_backup"));
  }
  // Still needed after the switches were set: one that already had the right value ran no
  // listener, and without an AudioManager neither was touched.
  RefreshMarks();
  SDKManager::PlayBannerAd();
}

// Without an AudioManager the marks still follow the switch, though no sound changes. An unknown
// type returns before anything is touched.
void UserCenterView::OnToggleClick(int type, bool isOn) {
  AudioManager* audio = AudioManager::Instance();
  if (type == 2) {
    engine::Log::Info(std::string("点击了音效按钮") + TrueFalse(isOn));
    if (audio != nullptr) audio->ChangeSoundEffectStates(isOn);
  } else if (type == 1) {
    engine::Log::Info(std::string("点击了音乐按钮") + TrueFalse(isOn));
    if (audio != nullptr) audio->ChangeSoundStates(isOn);
  } else {
    engine::Log::Error("user centre: unknown switch " + std::to_string(type));
    return;
  }
  if (audio == nullptr) engine::Log::Error("user centre: no AudioManager to switch the sound");
  RefreshMarks();
}

// Reads the switches, not the AudioManager. A missing switch counts as off, so its off mark is the
// one shown.
void UserCenterView::RefreshMarks() {
  const bool music = MusicToggle != nullptr && MusicToggle->isOn();
  const bool effect = EffectToggle != nullptr && EffectToggle->isOn();
  Show(MusicOn, music);
  Show(MusicOff, !music);
  Show(EffectOn, effect);
  Show(EffectOff, !effect);
}

DH_SCENE_COMPONENT(UserCenterView)
