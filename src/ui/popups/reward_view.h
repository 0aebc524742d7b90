#pragma once
// The confirmation "ui_reward" shown after every take of the generic offer: what was received,
// with its icon and amount.
#include <string>

#include "core/types/reward_types.h"
#include "ui/views/game_view.h"

namespace engine {
class Button;
class Image;
class Label;
class SceneBinder;
}  // namespace engine

class RewardView : public engine::ComponentOf<RewardView, GameView> {
 public:
  // Scene references.
  engine::Button* CloseBtn = nullptr;
  engine::Label* Des = nullptr;
  engine::Label* Num = nullptr;
  engine::Image* ItemIcon = nullptr;
  engine::Button* SureButton = nullptr;

  // [ERewardType, amount, advert watched (false when absent)]
  void OnEnter(const UIArgs& parms) override;

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;

 private:
  void Hold(bool held);

  int _num = 0;
  ERewardType _type = ERewardType::Unknow;
  bool _ad = false;
  std::string _moneySp;
  std::string _goldSp;
};
