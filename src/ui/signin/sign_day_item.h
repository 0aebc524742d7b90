#pragma once
// One day of the sign-in calendar: its number, its reward and how far the player has come. A
// signed day is greyed whole; today's day, while it can still be signed, is picked out.
//
// Scene values: "Bg", "Icon" (images), "SelectBg" (the highlight), "DayNum", "DayReward" (labels).
#include "core/media/ui_item_base.h"
#include "features/signin/sign_data.h"
#include "features/signin/sign_tables.h"

namespace engine {
class Image;
class Label;
class Node;
class SceneBinder;
}  // namespace engine

class SignDayItem : public engine::ComponentOf<SignDayItem, UIItemBase> {
 public:
  engine::Image* Bg = nullptr;
  engine::Image* Icon = nullptr;
  engine::Node* SelectBg = nullptr;
  engine::Label* DayNum = nullptr;
  engine::Label* DayReward = nullptr;

  // Shows the calendar row; the review build shows the row's own reward icon.
  void BindValue(const SignConfig& config);
  void SetStatus(ESignStatus status);

  const SignConfig& Config() const { return _config; }
  ESignStatus Status() const { return _status; }

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;

 private:
  SignConfig _config;
  ESignStatus _status = ESignStatus::NextCanSign;
};
