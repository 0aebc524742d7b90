#pragma once
// One choice of the withdrawal screen: one withdrawal of one tier, with its amount and the level it
// needs. Its id is tier × 100 + n, n the withdrawal's number within the tier.
//
// Scene values: "Button", "Active", "UnActive", "Amount", "ActiveAmount" (optional), "NeedLevel".
#include "core/media/ui_item_base.h"
#include "engine/button.h"

class WithDrawView;
struct WithDrawConfig;
namespace engine {
class Label;
class Node;
class SceneBinder;
}  // namespace engine

class WithDrawToggle : public engine::ComponentOf<WithDrawToggle, UIItemBase> {
 public:
  engine::Button* Button = nullptr;
  engine::Node* Active = nullptr;
  engine::Node* UnActive = nullptr;
  engine::Label* Amount = nullptr;
  engine::Label* ActiveAmount = nullptr;
  engine::Label* NeedLevel = nullptr;

  // Shows the count-th withdrawal of `withDrawItem`, which needs level `song`; clicks go to `view`.
  void BindData(const WithDrawConfig& withDrawItem, WithDrawView* view, int song, int count);

  bool IsOn() const { return _isOn; }
  // Shows the selected look exactly when on.
  void SetIsOn(bool value);
  int GetId() const { return _id; }

  // Selects this choice on the view; nothing before BindData.
  void OnClick();

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  bool _canClick = false;
  int _id = 0;
  WithDrawView* _view = nullptr;
  bool _isOn = false;
  engine::ButtonConnections _connections;
};
