#pragma once
// The generic reward offer "ui_getreward": every daily feature that pays cash or coins offers its
// reward here. Depending on the offer the player takes it as it is, must watch a video for it, or
// may watch one to double it; the take then shows the confirmation "ui_reward".
#include <functional>

#include "core/types/reward_types.h"
#include "ui/views/game_view.h"

class LocalizationManager;
class PlayerData;
namespace engine {
class Button;
class Image;
class Label;
class SceneBinder;
}  // namespace engine

class GetRewardView : public engine::ComponentOf<GetRewardView, GameView> {
 public:
  // Scene references.
  engine::Label* RewardNum = nullptr;
  engine::Image* RewardIcon = nullptr;
  engine::Button* CloseBtn = nullptr;
  engine::Button* GetBtn = nullptr;
  engine::Button* AdGetBtn = nullptr;
  engine::Button* SmallGetBtn = nullptr;

  // [GetRewardParam]
  void OnEnter(const UIArgs& parms) override;
  void OnAfterShow() override;

  void ClickGet();
  void ClickAdGet();
  void ClickClose();

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;

 private:
  void Bind();
  void Take(int amount, bool watched);

  int _rewardNum = 0;
  bool _ad = false;
  bool _showSmallGet = false;
  ERewardType _rewardType = ERewardType::Unknow;
  EGetMoneyType _moneyType = EGetMoneyType::Board;
  std::function<void()> _onClose;
  std::function<void()> _onGet;
  LocalizationManager* _lang = nullptr;
  PlayerData* _player = nullptr;
  bool _refused = false;  // this showing closed itself at once
};
