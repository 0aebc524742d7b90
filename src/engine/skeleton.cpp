/*
 * Turns JSON text into figure data and plays its animations as a pose computed on demand. Parse
 * checks the text and builds parts, clips and draw order; Load keeps each parsed figure for the
 * run, so components share it by raw pointer. Update only advances the track times and marks the
 * pose stale; the parts move when a reader calls Pose, which runs Apply. Apply writes sampled keys
 * into one array of local poses, and PartPose climbs the parents from there. Channels without keys
 * keep their old values in that array, so the track changes pose first and alter tracks after.
 */
#include "engine/skeleton.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

#include "engine/json.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/resources.h"
#include "engine/scene.h"

namespace engine {
namespace {

// Thrown inside Parse only, caught there: the message names the member that broke.
struct BadData {
  std::string what;
};

// The finite test runs after narrowing to float: 1e39 is a valid JSON number but overflows a float
// to infinity, and an infinite key would become NaN once Sample subtracts or scales it.
float Number(const OrderedJson& j, const std::string& where) {
  if (!j.is_number()) throw BadData{where + " must be a number"};
  const float v = j.get<float>();
  if (!std::isfinite(v)) throw BadData{where + " must be a finite number"};
  return v;
}

Vec2 Pair(const OrderedJson& j, const std::string& where) {
  // Exactly two elements, so [1] and [1, 2, 3] are both refused. Each element passes its own index
  // on, which gives messages such as "parts[2].offset[1] must be a number".
  if (!j.is_array() || j.size() != 2) throw BadData{where + " must be [x, y]"};
  return {Number(j[0], where + "[0]"), Number(j[1], where + "[1]")};
}

std::string Text(const OrderedJson& j, const std::string& where) {
  if (!j.is_string()) throw BadData{where + " must be text"};
  return j.get<std::string>();
}

// [[t, v...], ...] with `values` numbers after the time; sorted by time.
std::vector<Keyframe> Keys(const OrderedJson& j, size_t values, const std::string& where) {
  if (!j.is_array()) throw BadData{where + " must be a list of keys"};
  std::vector<Keyframe> keys;
  keys.reserve(j.size());
  for (size_t i = 0; i < j.size(); ++i) {
    const std::string at = where + "[" + std::to_string(i) + "]";
    const OrderedJson& k = j[i];
    // A rotation key has two elements ([0.3, 5]), an offset or scale key three ([0.3, 0, 2]). With
    // the length settled here, the indexing below stays inside the key.
    if (!k.is_array() || k.size() != values + 1) {
      throw BadData{at + " must be [time" + std::string(values == 1 ? ", value]" : ", x, y]")};
    }
    Keyframe key;
    key.time = Number(k[0], at + "[0]");
    // AnimationTime does not go below 0, so a key before that could not be reached.
    if (key.time < 0.0f) throw BadData{at + " has a negative time"};
    key.value.x = Number(k[1], at + "[1]");
    if (values == 2) key.value.y = Number(k[2], at + "[2]");
    keys.push_back(key);
  }
  // Stable, so keys with equal times stay in file order and make a jump: with two keys at 0.3,
  // Sample gives the first one's value at 0.3 and starts from the second one's just after it.
  std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
  return keys;
}

// The value at `t` from the first key at or after it and the one before. `cursor` is that key's
// index from the last lookup: a frame later the key is the same one or a little further on, and
// after a loop wraps the search starts over. Any cursor gives the same key as a search from the
// start, since every key before the one found lies strictly before `t`.
Vec2 Sample(const std::vector<Keyframe>& keys, float t, uint32_t& cursor) {
  // `keys` must not be empty; Apply checks that before it calls. Past these two returns `t` lies
  // strictly between the first and last times, so there are at least two keys.
  if (t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  size_t i = cursor;
  // The cursor still serves only while the key before it is earlier than `t`. When a loop wraps
  // from 0.55 to 0.05 that fails and the search restarts at 1, the lowest index that has a key
  // before it.
  if (i < 1 || i >= keys.size() || !(keys[i - 1].time < t)) i = 1;
  // Ends before the last key: t is below it.
  while (t > keys[i].time) ++i;
  cursor = static_cast<uint32_t>(i);
  const Keyframe& a = keys[i - 1];
  const Keyframe& b = keys[i];
  const float span = b.time - a.time;
  // With keys [0, 0] and [0.3, 5] at t = 0.15, f is 0.5 and the result 2.5.
  const float f = span > 0.0f ? (t - a.time) / span : 1.0f;
  return a.value + (b.value - a.value) * f;
}

PartTransform SetupOf(const SkeletonPart& p) { return {p.offset, p.rotation, p.scale}; }

// CurrentAnimationName returns a reference, so its "nothing plays" answer needs a string that
// outlives the call.
const std::string& NoName() {
  static const std::string empty;
  return empty;
}

std::string NodeName(const Component& c) { return c.node() != nullptr ? c.node()->Name() : std::string("?"); }

}  // namespace

// --- data ------------------------------------------------------------------------------------------

std::unique_ptr<SkeletonData> SkeletonData::Parse(std::string_view text, std::string name, std::string* error) {
  std::string parseError;
  const OrderedJson j = ParseOrderedJson(text, &parseError);
  // Each failure leaves through here: null comes back and the half-built data goes with its
  // unique_ptr. `error` is written nowhere else, so a successful parse leaves it untouched, and a
  // null `error` is accepted.
  auto fail = [&](const std::string& why) -> std::unique_ptr<SkeletonData> {
    if (error != nullptr) *error = why;
    return nullptr;
  };
  if (j.is_discarded()) return fail(parseError);
  if (!j.is_object()) return fail("must be an object");
  auto data = std::make_unique<SkeletonData>();
  data->_name = std::move(name);
  try {
    auto parts = j.find("parts");
    if (parts == j.end() || !parts->is_array() || parts->empty()) throw BadData{"\"parts\" must be a non-empty list"};
    for (size_t i = 0; i < parts->size(); ++i) {
      const std::string at = "parts[" + std::to_string(i) + "]";
      const OrderedJson& p = (*parts)[i];
      if (!p.is_object()) throw BadData{at + " must be an object"};
      SkeletonPart part;
      auto member = [&](const char* key) { return p.find(key); };
      if (member("name") == p.end()) throw BadData{at + " needs a \"name\""};
      part.name = Text(p["name"], at + ".name");
      // FindPart sees only the parts already pushed, which is enough to catch the second use of a
      // name.
      if (part.name.empty() || data->FindPart(part.name) >= 0) throw BadData{at + ".name is empty or used twice"};
      // A null parent counts as no parent, the same as leaving the member out.
      if (auto it = member("parent"); it != p.end() && !it->is_null()) {
        const std::string parent = Text(*it, at + ".parent");
        // The part itself is not in the list yet, so naming itself or a later part gives -1 and is
        // refused. This keeps every parent index lower than its child's, which is what makes the
        // recursion in PartPose end.
        part.parent = data->FindPart(parent);
        if (part.parent < 0) throw BadData{at + ".parent \"" + parent + "\" is not an earlier part"};
      }
      if (auto it = member("sprite"); it != p.end()) part.sprite = Text(*it, at + ".sprite");
      if (auto it = member("offset"); it != p.end()) part.offset = Pair(*it, at + ".offset");
      if (auto it = member("rotation"); it != p.end()) part.rotation = Number(*it, at + ".rotation");
      if (auto it = member("scale"); it != p.end()) {
        // One number scales both axes: 0.5 becomes (0.5, 0.5).
        if (it->is_number()) {
          const float s = Number(*it, at + ".scale");
          part.scale = {s, s};
        } else {
          part.scale = Pair(*it, at + ".scale");
        }
      }
      if (auto it = member("size"); it != p.end()) part.size = Pair(*it, at + ".size");
      if (auto it = member("order"); it != p.end()) {
        // The test is on the JSON type, so 2.0 is refused as well as 2.5.
        if (!it->is_number_integer()) throw BadData{at + ".order must be a whole number"};
        part.order = it->get<int>();
      }
      data->_parts.push_back(std::move(part));
    }

    if (auto anims = j.find("animations"); anims != j.end()) {
      if (!anims->is_object()) throw BadData{"\"animations\" must be an object"};
      for (const auto& [animName, a] : anims->items()) {
        const std::string at = "animations." + animName;
        if (!a.is_object()) throw BadData{at + " must be an object"};
        AnimationClip clip;
        clip.name = animName;
        float lastKey = 0.0f;
        if (auto tl = a.find("timelines"); tl != a.end()) {
          if (!tl->is_object()) throw BadData{at + ".timelines must be an object"};
          for (const auto& [partName, channels] : tl->items()) {
            const std::string tat = at + ".timelines." + partName;
            PartTimeline timeline;
            // Timelines store the part's index, not its name, so "parts" has to be read before
            // "animations" wherever the two stand in the text.
            timeline.part = data->FindPart(partName);
            if (timeline.part < 0) throw BadData{tat + " names no part"};
            if (!channels.is_object()) throw BadData{tat + " must be an object"};
            for (const auto& [channel, keys] : channels.items()) {
              if (channel == "offset") timeline.offset = Keys(keys, 2, tat + ".offset");
              else if (channel == "rotation") timeline.rotation = Keys(keys, 1, tat + ".rotation");
              else if (channel == "scale") timeline.scale = Keys(keys, 2, tat + ".scale");
              else throw BadData{tat + "." + channel + " is not offset, rotation or scale"};
            }
            // Keys returns sorted lists, so the last key of each channel is its latest.
            for (const auto* keys : {&timeline.offset, &timeline.rotation, &timeline.scale}) {
              if (!keys->empty()) lastKey = std::max(lastKey, keys->back().time);
            }
            clip.timelines.push_back(std::move(timeline));
          }
        }
        // Without "duration" a clip ends at its latest key, and one with no keys lasts 0 seconds.
        // A given duration may differ: with a last key at 0.3 and duration 0.6 the final pose
        // holds for 0.3 seconds, while a duration below the last key stops playback before
        // reaching it.
        clip.duration = lastKey;
        if (auto d = a.find("duration"); d != a.end()) {
          clip.duration = Number(*d, at + ".duration");
          if (clip.duration < 0.0f) throw BadData{at + ".duration is negative"};
        }
        data->_animations.push_back(std::move(clip));
      }
    }

    if (auto sk = j.find("skeleton"); sk != j.end()) {
      if (!sk->is_object()) throw BadData{"\"skeleton\" must be an object"};
      if (auto d = sk->find("defaultAnimation"); d != sk->end()) {
        data->_defaultAnimation = Text(*d, "skeleton.defaultAnimation");
        // Checked after the animations are read, since FindAnimation searches the finished list.
        // An empty name is allowed and means no default.
        if (!data->_defaultAnimation.empty() && data->FindAnimation(data->_defaultAnimation) == nullptr) {
          throw BadData{"skeleton.defaultAnimation \"" + data->_defaultAnimation + "\" is not an animation"};
        }
      }
    }
  } catch (const BadData& bad) {
    return fail(bad.what);
  } catch (const nlohmann::json::exception& e) {
    // Exceptions the JSON library raises itself end as an ordinary failure too, with its own
    // message.
    return fail(e.what());
  }

  // Sorts indices rather than the parts, whose positions are what parents and timelines refer to.
  // Equal orders keep file order: parts with orders 2, 0, 2 give 1, 0, 2.
  data->_drawOrder.resize(data->_parts.size());
  for (size_t i = 0; i < data->_drawOrder.size(); ++i) data->_drawOrder[i] = static_cast<int>(i);
  std::stable_sort(data->_drawOrder.begin(), data->_drawOrder.end(),
                   [&](int a, int b) { return data->_parts[a].order < data->_parts[b].order; });
  return data;
}

const SkeletonData* SkeletonData::Load(std::string_view path) {
  // Per assets folder (tests point Resources at their own folders), then by path; found by view,
  // so a figure changing its view looks its data up without making a key.
  using ByPath = std::map<std::string, std::unique_ptr<SkeletonData>, std::less<>>;
  static std::map<std::string, ByPath, std::less<>> cache;
  auto folder = cache.find(Resources::Root());
  if (folder == cache.end()) folder = cache.emplace(Resources::Root(), ByPath{}).first;
  ByPath& byPath = folder->second;
  if (auto it = byPath.find(path); it != byPath.end()) return it->second.get();
  // Only successes enter the cache, so a path that failed is read and logged again at the next
  // call.
  auto resource = Resources::LoadText(path);
  if (!resource) {
    Log::Error("skeleton data \"" + std::string(path) + "\" not found");
    return nullptr;
  }
  std::string error;
  std::unique_ptr<SkeletonData> data = Parse(resource->text, resource->name, &error);
  if (!data) {
    Log::Error("skeleton data \"" + std::string(path) + "\": " + error);
    return nullptr;
  }
  // The map owns the data through unique_ptr and nothing is erased from it, so the pointer stays
  // good as more entries arrive. Components and their tracks rely on that.
  return byPath.emplace(std::string(path), std::move(data)).first->second.get();
}

int SkeletonData::FindPart(std::string_view name) const {
  for (size_t i = 0; i < _parts.size(); ++i) {
    if (_parts[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

const AnimationClip* SkeletonData::FindAnimation(std::string_view name) const {
  // The pointer returned leads into `_animations`, and tracks hold on to it, so that vector must
  // not change once Parse has handed the data out.
  for (const AnimationClip& clip : _animations) {
    if (clip.name == name) return &clip;
  }
  return nullptr;
}

// --- component ------------------------------------------------------------------------------------

bool SkeletonAnimation::SetSkeletonData(std::string_view path) {
  const SkeletonData* data = SkeletonData::Load(path);
  if (data == nullptr) {
    Log::Error("SkeletonAnimation on \"" + NodeName(*this) + "\": keeps its figure, \"" + std::string(path) +
               "\" did not load");
    return false;
  }
  Pose();  // what has played so far is posed on the figure it played on
  // The tracks still hold clips of the former figure until Initialize runs. If the data differs
  // from what was prepared, IsInitialized turns false, so even Initialize(false) does the work.
  skeletonData = data;
  return true;
}

void SkeletonAnimation::Initialize(bool overwrite) {
  if (!overwrite && IsInitialized()) return;
  _initializedFrom = skeletonData;
  // The order matters: clearing the tracks may still pose their old clips, the set-up pose then
  // overwrites the result, and the starting animation comes last so that its keys land on a fresh
  // figure.
  ClearTracks();
  if (skeletonData == nullptr) {
    _pose.clear();
    return;
  }
  SetToSetupPose();
  // An empty startingAnimation is passed on as it is; SetAnimation replaces it with the data's
  // default. With neither name set the figure stays in its set-up pose, with no error logged.
  if (!startingAnimation.empty() || !skeletonData->DefaultAnimation().empty()) {
    SetAnimation(0, startingAnimation, startingLoop);
  }
}

void SkeletonAnimation::SetToSetupPose() {
  // Whatever the tracks had moved is overwritten here, so there is nothing left to pose.
  _poseStale = false;
  ResetPose();
}

// Const because Apply calls it on behalf of const readers; the pose it fills is mutable. It leaves
// the stale flag to its callers.
void SkeletonAnimation::ResetPose() const {
  if (skeletonData == nullptr) {
    _pose.clear();
    return;
  }
  const auto& parts = skeletonData->Parts();
  _pose.resize(parts.size());  // allocates only when the figure changes
  for (size_t i = 0; i < parts.size(); ++i) _pose[i] = SetupOf(parts[i]);
}

// Every change to the tracks first poses what they played so far: a cleared or replaced track
// leaves its last pose on the parts no other track keys.
void SkeletonAnimation::ClearTracks() {
  Pose();
  for (Track& t : _tracks) t = Track{};
}

bool SkeletonAnimation::TrackInRange(int track, const char* what) const {
  if (track >= 0 && track < kTrackCount) return true;
  Log::Error(std::string("SkeletonAnimation ") + what + " on \"" + NodeName(*this) + "\": track " +
             std::to_string(track) + " is not 0.." + std::to_string(kTrackCount - 1));
  return false;
}

void SkeletonAnimation::ClearTrack(int track) {
  if (!TrackInRange(track, "ClearTrack")) return;
  Pose();
  _tracks[static_cast<size_t>(track)] = Track{};
}

bool SkeletonAnimation::SetAnimation(int track, const std::string& name, bool loop) {
  if (!TrackInRange(track, "SetAnimation")) return false;
  Pose();
  Track& t = _tracks[static_cast<size_t>(track)];
  // Emptied before the lookups, so a failure below leaves nothing playing. It also sets both times
  // to 0, so setting the clip that already plays restarts it.
  t = Track{};
  if (skeletonData == nullptr) {
    Log::Error("SkeletonAnimation on \"" + NodeName(*this) + "\": no skeleton data to play \"" + name + "\"");
    return false;
  }
  const std::string& wanted = name.empty() ? skeletonData->DefaultAnimation() : name;
  const AnimationClip* clip = skeletonData->FindAnimation(wanted);
  if (clip == nullptr) {
    Log::Error("SkeletonAnimation on \"" + NodeName(*this) + "\": no animation \"" + wanted + "\" in " +
               skeletonData->Name());
    return false;
  }
  t.clip = clip;
  t.loop = loop;
  // Three cursors per timeline, for offset, rotation and scale, in the layout Apply walks. They
  // start at 1, the lowest index Sample accepts.
  _cursors[static_cast<size_t>(track)].assign(clip->timelines.size() * 3, 1u);
  // The first frame of the new animation shows at once, not one Update later.
  _poseStale = true;
  return true;
}

const AnimationClip* SkeletonAnimation::CurrentAnimation(int track) const {
  // The range check for the getters below: they index `_tracks` only after this returned a clip,
  // so an out-of-range track reads as an empty one, without a log line.
  if (track < 0 || track >= kTrackCount) return nullptr;
  return _tracks[static_cast<size_t>(track)].clip;
}

const std::string& SkeletonAnimation::CurrentAnimationName(int track) const {
  const AnimationClip* clip = CurrentAnimation(track);
  return clip != nullptr ? clip->name : NoName();
}

bool SkeletonAnimation::IsLooping(int track) const {
  return CurrentAnimation(track) != nullptr && _tracks[static_cast<size_t>(track)].loop;
}

bool SkeletonAnimation::IsComplete(int track) const {
  const AnimationClip* clip = CurrentAnimation(track);
  if (clip == nullptr) return false;
  const Track& t = _tracks[static_cast<size_t>(track)];
  // Update clamps a one-shot's time to exactly the duration, so the comparison does become true. A
  // clip of duration 0 is complete at once; one played backwards stops at 0 and is not, unless its
  // duration is 0.
  return !t.loop && t.time >= static_cast<double>(clip->duration);
}

float SkeletonAnimation::TrackTime(int track) const {
  if (CurrentAnimation(track) == nullptr) return 0.0f;
  return static_cast<float>(_tracks[static_cast<size_t>(track)].time);
}

float SkeletonAnimation::AnimationTime(int track) const {
  const AnimationClip* clip = CurrentAnimation(track);
  if (clip == nullptr) return 0.0f;
  const Track& t = _tracks[static_cast<size_t>(track)];
  const double duration = clip->duration;
  // A clip without length has a single pose, at time 0. Its phase is not advanced by Update
  // either.
  if (duration <= 0.0) return 0.0f;
  if (!t.loop) return static_cast<float>(std::clamp(t.time, 0.0, duration));
  return static_cast<float>(t.phase);
}

void SkeletonAnimation::Update(float dt) {
  if (skeletonData == nullptr) return;
  const double step = static_cast<double>(dt) * static_cast<double>(timeScale);
  // A NaN or infinite step would stay in the track times for good, so the whole frame is skipped.
  if (!std::isfinite(step)) return;
  for (Track& t : _tracks) {
    if (t.clip == nullptr) continue;
    _poseStale = true;
    t.time += step;
    const double duration = t.clip->duration;
    if (!t.loop) {
      // Clamped at both ends, so a one-shot played backwards rests at 0, and TrackTime stops
      // growing at the duration.
      t.time = std::clamp(t.time, 0.0, duration);
    } else if (duration > 0.0) {
      // Wrapped here rather than from the played time, which grows for as long as the figure
      // walks. A negative timeScale plays a loop backwards.
      t.phase += step;
      // With duration 0.6, phase 0.5 and step 0.2 give 0.7, wrapped to 0.1; phase 0.1 and step
      // -0.2 give -0.1, wrapped to 0.5. One addition or subtraction covers steps up to a full
      // loop. A step of 2 from 0.5 leaves 1.9 here, which the fmod below brings to 0.1.
      if (t.phase >= duration) {
        t.phase -= duration;
      } else if (t.phase < 0.0) {
        t.phase += duration;
      }
      if (t.phase >= duration || t.phase < 0.0) {  // a step longer than the loop
        t.phase = std::fmod(t.phase, duration);
        if (t.phase < 0.0) t.phase += duration;
      }
    }
  }
}

void SkeletonAnimation::Apply() const {
  _poseStale = false;
  if (skeletonData == nullptr) return;
  // skeletonData is public and SetSkeletonData does not resize the pose, so the array may still
  // fit another figure.
  if (_pose.size() != skeletonData->Parts().size()) ResetPose();  // data swapped under us
  const auto& parts = skeletonData->Parts();
  // Only keyed channels are written: what no track keys keeps its value (SetToSetupPose clears it).
  for (int track = 0; track < kTrackCount; ++track) {
    const AnimationClip* clip = _tracks[static_cast<size_t>(track)].clip;
    if (clip == nullptr) continue;
    const float time = AnimationTime(track);
    std::vector<uint32_t>& cursors = _cursors[static_cast<size_t>(track)];
    if (cursors.size() != clip->timelines.size() * 3) cursors.assign(clip->timelines.size() * 3, 1u);
    uint32_t* cursor = cursors.data();
    for (const PartTimeline& tl : clip->timelines) {
      // Moves on before the skip below, so a timeline that is passed over still uses up its three
      // cursors and the later ones stay matched to theirs.
      uint32_t* here = cursor;
      cursor += 3;
      if (tl.part < 0 || static_cast<size_t>(tl.part) >= _pose.size()) continue;  // another figure's clip
      const SkeletonPart& setup = parts[static_cast<size_t>(tl.part)];
      PartTransform& pose = _pose[static_cast<size_t>(tl.part)];
      // Computed from the set-up pose each time, not from the last pose, so nothing adds up over
      // frames. Set-up offset (0, 30) with keys (0, 0) at 0 and (0, 2) at 0.3 gives (0, 31) at
      // time 0.15.
      if (!tl.offset.empty()) pose.position = setup.offset + Sample(tl.offset, time, here[0]);
      if (!tl.rotation.empty()) pose.rotation = setup.rotation + Sample(tl.rotation, time, here[1]).x;
      if (!tl.scale.empty()) {
        // Scale keys multiply per axis: set-up 2 with key 1.5 gives 3, and a key of 1 leaves the
        // set-up scale alone.
        const Vec2 s = Sample(tl.scale, time, here[2]);
        pose.scale = {setup.scale.x * s.x, setup.scale.y * s.y};
      }
    }
  }
}

PartTransform SkeletonAnimation::LocalPartPose(int part) const {
  // Poses before the range check, since Apply may resize the array the index is tested against.
  Pose();
  if (part < 0 || static_cast<size_t>(part) >= _pose.size()) return {};
  return _pose[static_cast<size_t>(part)];
}

PartTransform SkeletonAnimation::PartPose(int part) const {
  Pose();
  // The sizes can differ when skeletonData was swapped and no track has moved since, as Pose then
  // does nothing. The default pose is returned rather than looking up parents in data the array
  // does not match.
  if (part < 0 || static_cast<size_t>(part) >= _pose.size() || skeletonData == nullptr ||
      _pose.size() != skeletonData->Parts().size()) {
    return {};
  }
  const PartTransform local = _pose[static_cast<size_t>(part)];
  const int parent = skeletonData->Parts()[static_cast<size_t>(part)].parent;
  if (parent < 0) return local;
  // Parents come first in the data, so this recursion only climbs.
  const PartTransform up = PartPose(parent);
  const double radians = static_cast<double>(up.rotation) * std::numbers::pi / 180.0;
  const auto cs = static_cast<float>(std::cos(radians));
  const auto sn = static_cast<float>(std::sin(radians));
  // The parent's scale applies first, then its rotation, then its position. With the parent at
  // (10, 0), turned 90 degrees and scaled by 2, a local position of (3, 0) becomes (6, 0), then
  // (0, 6), and ends at (10, 6).
  const Vec2 scaled{local.position.x * up.scale.x, local.position.y * up.scale.y};
  PartTransform out;
  out.position = {up.position.x + cs * scaled.x - sn * scaled.y, up.position.y + sn * scaled.x + cs * scaled.y};
  out.rotation = up.rotation + local.rotation;
  out.scale = {up.scale.x * local.scale.x, up.scale.y * local.scale.y};
  return out;
}

void SkeletonAnimation::BindScene(SceneBinder& binder) {
  std::string path;
  binder.Value("skeletonData", path);
  // Only loads the data; nothing plays until Initialize reads it together with the starting values
  // bound below. If the load fails, the data in use stays and the other values are still bound.
  if (!path.empty()) SetSkeletonData(path);
  binder.Value("animation", startingAnimation);
  binder.Value("loop", startingLoop);
  binder.Value("timeScale", timeScale);
}

DH_SCENE_COMPONENT(SkeletonAnimation)

}  // namespace engine
