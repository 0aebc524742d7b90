#pragma once
// The toast: one short line that rises and fades, used for every refusal the player must see. A
// new toast replaces the one on screen at once; toasts are never queued. It is also where
// Toast::Show and Toast::ShowByKey end up, from anywhere in the game.
//
// Scene values: "TipsText" (the label), "Bg" (the backdrop image), "ShowTime" (seconds of the rise
// and fade, after a 0.5 s hold).
#include <string>

#include "core/text/string_format.h"
#include "engine/label.h"
#include "engine/math.h"
#include "engine/routine.h"
#include "engine/singleton.h"

namespace engine {
class Image;
class SceneBinder;
}  // namespace engine

class TipsView : public engine::SingletonBehaviour<TipsView> {
 public:
  engine::Label* TipsText = nullptr;
  engine::Image* Bg = nullptr;
  float ShowTime = 1.0f;

  // At position zero in the label's current colour.
  void Show(const std::string& tips);
  // At that local position, in black.
  void Show(const std::string& tips, engine::Vec3 localPosition);
  void Show(const std::string& tips, engine::Vec3 localPosition, engine::Color color);
  // The text of `key` filled with `pars`, at position zero in the label's current colour.
  void ShowByKey(const std::string& key, const FormatArgs& pars = {});

  bool Showing() const { return _showing; }

  // Routes Toast::Show to the toast of the scene. Done once when the program starts, so a test
  // that sets its own recorder afterwards keeps it; call again to take the toasts back.
  static void InstallToastSink();

  void BindScene(engine::SceneBinder& binder) override;
  void RemapReferences(const engine::CloneMap& map) override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  engine::Routine ShowTips();
  void SetVisible(bool visible);

  engine::Vec3 _localPosition;
  bool _showing = false;
  float _distance = 120.0f;
  engine::RoutineHandle _routine;
};
