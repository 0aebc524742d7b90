#pragma once
// Restarts animations on the skeletal-animation component of the same node. Figures switch between
// walking, ordering and eating through it, always from the set-up pose so that no key of the
// previous animation lingers.
#include <string>

#include "engine/component.h"

namespace engine {
class SkeletonAnimation;
}

class SpinePlay : public engine::ComponentOf<SpinePlay> {
 public:
  // The skeletal-animation component of this node, looked up on first use and kept; null (logged
  // once) when the node has none.
  engine::SkeletonAnimation* Spine();

  // The component's configured starting animation with its loop flag.
  void Play();
  void Play(const std::string& animationName, bool loop);
  // Playback speed of the figure (1 = as authored).
  void SetTimeScale(float timeScale);

  void RemapReferences(const engine::CloneMap& map) override;

 protected:
  void Start() override { Play(); }

 private:
  engine::SkeletonAnimation* _spine = nullptr;
  bool _reportedMissing = false;
};
