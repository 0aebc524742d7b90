#pragma once
// The staff page: the staff kind in use at its level, what the level does, what the next one
// would do and the upgrade button with its price. A level the staff table has no row for (a
// damaged record, a table that lost rows) shows what it can and offers no upgrade (logged). At the
// top level the next-level lines and the button give way to a line saying so ("staff_max_level").
//
// Scene values: "Staff", "Name", "Effect", "NextLevel", "NextEffect", "Upgrade", "NoMoneyObj",
// "NeedMoney", "Price", "NextObj", "MaxLevelText".
#include "engine/button.h"
#include "ui/manage/manage_view_base.h"

class PlayerData;
struct StaffConfig;
namespace engine {
class Image;
class Label;
class Node;
class SceneBinder;
}  // namespace engine

class StaffView : public engine::ComponentOf<StaffView, ManageViewBase> {
 public:
  engine::Image* Staff = nullptr;
  engine::Label* Name = nullptr;
  engine::Label* Effect = nullptr;
  engine::Label* NextLevel = nullptr;
  engine::Label* NextEffect = nullptr;
  engine::Button* Upgrade = nullptr;
  engine::Node* NoMoneyObj = nullptr;
  engine::Label* NeedMoney = nullptr;
  engine::Label* Price = nullptr;
  engine::Node* NextObj = nullptr;
  engine::Label* MaxLevelText = nullptr;

  void BindValue() override;
  void ClickUpgrade();

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  // What the page and the upgrade both look at; row is null when the table has no such level.
  struct Standing {
    int kind = 0;
    int level = 0;
    int max = 0;
    const StaffConfig* row = nullptr;
  };
  Standing Current() const;

  PlayerData* _player = nullptr;
  engine::ButtonConnections _connections;
};
