/*
 * Restarts skeletal animations on the node's own component, which Spine finds and caches for the
 * playback methods. Play without arguments picks a name and hands it to the other Play, which
 * resets the figure first.
 */
#include "core/media/spine_play.h"

#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/skeleton.h"

engine::SkeletonAnimation* SpinePlay::Spine() {
  if (_spine == nullptr) _spine = node()->GetComponent<engine::SkeletonAnimation>();
  // The flag limits only the log: while nothing is found the lookup repeats, so a component added
  // later is still picked up.
  if (_spine == nullptr && !_reportedMissing) {
    _reportedMissing = true;
    engine::Log::Error("SpinePlay on \"" + node()->Name() + "\" has no SkeletonAnimation");
  }
  return _spine;
}

void SpinePlay::Play() {
  engine::SkeletonAnimation* spine = Spine();
  if (spine == nullptr) return;
  // A figure that names no starting animation walks with its data's default one.
  std::string name = spine->startingAnimation;
  if (name.empty() && spine->skeletonData != nullptr) name = spine->skeletonData->DefaultAnimation();
  Play(name, spine->startingLoop);
}

void SpinePlay::Play(const std::string& animationName, bool loop) {
  engine::SkeletonAnimation* spine = Spine();
  if (spine == nullptr) return;
  spine->SetToSetupPose();
  // Clearing must precede SetAnimation, or it would drop the animation just started.
  spine->ClearTracks();
  spine->SetAnimation(0, animationName, loop);
}

void SpinePlay::SetTimeScale(float timeScale) {
  if (engine::SkeletonAnimation* spine = Spine()) spine->timeScale = timeScale;
}

void SpinePlay::RemapReferences(const engine::CloneMap& map) { _spine = map.Map(_spine); }

DH_SCENE_COMPONENT(SpinePlay)
