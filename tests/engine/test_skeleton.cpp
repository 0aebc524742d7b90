// Skeletal animation: data by resource path, the shipped figures, playback (loops, one-shots,
// speed, resets) and poses through parents; and mirroring of nodes, which turns side views round.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/skeleton.h"
#include "support/require.h"

namespace {

using engine::Node;
using engine::PartTransform;
using engine::SkeletonAnimation;
using engine::SkeletonData;
using engine::Vec2;
using engine::Vec3;

// Absolute tolerance for positions, angles and times alike. It absorbs the rounding of summed
// float frames such as twelve steps of 0.1.
constexpr float kTol = 1e-3f;
// A track number that SetAnimation has to refuse. The test expects "track 9" in the log as plain
// text, so change both together.
constexpr int kTrackOutOfRange = 9;

// The first argument picks the overload, so callers can pass the expected value as a bare brace
// list.
void ExpectNear(Vec2 got, Vec2 want) {
  EXPECT_NEAR(got.x, want.x, kTol);
  EXPECT_NEAR(got.y, want.y, kTol);
}
void ExpectNear(Vec3 got, Vec3 want) {
  EXPECT_NEAR(got.x, want.x, kTol);
  EXPECT_NEAR(got.y, want.y, kTol);
  EXPECT_NEAR(got.z, want.z, kTol);
}

// An arm with a hand on a root, a head on its own; "wave" swings the arm, "nod" lowers the head,
// "jump" lifts and squashes the root.
const char* kPuppet = R"({
  "skeleton": { "defaultAnimation": "wave" },
  "parts": [
    { "name": "root" },
    { "name": "arm", "parent": "root", "sprite": "s_arm", "offset": [10, 0], "size": [4, 20], "order": 2 },
    { "name": "hand", "parent": "arm", "sprite": "s_hand", "offset": [0, -10], "order": 1 },
    { "name": "head", "sprite": "s_head", "offset": [0, 30], "rotation": 5, "scale": 2, "order": 3 } ],
  "animations": {
    "wave": { "duration": 1, "timelines": { "arm": { "rotation": [[0, 0], [0.5, 90], [1, 0]] } } },
    "nod": { "duration": 2, "timelines": { "head": { "offset": [[2, 0, -4], [0, 0, 0]] } } },
    "jump": { "timelines": { "root": { "offset": [[0, 0, 0], [0.5, 0, 10]],
                                       "scale": [[0, 1, 1], [0.5, 2, 0.5]] } } } } })";

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. A parse failure is
// therefore recorded here but still returns null. The caller owns the data and must keep it alive
// while a component points at it.
std::unique_ptr<SkeletonData> Puppet() {
  std::string error;
  auto data = SkeletonData::Parse(kPuppet, "puppet_SkeletonData", &error);
  EXPECT_NE(data, nullptr) << error;
  return data;
}

TEST(SkeletonData, ReadsPartsAnimationsAndDrawOrder) {
  auto data = Puppet();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->Name(), "puppet_SkeletonData");
  ASSERT_EQ(data->PartCount(), 4);
  // Parts keep the order of the JSON list, so index 2 is the hand. The playback tests rely on the
  // same numbering: 0 root, 1 arm, 2 hand, 3 head.
  const auto& hand = data->Parts()[2];
  EXPECT_EQ(hand.parent, data->FindPart("arm"));
  EXPECT_EQ(hand.sprite, "s_hand");
  EXPECT_EQ(data->Parts()[3].parent, -1) << "no parent: hangs on the origin";
  EXPECT_EQ(data->Parts()[3].scale, (Vec2{2, 2})) << "one number scales both axes";
  EXPECT_EQ(data->FindPart("tail"), -1);
  // The hand has order 1 and the arm order 2, so part 2 is drawn before part 1 although it is the
  // arm's child. The root gives no order and comes first.
  EXPECT_EQ(data->DrawOrder(), (std::vector<int>{0, 2, 1, 3})) << "back to front by order";
  EXPECT_EQ(data->DefaultAnimation(), "wave");
  ASSERT_NE(data->FindAnimation("jump"), nullptr);
  EXPECT_FLOAT_EQ(data->FindAnimation("jump")->duration, 0.5f) << "no duration: up to the last key";
  // "nod" lists its key at time 2 before the one at time 0, so the front key has time 0 only if
  // parsing sorted them.
  EXPECT_EQ(data->FindAnimation("nod")->timelines[0].offset.front().time, 0.0f) << "keys are sorted by time";
  EXPECT_EQ(data->FindAnimation("dance"), nullptr);
}

TEST(SkeletonData, RefusesBrokenData) {
  struct Case {
    const char* what;
    const char* text;
    const char* fragment;
  };
  // Each row breaks one rule in otherwise valid data. The fragment needs to be just a part of the
  // message, but it usually includes the path of the bad member, so a message that no longer says
  // where the mistake is fails here.
  const std::vector<Case> cases = {
      {"not JSON", "{", "not valid JSON"},
      {"no parts", R"({ "parts": [] })", "\"parts\" must be a non-empty list"},
      {"parent after the child", R"({ "parts": [ { "name": "a", "parent": "b" }, { "name": "b" } ] })",
       "parts[0].parent \"b\" is not an earlier part"},
      {"a name twice", R"({ "parts": [ { "name": "a" }, { "name": "a" } ] })", "parts[1].name"},
      {"offset of three", R"({ "parts": [ { "name": "a", "offset": [1, 2, 3] } ] })", "parts[0].offset must be [x, y]"},
      {"timeline of no part", R"({ "parts": [ { "name": "a" } ],
          "animations": { "x": { "timelines": { "b": { "rotation": [[0, 1]] } } } } })",
       "animations.x.timelines.b names no part"},
      {"key of the wrong size", R"({ "parts": [ { "name": "a" } ],
          "animations": { "x": { "timelines": { "a": { "offset": [[0, 1]] } } } } })",
       "animations.x.timelines.a.offset[0] must be [time, x, y]"},
      {"negative time", R"({ "parts": [ { "name": "a" } ],
          "animations": { "x": { "timelines": { "a": { "rotation": [[-1, 1]] } } } } })", "negative time"},
      {"unknown channel", R"({ "parts": [ { "name": "a" } ],
          "animations": { "x": { "timelines": { "a": { "colour": [] } } } } })", "is not offset, rotation or scale"},
      {"default that is not there", R"({ "skeleton": { "defaultAnimation": "walk" }, "parts": [ { "name": "a" } ] })",
       "defaultAnimation \"walk\" is not an animation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_EQ(SkeletonData::Parse(c.text, "bad", &error), nullptr);
    EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
  }
}

TEST(SkeletonData, LoadsByResourcePathOnce) {
  const SkeletonData* data = SkeletonData::Load("Spine/guke/guke01_cemian/guke01_cemian_SkeletonData");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->Name(), "guke01_cemian_SkeletonData");
  // The same pointer, not merely equal data, is expected. Components compare and share skeleton
  // data by pointer.
  EXPECT_EQ(SkeletonData::Load("Spine/guke/guke01_cemian/guke01_cemian_SkeletonData"), data) << "cached by path";

  engine::LogCapture log;
  EXPECT_EQ(SkeletonData::Load("Spine/guke/guke99_cemian/guke99_cemian_SkeletonData"), nullptr);
  EXPECT_TRUE(log.Contains("guke99_cemian_SkeletonData\" not found", engine::LogLevel::Error));
}

// Every look the floor can draw, in every view, with the animations the floor plays, and every
// sprite it needs listed for the art tool.
TEST(SkeletonData, ShippedFiguresAreComplete) {
  std::ifstream list(engine::Resources::Root() + "/Spine/sprites.txt");
  ASSERT_TRUE(list.good()) << "assets/Spine/sprites.txt";
  std::set<std::string> listed;
  // Names are matched as whole lines, so a trailing space or carriage return in the list would
  // make a sprite count as missing.
  for (std::string line; std::getline(list, line);) listed.insert(line);

  for (int id = 1; id <= 6; ++id) {
    for (const char* view : {"_zhengmian", "_beimian", "_cemian"}) {
      // The longest name, such as "guke01_zhengmian", takes 16 characters and the closing zero, so
      // 32 bytes leave room.
      char name[32];
      std::snprintf(name, sizeof name, "guke%02d%s", id, view);
      SCOPED_TRACE(name);
      const std::string path = std::string("Spine/guke/") + name + "/" + name + "_SkeletonData";
      const SkeletonData* data = SkeletonData::Load(path);
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(data->Name(), std::string(name) + "_SkeletonData");
      EXPECT_EQ(data->DefaultAnimation(), "zoulu");
      for (const char* anim : {"zoulu", "diandan", "chidongxi"}) {
        const engine::AnimationClip* clip = data->FindAnimation(anim);
        ASSERT_NE(clip, nullptr) << anim;
        EXPECT_GT(clip->duration, 0.0f) << anim;
      }
      for (const char* part : {"head", "hair", "body"}) EXPECT_GE(data->FindPart(part), 0) << part;
      int arms = 0;
      int legs = 0;
      for (const auto& p : data->Parts()) {
        // The bool is added as 0 or 1. The prefix alone is not enough: a bare joint under the same
        // prefix has no sprite and does not raise the count.
        arms += p.name.starts_with("arm_") && !p.sprite.empty();
        legs += p.name.starts_with("leg_") && !p.sprite.empty();
        if (!p.sprite.empty()) {
          EXPECT_TRUE(listed.contains(p.sprite)) << p.sprite << " is missing from sprites.txt";
          // The product is zero as soon as one side is zero, so a single check covers a missing
          // width or height.
          EXPECT_GT(p.size.x * p.size.y, 0.0f) << p.name;
        }
      }
      EXPECT_EQ(arms, 2);
      EXPECT_EQ(legs, 2);
    }
  }
}

// Side views look to -x: ordering points forward, eating raises the hand to the face.
TEST(SkeletonData, SideViewHandsGoWhereTheAnimationSays) {
  engine::Engine engine;
  auto* anim = engine.CreateNode("guke")->AddComponent<SkeletonAnimation>();
  ASSERT_TRUE(anim->SetSkeletonData("Spine/guke/guke02_cemian/guke02_cemian_SkeletonData"));
  // Setting the data does not start anything by itself here. Initialize builds the parts and
  // starts the default animation, so it must come before poses are read.
  anim->Initialize(true);
  const int arm = anim->skeletonData->FindPart("arm_near");
  const int joint = anim->skeletonData->FindPart("arm_near_joint");
  const int head = anim->skeletonData->FindPart("head");
  // Taken at time 0 of the default animation, before any other clip has moved the arm. It is the
  // base for the distance comparison at the end.
  const Vec2 rest = anim->PartPose(arm).position;

  anim->SetAnimation(0, "diandan", true);
  anim->Update(0.3f);
  EXPECT_LT(anim->PartPose(arm).position.x, anim->PartPose(joint).position.x - 5) << "points forward";
  // Parts that the next clip does not key would otherwise keep the pose of "diandan" and could
  // shift the measured hand.
  anim->SetToSetupPose();
  anim->SetAnimation(0, "chidongxi", true);
  anim->Update(0.35f);
  const Vec2 eating = anim->PartPose(arm).position;
  EXPECT_GT(eating.y, anim->PartPose(joint).position.y + 5) << "the hand is up";
  // Both distances go to the head where it is now. A head that moves during the clip therefore
  // cannot make the hand look nearer by itself.
  EXPECT_LT(Vec2(eating - anim->PartPose(head).position).Length(),
            Vec2(rest - anim->PartPose(head).position).Length())
      << "and nearer the face than at rest";
}

// --- playback ---------------------------------------------------------------------------------------

class SkeletonPlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    data = Puppet();
    anim = engine.CreateNode("Figure")->AddComponent<SkeletonAnimation>();
    // The component gets a plain pointer while the fixture keeps ownership. Assigning the field
    // prepares no parts or tracks, so each test calls Initialize before it plays anything.
    anim->skeletonData = data.get();
  }
  // Index 1 is the arm and 3 the head in kPuppet's part list, so a part inserted before them
  // changes what these helpers read. The poses are relative to the parent, which keeps movement of
  // the root out of the result.
  float ArmRotation() const { return anim->LocalPartPose(1).rotation; }
  Vec2 HeadOffset() const { return anim->LocalPartPose(3).position; }

  engine::Engine engine;
  std::unique_ptr<SkeletonData> data;
  SkeletonAnimation* anim = nullptr;
};

TEST_F(SkeletonPlayback, InitializePlaysTheStartingAnimation) {
  anim->Initialize(true);
  EXPECT_EQ(anim->CurrentAnimationName(0), "wave") << "none named: the data's default";
  EXPECT_TRUE(anim->IsLooping(0));
  EXPECT_EQ(anim->PartCount(), 4);

  anim->startingAnimation = "nod";
  anim->startingLoop = false;
  // With false, Initialize returns early when the component is already prepared from the same
  // data, so the new starting values are not picked up. With true it starts again and reads them.
  anim->Initialize(false);
  EXPECT_EQ(anim->CurrentAnimationName(0), "wave") << "already prepared from this data: nothing to do";
  anim->Initialize(true);
  EXPECT_EQ(anim->CurrentAnimationName(0), "nod");
  EXPECT_FALSE(anim->IsLooping(0));
}

TEST_F(SkeletonPlayback, UnknownAnimationIsLoggedAndNothingPlays) {
  anim->Initialize(true);
  // A second track is started so that the failure on track 0 can be shown to leave it alone.
  anim->SetAnimation(1, "nod", true);
  engine::LogCapture log;
  EXPECT_FALSE(anim->SetAnimation(0, "dance", true));
  EXPECT_TRUE(log.Contains("no animation \"dance\" in puppet_SkeletonData", engine::LogLevel::Error));
  // The refused call also stopped "wave", which Initialize had started on track 0. A wrong name
  // leaves the track empty and does not keep the old clip.
  EXPECT_EQ(anim->CurrentAnimation(0), nullptr);
  EXPECT_EQ(anim->CurrentAnimationName(1), "nod") << "other tracks play on";
  EXPECT_TRUE(anim->SetAnimation(0, "", false));
  EXPECT_EQ(anim->CurrentAnimationName(0), "wave") << "no name: the default";
  EXPECT_FALSE(anim->SetAnimation(kTrackOutOfRange, "nod", true));
  EXPECT_TRUE(log.Contains("track 9", engine::LogLevel::Error));
}

TEST_F(SkeletonPlayback, LoopsWrapAndOneShotsHoldTheirEnd) {
  struct Case {
    const char* anim;
    bool loop;
    float played;
    float animationTime;
    float armRotation;
    bool complete;
  };
  // The arm turns 90 degrees in the first half second and back in the second, so 0.25 gives 45.
  // Looping, 3.75 wraps to 0.75 and gives 45 on the way down. Played once, 7.0 stays at the end,
  // time 1.0, where the arm is back at 0.
  const std::vector<Case> cases = {
      {"wave", true, 0.25f, 0.25f, 45, false},  {"wave", true, 1.5f, 0.5f, 90, false},
      {"wave", true, 3.75f, 0.75f, 45, false},  {"wave", false, 0.5f, 0.5f, 90, false},
      {"wave", false, 1.0f, 1.0f, 0, true},     {"wave", false, 7.0f, 1.0f, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.anim << (c.loop ? " loop " : " once ") << c.played);
    // The rows share one component, so each starts from a forced initialise and does not inherit
    // time or pose from the row before.
    anim->Initialize(true);
    anim->SetAnimation(0, c.anim, c.loop);
    // In frames, as the game plays it.
    for (float t = 0; t < c.played - 1e-4f; t += 0.25f) anim->Update(std::min(0.25f, c.played - t));
    // The loop above plays quarter-second frames and shortens the last one to whatever is left.
    // Its small margin keeps float rounding from adding an extra, nearly empty frame.
    EXPECT_NEAR(anim->AnimationTime(0), c.animationTime, kTol);
    EXPECT_NEAR(ArmRotation(), c.armRotation, kTol);
    EXPECT_EQ(anim->IsComplete(0), c.complete);
    // Time counts all played seconds when looping, while AnimationTime is wrapped into the clip. A
    // one-shot stops both at its duration.
    EXPECT_NEAR(anim->Time(), c.loop ? c.played : std::min(c.played, 1.0f), kTol);
  }
}

TEST_F(SkeletonPlayback, TimeScaleSetsTheSpeedInTheFrameLoop) {
  anim->Initialize(true);
  engine.Tick(0.1f);
  EXPECT_NEAR(anim->Time(), 0.1f, kTol) << "the frame loop drives it";
  anim->timeScale = 2;
  // A frame of 0.1 at double speed adds 0.2, which takes the time from 0.1 to 0.3.
  engine.Tick(0.1f);
  EXPECT_NEAR(anim->Time(), 0.3f, kTol);
  anim->timeScale = 0;
  const float held = ArmRotation();
  engine.Tick(0.1f);
  EXPECT_NEAR(anim->Time(), 0.3f, kTol);
  EXPECT_FLOAT_EQ(ArmRotation(), held);
  anim->timeScale = -1;  // backwards through the loop
  // From 0.3, going back 0.5 gives -0.2, which wraps to 0.8 in the one-second loop.
  engine.Tick(0.5f);
  EXPECT_NEAR(anim->AnimationTime(), 0.8f, kTol);
}

TEST_F(SkeletonPlayback, InitializeAndSetupPoseReset) {
  anim->Initialize(true);
  anim->SetAnimation(0, "nod", false);
  // Offset keys are added to the set-up offset: the head rests at 30 and the last key is -4, so it
  // ends at 26.
  anim->Update(2.0f);
  ExpectNear(HeadOffset(), {0, 26});
  // "wave" keys only the arm: the head keeps the nod's pose until the pose is reset.
  anim->SetAnimation(0, "wave", true);
  ExpectNear(HeadOffset(), {0, 26});
  anim->SetToSetupPose();
  ExpectNear(HeadOffset(), {0, 30});
  EXPECT_EQ(anim->CurrentAnimationName(0), "wave") << "the pose, not the tracks";

  anim->SetAnimation(1, "nod", true);
  anim->Update(0.5f);
  // Clearing removes the tracks but not the pose they left. Half a second of "nod" has lowered the
  // head by 1, and the forced initialise below has to undo that as well as restart "wave".
  anim->ClearTracks();
  EXPECT_EQ(anim->CurrentAnimation(0), nullptr);
  EXPECT_EQ(anim->CurrentAnimation(1), nullptr);

  anim->Update(1.0f);
  anim->Initialize(true);
  EXPECT_EQ(anim->CurrentAnimationName(0), "wave");
  EXPECT_FLOAT_EQ(anim->Time(), 0.0f);
  EXPECT_EQ(anim->CurrentAnimation(1), nullptr);
  ExpectNear(HeadOffset(), {0, 30});
  EXPECT_FLOAT_EQ(ArmRotation(), 0.0f);
}

TEST_F(SkeletonPlayback, PosesGoThroughParents) {
  anim->Initialize(true);
  anim->Update(0.5f);  // wave at its top: the arm turned 90 degrees
  // The arm turns about its own joint, so its position stays at its offset of (10, 0). Turned by
  // 90 degrees, the hand's offset (0, -10) becomes (10, 0), which puts the hand at (20, 0).
  ExpectNear(anim->PartPose(1).position, {10, 0});
  EXPECT_NEAR(anim->PartPose(2).rotation, 90, kTol);
  ExpectNear(anim->PartPose(2).position, {20, 0});  // the hand swings round the arm's joint
  EXPECT_NEAR(anim->PartPose(3).rotation, 5, kTol) << "set-up rotation";

  // "jump" keys only the root. Without this reset the arm would stay turned by 90 degrees and the
  // hand would not hang straight below it.
  anim->SetToSetupPose();
  anim->SetAnimation(0, "jump", false);
  anim->Update(0.25f);  // halfway: root up 5, scaled (1.5, 0.75)
  ExpectNear(anim->PartPose(0).position, {0, 5});
  // The root's scale stretches its children's offsets: 10 * 1.5 gives x 15, and the root's own
  // lift gives y 5. The hand's -10 * 0.75 puts it 7.5 below the arm.
  ExpectNear(anim->PartPose(1).position, {15, 5});
  ExpectNear(anim->PartPose(2).position, {15, 5 - 7.5f});
  ExpectNear(anim->PartPose(2).scale, {1.5f, 0.75f});
  // An index past the last part gives a pose at the origin and must not read beyond the list.
  ExpectNear(anim->PartPose(99).position, {0, 0});
}

// The time inside a loop is wrapped as it advances, each channel remembers the key it sampled
// last, and the parts are posed only when read: none of that may show. "wave" swings the arm
// 0 -> 90 -> 0 over a second, so the arm's angle tells the time it was posed at.
TEST_F(SkeletonPlayback, WrappedTimeRememberedKeysAndLatePosesShowTheLatestFrame) {
  struct Case {
    const char* what;
    float timeScale;
    std::vector<float> frames;
    int readAfter;     // the pose is also read after this many frames; -1 only at the end
    const char* then;  // "", "clear" (track 0 cleared) or "nod" (played on track 0, keys only the head)
    float armRotation;
    float animationTime;  // -1: no animation left to ask
  };
  // After the peak at 0.5 the angle is (1 - t) * 180, so 0.7 gives 54. Before it the angle is t *
  // 180, so 1.2 wraps to 0.2 and gives 36. Backwards, -0.3 wraps to 0.7 and gives 54 again.
  const std::vector<Case> cases = {
      {"read after skipped frames", 1, std::vector<float>(7, 0.1f), -1, "", 54, 0.7f},
      {"read, then frames skipped", 1, std::vector<float>(7, 0.1f), 2, "", 54, 0.7f},
      {"wrapped", 1, std::vector<float>(12, 0.1f), -1, "", 36, 0.2f},
      {"a key remembered late in the loop, then wrapped", 1, {0.9f, 0.2f}, 1, "", 18, 0.1f},
      {"a frame longer than the loop", 1, {2.3f}, -1, "", 54, 0.3f},
      {"backwards through the start", -1, {0.3f}, -1, "", 54, 0.7f},
      {"cleared after skipped frames keeps the last pose", 1, std::vector<float>(7, 0.1f), -1, "clear", 54, -1},
      {"replaced after skipped frames keeps the unkeyed parts", 1, std::vector<float>(7, 0.1f), -1, "nod", 54, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    anim->Initialize(true);
    anim->SetToSetupPose();
    anim->timeScale = c.timeScale;
    ASSERT_TRUE(anim->SetAnimation(0, "wave", true));
    float played = 0;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      anim->Update(c.frames[i]);
      played += c.frames[i] * c.timeScale;
      // The read is made for its effect: it poses the parts at that frame, so later frames have to
      // mark the pose as out of date. The index starts at 0, hence the + 1, and readAfter 2 reads
      // once two frames have run.
      if (static_cast<int>(i) + 1 == c.readAfter) (void)ArmRotation();
    }
    // No pose has been read in this row yet, so the skipped frames must be applied before the
    // track goes. Otherwise the arm would show an older angle than 54.
    if (std::string(c.then) == "clear") anim->ClearTrack(0);
    // "nod" does not key the arm, so the old track's last angle must be applied before it is
    // replaced, just as when it is cleared.
    if (std::string(c.then) == "nod") anim->SetAnimation(0, "nod", true);
    EXPECT_NEAR(ArmRotation(), c.armRotation, kTol);
    if (c.animationTime >= 0) {
      EXPECT_NEAR(anim->AnimationTime(0), c.animationTime, kTol);
    }
    // Clearing or replacing the track ends the count of played time, so the sum is compared only
    // in rows that let "wave" run on.
    if (std::string(c.then).empty()) {
      EXPECT_NEAR(anim->Time(), played, kTol) << "the played time is not wrapped";
    }
  }
}

TEST_F(SkeletonPlayback, NoDataIsHarmless) {
  // Drops the data that SetUp assigned, so the calls below run on a component with no parts or
  // clips to use.
  anim->skeletonData = nullptr;
  anim->Initialize(true);
  engine::LogCapture log;
  EXPECT_FALSE(anim->SetAnimation(0, "wave", true));
  EXPECT_TRUE(log.Contains("no skeleton data", engine::LogLevel::Error));
  anim->Update(1.0f);
  EXPECT_EQ(anim->PartCount(), 0);
  EXPECT_EQ(anim->CurrentAnimationName(0), "");
  EXPECT_FALSE(anim->SetSkeletonData("Spine/nothing/here"));
  EXPECT_EQ(anim->skeletonData, nullptr);
}

// The customer's figure change: side view data in, re-initialised, its default walk playing.
TEST(SkeletonScene, LoadsFromSceneValuesAndSwapsFigures) {
  engine::Engine engine;
  Node* scene = engine::SceneLoader::LoadFromText(R"({ "name": "Customer", "children": [
      { "name": "Spine", "components": [ { "type": "SkeletonAnimation",
        "skeletonData": "Spine/guke/guke03_zhengmian/guke03_zhengmian_SkeletonData",
        "animation": "zoulu", "loop": true, "timeScale": 1.5 } ] } ] })",
                                                  "customer");
  ASSERT_NE(scene, nullptr);
  auto* anim = scene->Find("Spine")->GetComponent<SkeletonAnimation>();
  ASSERT_NE(anim, nullptr);
  ASSERT_NE(anim->skeletonData, nullptr);
  EXPECT_EQ(anim->skeletonData->Name(), "guke03_zhengmian_SkeletonData");
  EXPECT_EQ(anim->CurrentAnimationName(), "zoulu") << "initialised when it woke";
  EXPECT_FLOAT_EQ(anim->timeScale, 1.5f);
  // Moves the walk off its start so that the zero time expected after the swap really comes from
  // Initialize.
  anim->Update(0.2f);

  // Swapping takes two steps: this replaces the data, and the forced Initialize rebuilds the parts
  // and restarts the default clip from it.
  ASSERT_TRUE(anim->SetSkeletonData("Spine/guke/guke03_cemian/guke03_cemian_SkeletonData"));
  anim->Initialize(true);
  EXPECT_EQ(anim->skeletonData->Name(), "guke03_cemian_SkeletonData");
  EXPECT_EQ(anim->CurrentAnimationName(), "zoulu");
  EXPECT_FLOAT_EQ(anim->Time(), 0.0f);
  EXPECT_EQ(anim->PartCount(), anim->skeletonData->PartCount());

  engine::LogCapture log;
  EXPECT_FALSE(anim->SetSkeletonData("Spine/guke/guke77_cemian/guke77_cemian_SkeletonData"));
  EXPECT_EQ(anim->skeletonData->Name(), "guke03_cemian_SkeletonData") << "a failed load keeps the figure";

  Node* copy = engine::Instantiate(*scene, nullptr);
  auto* copied = Must(Must(copy->Find("Spine"))->GetComponent<SkeletonAnimation>());
  // Equal pointers mean both figures depend on the same loaded data, while settings such as
  // timeScale belong to each component.
  EXPECT_EQ(copied->skeletonData, anim->skeletonData) << "the data is shared, not copied";
  EXPECT_FLOAT_EQ(copied->timeScale, 1.5f);
}

// --- mirroring --------------------------------------------------------------------------------------

TEST(Mirroring, MirroredParentPutsChildrenOnTheOtherSide) {
  engine::Engine engine;
  Node* figure = engine.CreateNode("Figure");
  figure->SetLocalPosition({100, 50});
  Node* hand = figure->CreateChild("Hand");
  hand->SetLocalPosition({10, 5});
  hand->SetLocalRotation(30);
  Node* ring = hand->CreateChild("Ring");
  ring->SetLocalPosition({4, 0});

  ExpectNear(hand->WorldPosition(), {110, 55, 0});
  EXPECT_FALSE(hand->WorldMirrored());

  // Half a turn about the vertical axis flips local x for everything below this node. The hand's x
  // becomes 100 - 10 = 90 and its y stays 50 + 5.
  figure->SetLocalEulerY(180);
  ExpectNear(hand->WorldPosition(), {90, 55, 0});  // x to -x, y kept
  EXPECT_TRUE(hand->WorldMirrored());
  EXPECT_NEAR(hand->WorldRotation(), -30, kTol) << "a turn the other way, as drawn";
  const float c = std::cos(30.0f * 3.14159265f / 180.0f);
  const float s = std::sin(30.0f * 3.14159265f / 180.0f);
  // The hand's 30 degree turn puts the ring at (4c, 4s) from it, and the figure's mirror then
  // negates x alone. Turning after mirroring would give another place.
  ExpectNear(ring->WorldPosition(), {90 - 4 * c, 55 + 4 * s, 0});
  EXPECT_EQ(figure->WorldScale(), (Vec3{1, 1, 1})) << "scale keeps its signs; mirroring is separate";

  hand->SetLocalEulerY(180);  // a mirror under a mirror
  // Two mirrors on the way up cancel out. The ring sees both, while the hand's own position is
  // affected just by the figure's.
  EXPECT_FALSE(ring->WorldMirrored());
  ExpectNear(hand->WorldPosition(), {90, 55, 0});  // its own place is still mirrored by its parent

  figure->SetLocalEulerY(0);
  // With the figure turned back, the hand's mirror is the one left, so the ring is mirrored again.
  EXPECT_TRUE(ring->WorldMirrored());
  EXPECT_FLOAT_EQ(figure->LocalEulerY(), 0.0f);

  // Angles that are the same turn.
  figure->SetLocalEulerY(-180);
  // 540 is a full turn plus 180, and -180 is the same half turn as 180. Both nodes count as
  // mirrored, so the result matches the earlier pair.
  hand->SetLocalEulerY(540);
  EXPECT_FALSE(ring->WorldMirrored());
  ExpectNear(hand->WorldPosition(), {90, 55, 0});
}

TEST(Mirroring, PointsMapBothWaysAndReparentingKeepsThePicture) {
  engine::Engine engine;
  Node* left = engine.CreateNode("Left");
  left->SetLocalPosition({-200, 0});
  left->SetLocalEulerY(180);
  Node* figure = left->CreateChild("Figure");
  figure->SetLocalPosition({20, 10});
  figure->SetLocalRotation(15);

  const Vec3 world = figure->TransformPoint({3, 4});
  // The figure has an offset, a turn and a mirrored parent, so the round trip fails if the inverse
  // undoes them in the wrong order.
  ExpectNear(figure->InverseTransformPoint(world), {3, 4, 0});
  const Vec3 before = figure->WorldPosition();
  const float rotation = figure->WorldRotation();
  // A point away from the node's origin catches wrong combinations of turn and mirror that the
  // position alone would not show.
  const Vec3 tip = figure->TransformPoint({5, 0});

  Node* right = engine.CreateNode("Right");
  right->SetLocalPosition({200, 0});
  // The old parent is mirrored and the new one is not, so the figure has to take over the mirror
  // itself. Its world x of -200 - 20 = -220 becomes a local x of -420 under the parent at 200.
  figure->SetParent(right);  // keeps the world place, turn and facing
  ExpectNear(figure->WorldPosition(), before);
  EXPECT_NEAR(figure->WorldRotation(), rotation, kTol);
  EXPECT_TRUE(figure->WorldMirrored());
  ExpectNear(figure->TransformPoint({5, 0}), tip);

  Node* copy = engine::Instantiate(*left, nullptr);
  EXPECT_FLOAT_EQ(copy->LocalEulerY(), 180.0f) << "copies keep the mirror";
}

}  // namespace
