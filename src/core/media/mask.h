#pragma once
// The input-blocking overlay: while it is up, no tap reaches the game. The bridge raises it while
// a rewarded video is being asked for, so the player cannot tap a second offer meanwhile.
//
// Scene values: "MaskImage" (the full-screen overlay image). Without one the mask makes its own
// child of the mask node's size. Either way the overlay carries a RaycastBlocker and starts hidden.
#include "engine/image.h"
#include "engine/singleton.h"

class Mask : public engine::SingletonBehaviour<Mask> {
 public:
  engine::Image* MaskImage = nullptr;

  // Puts the overlay up, above everything else under its parent.
  void ShowMask();
  void HideMask();
  bool Showing() const;

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;
  void RemapReferences(const engine::CloneMap& map) override;
};
