#pragma once
// The item popup: one decoration, menu or staff level with its effects and the button its state
// allows (use, in use, buy, owned). It lives twice: as a panel inside the shop ("ui_manage"),
// entered by the shop's items, and as the view "ui_manageshow" the guide opens for one item.
//
// Opening arguments: [bool singleUI, ManageConfigWrapper item, optional std::function<void()> run
// on closing]. singleUI: opened as a view of its own (closing closes the view) rather than as the
// shop's panel (closing hides the panel).
#include <functional>

#include "management/manage_config_wrapper.h"
#include "ui/views/game_view.h"

class PlayerData;
namespace engine {
class Button;
class Image;
class Label;
class Node;
class SceneBinder;
}  // namespace engine

class ManageShowView : public engine::ComponentOf<ManageShowView, GameView> {
 public:
  // Scene references. Each effect label sits in a group (its parent) shown only with an effect.
  engine::Button* CloseBtn = nullptr;
  engine::Image* Icon = nullptr;
  engine::Label* Name = nullptr;
  engine::Label* Effect1 = nullptr;
  engine::Label* Effect2 = nullptr;
  std::vector<engine::Node*> Btns;  // index = the item's btnIndex: 0 use, 1 in use, 2 buy, 3 owned
  engine::Button* UseBtn = nullptr;
  engine::Button* BuyBtn = nullptr;
  engine::Node* NoMoneyObj = nullptr;
  engine::Label* NeedMoney = nullptr;
  engine::Label* Price = nullptr;

  void OnEnter(const UIArgs& parms) override;

  void ClickUse();
  void ClickBuy();
  void ClickClose();

  const ManageConfigWrapper& Config() const { return _config; }
  bool SingleUI() const { return _singleUI; }

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;

 private:
  void BindValue();
  void BindEffect();
  // The item is already the player's (a second tap, a purchase repeated after a restart).
  bool Owned() const;

  PlayerData* _player = nullptr;
  bool _singleUI = false;
  ManageConfigWrapper _config;
  std::function<void()> _closeFun;
};
