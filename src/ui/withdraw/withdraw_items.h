#pragma once
// The two other rows of the withdrawal screen: one entry of the player's cash history, and one
// new-player tier (a small amount each new player may cash out once, from its level on).
//
// Scene values: RedRecordItem "Time", "Amount", "Type"; WithDrawNewPlayerItem "Amount", "LockObj",
// "LockDesc", "UnlockDesc", "DoneObj", "Button".
#include <functional>

#include "core/media/ui_item_base.h"
#include "engine/button.h"

struct RedPocketRecord;
struct WithDrawNewPlayerConfig;
namespace engine {
class Label;
class Node;
class SceneBinder;
}  // namespace engine

class RedRecordItem : public engine::ComponentOf<RedRecordItem, UIItemBase> {
 public:
  engine::Label* Time = nullptr;
  engine::Label* Amount = nullptr;
  engine::Label* Type = nullptr;

  // The record's time, its amount in yuan (a "+" before a gain) and its source's name.
  void BindData(const RedPocketRecord& record);

  void BindScene(engine::SceneBinder& binder) override;
};

class WithDrawNewPlayerItem : public engine::ComponentOf<WithDrawNewPlayerItem, UIItemBase> {
 public:
  engine::Label* Amount = nullptr;
  engine::Node* LockObj = nullptr;
  engine::Label* LockDesc = nullptr;
  engine::Label* UnlockDesc = nullptr;
  engine::Node* DoneObj = nullptr;
  engine::Button* Button = nullptr;

  // Below the tier's level the locked look and no button; a tier already taken shows it is done;
  // otherwise the button, whose press runs `onPress`.
  void BindData(const WithDrawNewPlayerConfig& config, int playerLevel, bool taken, std::function<void()> onPress);
  void SetInteractable(bool interactable);
  int GetId() const { return _id; }
  void OnClick();

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  int _id = 0;
  std::function<void()> _onPress;
  engine::ButtonConnections _connections;
};
