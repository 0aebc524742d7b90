// The mixer backend on SDL's dummy sound driver, which plays in real time without a sound card:
// clips by name, stop, a channel pool that grows instead of cutting clips off, and loops.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "app/desktop/audio.h"
#include "engine/audio.h"
#include "engine/log.h"
#include "frontend_support.h"

namespace {

using namespace frontend_test;

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    WriteWav(dir.File("click.wav"), 0.05);
    WriteWav(dir.File("main.wav"), 3.0);
    audio = std::make_unique<MixerAudio>();
    ASSERT_TRUE(audio->Open(dir.Path()));
    ASSERT_EQ(audio->DriverName(), "dummy");
  }
  void TearDown() override { audio.reset(); }

  // Waits (real time: the dummy driver plays at the clip's pace) until `done` or `ms` pass.
  template <class F>
  static bool WaitFor(F done, int ms) {
    for (int waited = 0; waited < ms; waited += 10) {
      if (done()) return true;
      SDL_Delay(10);
    }
    return done();
  }

  TempDir dir{"audio"};
  engine::LogCapture log;
  std::unique_ptr<MixerAudio> audio;
};

TEST_F(AudioTest, ClipsPlayByNameUntilStopped) {
  EXPECT_EQ(audio->ClipCount(), 2);
  EXPECT_TRUE(audio->HasClip("main"));
  EXPECT_FALSE(audio->HasClip("turntable"));
  EXPECT_EQ(audio->Play("turntable", 1.0f, false), 0);  // not there: no handle, the caller logs

  const auto music = audio->Play("main", 0.8f, true);
  ASSERT_NE(music, 0);
  EXPECT_TRUE(audio->IsPlaying(music));
  EXPECT_EQ(audio->ClipOf(music), "main");
  audio->Stop(music);
  EXPECT_FALSE(audio->IsPlaying(music));
  EXPECT_EQ(audio->ClipOf(music), "");
  audio->Stop(music);  // twice, or an unknown handle: nothing happens
  audio->Stop(12345);
}

TEST_F(AudioTest, AOneShotEndsOnItsOwnAndALoopDoesNot) {
  const auto click = audio->Play("click", 1.0f, false);
  const auto loop = audio->Play("click", 1.0f, true);
  ASSERT_NE(click, 0);
  ASSERT_NE(loop, 0);
  EXPECT_TRUE(WaitFor([&] { return !audio->IsPlaying(click); }, 2000));
  SDL_Delay(200);  // four times the clip's length
  EXPECT_TRUE(audio->IsPlaying(loop));
  audio->Stop(loop);
  EXPECT_FALSE(audio->IsPlaying(loop));
}

TEST_F(AudioTest, ManyClipsAtOnceGrowThePoolAndNoneIsCutOff) {
  const int before = audio->ChannelCount();
  std::vector<engine::AudioBackend::Handle> handles;
  for (int i = 0; i < before * 3; ++i) handles.push_back(audio->Play("main", 0.25f, false));
  EXPECT_GE(audio->ChannelCount(), before * 3);
  for (auto h : handles) {
    ASSERT_NE(h, 0);
    EXPECT_TRUE(audio->IsPlaying(h));
  }
  // A finished clip's channel is reused; its old handle does not take over the new clip.
  const auto click = audio->Play("click", 1.0f, false);
  ASSERT_TRUE(WaitFor([&] { return !audio->IsPlaying(click); }, 2000));
  const int grown = audio->ChannelCount();
  const auto next = audio->Play("main", 1.0f, false);
  EXPECT_EQ(audio->ChannelCount(), grown);
  EXPECT_TRUE(audio->IsPlaying(next));
  EXPECT_FALSE(audio->IsPlaying(click));
  EXPECT_EQ(audio->ClipOf(click), "");
}

TEST_F(AudioTest, TheGamePlaysThroughItOnceInstalled) {
  engine::AudioBackend::SetCurrent(audio.get());
  const auto h = engine::AudioBackend::Current().Play("main", 1.0f, true);
  EXPECT_TRUE(audio->IsPlaying(h));
  // Going away, it hands the game back to the silent backend.
  audio.reset();
  EXPECT_TRUE(engine::AudioBackend::Current().HasClip("anything"));
  EXPECT_EQ(engine::AudioBackend::Current().ClipOf(h), "");
}

}  // namespace
