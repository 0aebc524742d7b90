// Sound as the player controls it: the music and effect switches, kept across a restart, and the
// user centre that flips them. Clips go to a recording backend.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ui/views/views_fixture.h"

namespace {

using engine::Node;

// Plays sounds through the game's sound object and looks at what reaches the recording backend:
// CountOf counts the starts since the history was last cleared, PlayingCount only what still
// sounds. The switches are stored as 0 for on and 1 for off, and after Restart the new run has to
// take them from the store. The user centre tests reach the same settings by tapping its toggles.
// The click helper opens the user centre and presses its close button.
class Sound : public ViewsFixture {
 protected:
  // Clicks a button that was there at start: the way every click sound in the game is made.
  void ClickAnyViewButton() {
    auto* center = ViewAs<UserCenterView>("ui_usercenter");
    ui->ShowUI("ui_usercenter", {});
    ASSERT_TRUE(center->CloseBtn->Click());
  }
};

struct SwitchCase {
  bool musicOn;
  bool effectsOn;
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << "music " << (c.musicOn ? "on" : "off") << ", effects " << (c.effectsOn ? "on" : "off");
}

class SwitchesAcrossRestart : public Sound, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchesAcrossRestart, KeepTheirStateAndBehaviour) {
  const SwitchCase& c = GetParam();
  Open();
  sound->ChangeSoundStates(c.musicOn);
  sound->ChangeSoundEffectStates(c.effectsOn);
  // The default of -1 is neither stored value, so a key that was not written fails here instead of
  // passing for on or off.
  EXPECT_EQ(store.GetInt("sound", -1), c.musicOn ? 0 : 1);
  EXPECT_EQ(store.GetInt("soundEffect", -1), c.effectsOn ? 0 : 1);

  Restart();
  EXPECT_EQ(audio.PlayingCount("main"), 0) << "the old run's music ended with it";
  audio.ClearPlayed();
  EXPECT_EQ(sound->GetSoundInfo(), c.musicOn ? 0 : 1);
  EXPECT_EQ(sound->GetSoundEffectInfo(), c.effectsOn ? 0 : 1);

  ClickAnyViewButton();
  EXPECT_EQ(audio.CountOf("click"), c.effectsOn ? 1 : 0);
  sound->PlayMain();
  EXPECT_EQ(audio.PlayingCount("main"), c.musicOn ? 1 : 0);
  sound->PlayMoney();
  EXPECT_EQ(audio.CountOf("money"), c.effectsOn ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(AllFour, SwitchesAcrossRestart,
                         ::testing::Values(SwitchCase{true, true}, SwitchCase{false, true}, SwitchCase{true, false},
                                           SwitchCase{false, false}));

// The tune is asked for while music is off, and nothing starts. Switching music on must then start
// it without another PlayMain, and a further PlayMain must not add a second one.
TEST_F(Sound, MusicOffEffectsOnThenMusicOnStartsTheTuneAtOnce) {
  Open();
  sound->ChangeSoundStates(false);
  sound->PlayMain();
  EXPECT_EQ(audio.CountOf("main"), 0);
  ClickAnyViewButton();
  EXPECT_EQ(audio.CountOf("click"), 1);

  sound->ChangeSoundStates(true);
  ASSERT_EQ(audio.PlayingCount("main"), 1);
  EXPECT_FLOAT_EQ(audio.PlayedClips().back().volume, 0.8f);
  EXPECT_TRUE(audio.PlayedClips().back().loop);
  sound->PlayMain();
  EXPECT_EQ(audio.PlayingCount("main"), 1) << "one tune, not two on top of each other";

  sound->ChangeSoundStates(false);
  EXPECT_EQ(audio.PlayingCount("main"), 0);
}

// The switch holds back new effects but does not stop one that is already playing. CountOf staying
// at 1 shows that the second Roulette call started nothing.
TEST_F(Sound, EffectsSwitchedOffLetPlayingOnesRunOut) {
  Open();
  sound->Roulette();
  ASSERT_EQ(audio.PlayingCount("turntable"), 1);
  sound->ChangeSoundEffectStates(false);
  EXPECT_EQ(audio.PlayingCount("turntable"), 1);
  sound->Roulette();
  EXPECT_EQ(audio.CountOf("turntable"), 1);
}

// Five sounds at once must add five players, so none of those counted in before may be taken for
// an effect. Once FinishAll has ended them, three more fit into the five free players and the
// total stays at before + 5.
TEST_F(Sound, ManyEffectsAtOnceGrowThePoolAndFreePlayersAreReused) {
  Open();
  const int before = sound->AudioSourceCount();
  for (int i = 0; i < 5; ++i) sound->PlayMoney();
  EXPECT_EQ(audio.PlayingCount("money"), 5) << "none cut another off";
  EXPECT_EQ(sound->AudioSourceCount(), before + 5);
  // This goes through every clip recorded in the test, so it also requires that Open started
  // nothing at another volume, such as the tune at 0.8.
  for (const RecordingAudio::Played& p : audio.PlayedClips()) EXPECT_FLOAT_EQ(p.volume, 0.25f);

  audio.FinishAll();
  for (int i = 0; i < 3; ++i) sound->PlayMoney();
  EXPECT_EQ(sound->AudioSourceCount(), before + 5) << "finished players play again";
}

TEST_F(Sound, AClipTheGameDoesNotHaveIsLoggedAndSilent) {
  Open();
  audio.clips.erase("turntable");  // listed in the scene, but no such sound was shipped
  // The first name is unknown to the game; the second is missing only from the backend, whose
  // HasClip looks in clips. Both must end in the same error and an empty GetClip.
  for (const char* name : {"nope", "turntable"}) {
    SCOPED_TRACE(name);
    sound->PlayEffectAudio(name, 1.0f, false);
    EXPECT_TRUE(log.Contains(std::string("audio is not found 404 : ") + name, engine::LogLevel::Error));
    EXPECT_EQ(sound->GetClip(name), "");
  }
  EXPECT_TRUE(audio.PlayedClips().empty());
  EXPECT_EQ(sound->GetClip("money"), "money");
}

// --- the user centre -----------------------------------------------------------------------------

class UserCentre : public Sound {
 protected:
  void OpenCentre() {
    ui->ShowUI("ui_usercenter", {});
    center = ViewAs<UserCenterView>("ui_usercenter");
    ASSERT_EQ(ui->CurrentUI(), center);
  }
  // Null until OpenCentre runs. The restart test opens the centre again after Restart, so it does
  // not use the pointer from the earlier run.
  UserCenterView* center = nullptr;
};

TEST_F(UserCentre, AfterARestartWithMusicOffItOpensTheWayItWasLeft) {
  Open();
  OpenCentre();
  ASSERT_TRUE(Tap(center->MusicToggle->node()));  // the player turns music off
  EXPECT_EQ(audio.PlayingCount("main"), 0);

  Restart();
  audio.ClearPlayed();
  host.Clear();
  OpenCentre();
  EXPECT_FALSE(center->MusicToggle->isOn());
  EXPECT_TRUE(center->EffectToggle->isOn());
  EXPECT_FALSE(Shown(center->MusicOn));
  EXPECT_TRUE(Shown(center->MusicOff));
  EXPECT_TRUE(Shown(center->EffectOn));
  EXPECT_FALSE(Shown(center->EffectOff));
  EXPECT_EQ(center->Name->text(), Player().NickName);
  EXPECT_EQ(center->Id->text(), Player().Id);
  EXPECT_EQ(host.CallsOf("showBannerAd").size(), 1u);
  EXPECT_EQ(audio.CountOf("main"), 0) << "opening the screen must not start the music";

  // Clicks still sound; turning music on starts the tune at once.
  ASSERT_TRUE(Tap(center->MusicToggle->node()));
  EXPECT_EQ(audio.CountOf("click"), 0) << "a switch is not a button";
  EXPECT_EQ(audio.PlayingCount("main"), 1);
  EXPECT_TRUE(Shown(center->MusicOn));
  EXPECT_FALSE(Shown(center->MusicOff));
  ASSERT_TRUE(Tap(center->BackBtn->node()));
  EXPECT_EQ(audio.CountOf("click"), 1);
  EXPECT_EQ(ui->CurrentUI(), nullptr);
}

struct CentreSwitch {
  const char* what;
  bool music;  // else the effect switch
  const char* key;
  const char* logText;
};

void PrintTo(const CentreSwitch& c, std::ostream* os) { *os << c.what; }

class CentreSwitches : public UserCentre, public ::testing::WithParamInterface<CentreSwitch> {};

// Two taps take the switch off and on again: the store must follow with 1, then 0, and the log
// with False, then True. Both toggles have to be on at the start.
TEST_P(CentreSwitches, FlipTheSettingAndTheirMarks) {
  const CentreSwitch& c = GetParam();
  Open();
  OpenCentre();
  engine::Toggle* toggle = c.music ? center->MusicToggle : center->EffectToggle;
  Node* on = c.music ? center->MusicOn : center->EffectOn;
  Node* off = c.music ? center->MusicOff : center->EffectOff;
  engine::Toggle* other = c.music ? center->EffectToggle : center->MusicToggle;
  ASSERT_TRUE(toggle->isOn());

  ASSERT_TRUE(Tap(toggle->node()));
  EXPECT_FALSE(toggle->isOn());
  EXPECT_EQ(store.GetInt(c.key, -1), 1);
  EXPECT_TRUE(log.Contains(std::string(c.logText) + "False"));
  EXPECT_FALSE(Shown(on));
  EXPECT_TRUE(Shown(off));
  EXPECT_TRUE(other->isOn()) << "the other switch is left alone";

  ASSERT_TRUE(Tap(toggle->node()));
  EXPECT_EQ(store.GetInt(c.key, -1), 0);
  EXPECT_TRUE(log.Contains(std::string(c.logText) + "True"));
  EXPECT_TRUE(Shown(on));
  EXPECT_FALSE(Shown(off));
}

INSTANTIATE_TEST_SUITE_P(Both, CentreSwitches,
                         ::testing::Values(CentreSwitch{"music", true, "sound", "点击了音乐按钮"},
                                           CentreSwitch{"effects", false, "soundEffect", "点击了音效按钮"}),
                         [](const ::testing::TestParamInfo<CentreSwitch>& tpi) {
                           // Both names are plain letters already, so they can serve as test names
                           // unchanged.
                           return std::string(tpi.param.what);
                         });

}  // namespace
