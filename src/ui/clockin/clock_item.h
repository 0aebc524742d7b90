#pragma once
// One milestone of the clock-in streak: how many days it asks for, what it pays, how far the
// streak has come, and its get button once the streak reaches it. The in-progress mark sits on
// the milestone the streak is working toward.
//
// Scene values: "Desc", "Amount", "Progress" (labels), "ProgressBar" (slider), "DoingObj" (the
// in-progress mark), "GetBtn", "GotObj" (shown once the reward is taken).
#include "core/media/ui_item_base.h"
#include "engine/button.h"
#include "features/clockin/clock_data.h"

class ClockView;
namespace engine {
class Label;
class Node;
class SceneBinder;
class Slider;
}  // namespace engine

class ClockItem : public engine::ComponentOf<ClockItem, UIItemBase> {
 public:
  engine::Label* Desc = nullptr;
  engine::Label* Amount = nullptr;
  engine::Label* Progress = nullptr;
  engine::Slider* ProgressBar = nullptr;
  engine::Node* DoingObj = nullptr;
  engine::Button* GetBtn = nullptr;
  engine::Node* GotObj = nullptr;

  // `clockCount` is the streak; `current` marks the milestone in progress; `data` says what was
  // taken.
  void BindValue(const ClockConfig& config, int clockCount, bool current, const ClockData& data, ClockView* view);
  void ClickGet();

  const ClockConfig& Config() const { return _config; }
  bool Finished() const { return _finished; }
  bool Taken() const { return _taken; }

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  ClockConfig _config;
  ClockView* _view = nullptr;
  // Once set they stay set for the life of the row, whatever the streak does later.
  bool _finished = false;
  bool _taken = false;
  engine::ButtonConnections _connections;
};
