// The start scene plays the music, the main scene's loader stops it and starts it again, through
// whatever audio backend is installed, and the music switch has the last word.
#include <gtest/gtest.h>

#include "app/game_session.h"
#include "engine/audio.h"
#include "engine/host.h"
#include "frontend_support.h"
#include "ui/views/recording_audio.h"

namespace {

using namespace frontend_test;

struct MusicCase {
  const char* name;
  int soundSwitch;  // the stored "sound" value: 0 = music on
  int playing;      // copies of "main" playing in each scene
};

class SessionMusic : public ::testing::TestWithParam<MusicCase> {
 protected:
  void SetUp() override { engine::AudioBackend::SetCurrent(&audio); }
  void TearDown() override { engine::AudioBackend::SetCurrent(nullptr); }
  RecordingAudio audio;
};

TEST_P(SessionMusic, TheMainSceneStartsItsLoopOnceEachRun) {
  const MusicCase& c = GetParam();
  TempDir dir(std::string("music-") + c.name);
  engine::NullHost host;
  GameSession session(dir.Path(), &host);
  session.Store().SetInt("sound", c.soundSwitch);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "first start" : "restart");
    ASSERT_TRUE(session.Start(true));
    session.GetEngine()->Tick(1.0f / 60);
    EXPECT_EQ(audio.PlayingCount("main"), c.playing) << "the start scene's music";
    ASSERT_EQ(session.RunStartFlow(1.0f / 60), GameSession::StartOutcome::MainScene);
    EXPECT_EQ(audio.PlayingCount("main"), c.playing) << "the start music stopped, the main music started";
  }
  ASSERT_EQ(audio.CountOf("main"), 4 * c.playing) << "one start in each scene of each run";
  for (const RecordingAudio::Played& p : audio.PlayedClips()) {
    if (p.clip != "main") continue;
    EXPECT_TRUE(p.loop);
    EXPECT_FLOAT_EQ(p.volume, 0.8f);
  }
  session.Stop();
  EXPECT_EQ(audio.PlayingCount("main"), 0) << "the loop ends with its scene";
}

INSTANTIATE_TEST_SUITE_P(Switch, SessionMusic,
                         ::testing::Values(MusicCase{"on", 0, 1}, MusicCase{"off", 1, 0}),
                         [](const ::testing::TestParamInfo<MusicCase>& param) { return std::string(param.param.name); });

}  // namespace
