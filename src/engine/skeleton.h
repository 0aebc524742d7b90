#pragma once
// Skeletal animation for the floor's figures: a figure is a few parts (head, hair, body, arms,
// legs), each a sprite hung on a parent part, posed by named animations of linear keyframes.
//
// Data file (assets/Spine/.../<name>_SkeletonData.json, written by tools/make_figures.py):
//
//   { "skeleton": { "defaultAnimation": "zoulu" },
//     "parts": [ { "name": "root" },
//                { "name": "body", "parent": "root", "sprite": "figure_guke01_body_front",
//                  "offset": [0, 30], "rotation": 0, "scale": [1, 1], "size": [40, 36], "order": 2 } ],
//     "animations": { "zoulu": { "duration": 0.6,
//                                "timelines": { "body": { "offset": [[0, 0, 0], [0.3, 0, 2]],
//                                                         "rotation": [[0, 0], [0.3, 5]],
//                                                         "scale": [[0, 1, 1]] } } } } }
//
// A part's parent comes before it in "parts"; parts without a parent hang on the figure's origin
// (the feet). Offsets are in the parent's space, rotations in degrees counter-clockwise, "order" is
// the drawing order (higher in front). Keys are [time, values...]; offset keys add to the set-up
// offset, rotation keys add to the set-up rotation, scale keys multiply the set-up scale; between
// keys values move linearly, before the first and after the last they hold.
//
// The figures' walking animation is "zoulu" (their default), ordering "diandan", eating
// "chidongxi".
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace engine {

struct SkeletonPart {
  std::string name;
  std::string sprite;  // empty for a part that only carries others
  int parent = -1;     // index of the parent part, always lower than this part's; -1 for none
  Vec2 offset;
  float rotation = 0.0f;
  Vec2 scale{1.0f, 1.0f};
  Vec2 size;           // the sprite's drawn size at scale 1
  int order = 0;
};

struct Keyframe {
  float time = 0.0f;
  Vec2 value;  // rotation keys use x only
};

struct PartTimeline {
  int part = 0;
  std::vector<Keyframe> offset;
  std::vector<Keyframe> rotation;
  std::vector<Keyframe> scale;
};

struct AnimationClip {
  std::string name;
  float duration = 0.0f;  // seconds
  std::vector<PartTimeline> timelines;
};

class SkeletonData {
 public:
  // The data at a resource path ("Spine/guke/guke01_cemian/guke01_cemian_SkeletonData"), read once
  // and kept for the run; null (logged) when missing or broken. The pointer stays valid for the run.
  static const SkeletonData* Load(std::string_view path);
  // Data from text; null with `error` set when it is not skeleton data.
  static std::unique_ptr<SkeletonData> Parse(std::string_view text, std::string name, std::string* error);

  // The file stem, e.g. "guke01_cemian_SkeletonData".
  const std::string& Name() const { return _name; }
  const std::vector<SkeletonPart>& Parts() const { return _parts; }
  int PartCount() const { return static_cast<int>(_parts.size()); }
  // Index of a part by name, or -1.
  int FindPart(std::string_view name) const;
  const std::vector<AnimationClip>& Animations() const { return _animations; }
  const AnimationClip* FindAnimation(std::string_view name) const;
  // The animation a figure plays when its component names none.
  const std::string& DefaultAnimation() const { return _defaultAnimation; }
  // Part indices back to front.
  const std::vector<int>& DrawOrder() const { return _drawOrder; }

 private:
  std::string _name;
  std::string _defaultAnimation;
  std::vector<SkeletonPart> _parts;
  std::vector<AnimationClip> _animations;
  std::vector<int> _drawOrder;
};

// A part's pose in the figure's space (the node's local space, origin at the feet).
struct PartTransform {
  Vec2 position;
  float rotation = 0.0f;
  Vec2 scale{1.0f, 1.0f};
};

// Plays skeleton data on its node. Tracks are layers: a higher track's keyed parts override a
// lower one's. Scene values: "skeletonData" (resource path), "animation" (starting animation),
// "loop" (starting loop flag), "timeScale".
class SkeletonAnimation : public ComponentOf<SkeletonAnimation> {
 public:
  static constexpr int kTrackCount = 4;

  const SkeletonData* skeletonData = nullptr;
  // Played on track 0 by Initialize; empty means the data's default animation.
  std::string startingAnimation;
  bool startingLoop = true;
  // Playback speed: 1 is as authored, 0 holds the pose.
  float timeScale = 1.0f;

  // Loads and assigns the data at `path`; call Initialize(true) to show it. On failure (logged)
  // the data in use stays and false comes back.
  bool SetSkeletonData(std::string_view path);
  // Prepares the figure from skeletonData: set-up pose, tracks cleared, the starting animation
  // played. Without overwrite nothing happens when it is already prepared from the same data.
  void Initialize(bool overwrite);
  bool IsInitialized() const { return _initializedFrom != nullptr && _initializedFrom == skeletonData; }

  void SetToSetupPose();
  void ClearTracks();
  void ClearTrack(int track);
  // Plays `name` on `track` from its start; an empty name plays the data's default animation. An
  // unknown name (or no data) is logged and the track is left empty, so nothing plays there. True
  // when it plays.
  bool SetAnimation(int track, const std::string& name, bool loop);
  // What plays on a track, or null.
  const AnimationClip* CurrentAnimation(int track = 0) const;
  // The name of what plays on a track, or empty.
  const std::string& CurrentAnimationName(int track = 0) const;
  bool IsLooping(int track = 0) const;
  // A one-shot animation has reached its end (and holds its last pose).
  bool IsComplete(int track = 0) const;
  // Seconds played on track 0 since its animation was set, timeScale applied; not wrapped.
  float Time() const { return TrackTime(0); }
  float TrackTime(int track) const;
  // The time inside the animation: wrapped for a loop, held at the end for a one-shot.
  float AnimationTime(int track = 0) const;

  // Advances every track by dt x timeScale seconds. The frame loop calls it. The parts are posed
  // when something reads them (a drawn frame, PartPose), so frames nobody looks at cost no posing.
  void Update(float dt) override;

  int PartCount() const {
    Pose();
    return static_cast<int>(_pose.size());
  }
  // Part `part`'s current pose through its parents; the origin for an index out of range.
  PartTransform PartPose(int part) const;
  // Part `part`'s current pose in its parent's space.
  PartTransform LocalPartPose(int part) const;

  void BindScene(SceneBinder& binder) override;

 protected:
  void Awake() override { Initialize(false); }

 private:
  struct Track {
    const AnimationClip* clip = nullptr;
    bool loop = false;
    double time = 0.0;   // played, as TrackTime reports it
    double phase = 0.0;  // the time inside the animation, wrapped as it advances
  };

  bool TrackInRange(int track, const char* what) const;
  // Brings the pose up to the tracks when they moved since it was last posed.
  void Pose() const {
    if (_poseStale) Apply();
  }
  void Apply() const;
  void ResetPose() const;

  std::array<Track, kTrackCount> _tracks{};
  // Per track, per timeline of its clip, per channel (offset, rotation, scale): the index of the
  // key that ended the segment sampled last. Frames move forward, so the next lookup starts there.
  mutable std::array<std::vector<uint32_t>, kTrackCount> _cursors{};
  mutable std::vector<PartTransform> _pose;  // local, one per part
  mutable bool _poseStale = false;           // the tracks moved since the pose was made
  const SkeletonData* _initializedFrom = nullptr;
};

}  // namespace engine
