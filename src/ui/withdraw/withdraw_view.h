#pragma once
// The withdrawal screen "ui_withdraw": the player's money, one choice per withdrawal still to come
// of each cash tier, what the selected one still needs, the button that asks the game server to
// pay it, the new-player tiers, and the player's cash history.
//
// One payout at a time: from the request until its answer (or failure) every payout button is
// disabled and a press does nothing, across closing and reopening the screen. A payout confirmed
// by the server is applied to the record even when the screen was closed meanwhile; it is applied
// only if it is still the tier's next withdrawal, so a repeated answer takes the money once.
//
// Scene values: "CloseButton", "GetMoneyBtn", "Money", "CurrentMoney", "WithDrawGameObject" (the
// choice template), "Content", "LimitAdTxt", "MyAdTxt", "NeedAdTxt", "EmptyTip" (shown when no
// tier is left to offer), "NewPlayerContent", "NewPlayerTemplate", "RecordContent",
// "RecordTemplate", "RecordEmpty", "Spacing", "RecordSpacing".
#include <vector>

#include "engine/math.h"
#include "ui/views/game_view.h"
#include "ui/views/screen_payout.h"

class PlayerData;
class RedRecordItem;
class WithDrawNewPlayerItem;
class WithDrawToggle;
struct WithDrawConfig;
struct WithDrawNewPlayerConfig;
namespace engine {
class Button;
class Label;
class Node;
class SceneBinder;
}  // namespace engine

class WithDrawView : public engine::ComponentOf<WithDrawView, GameView> {
 public:
  engine::Button* CloseButton = nullptr;
  engine::Button* GetMoneyBtn = nullptr;
  engine::Label* Money = nullptr;
  engine::Label* CurrentMoney = nullptr;
  WithDrawToggle* WithDrawGameObject = nullptr;
  engine::Node* Content = nullptr;
  engine::Label* LimitAdTxt = nullptr;
  engine::Label* MyAdTxt = nullptr;
  engine::Label* NeedAdTxt = nullptr;
  engine::Node* EmptyTip = nullptr;
  engine::Node* NewPlayerContent = nullptr;
  WithDrawNewPlayerItem* NewPlayerTemplate = nullptr;
  engine::Node* RecordContent = nullptr;
  RedRecordItem* RecordTemplate = nullptr;
  engine::Node* RecordEmpty = nullptr;
  engine::Vec2 Spacing{10, 10};
  engine::Vec2 RecordSpacing{0, 6};

  // No arguments.
  void OnEnter(const UIArgs& parms) override;

  void ClearView();
  void InitView();
  // The id of the first selected choice, 0 when none is.
  int GetCurSelect() const;
  void GetMoney();
  void OnClickBack();
  // Selects choice `id` and tells what it still needs. `sevenDraw` is not used.
  void Switch(int id, bool sevenDraw = false);
  // The checks in their order, then the payout request.
  void OnGetMoney(int id);
  // The same for a new-player tier.
  void OnGetNewPlayerMoney(int id);

  const std::vector<WithDrawToggle*>& Toggles() const { return _withDrawToggles; }
  const std::vector<WithDrawNewPlayerItem*>& NewPlayerItems() const { return _newPlayerItems; }
  const std::vector<RedRecordItem*>& RecordItems() const { return _recordItems; }
  // The payout on its way, 0 when none is.
  int PendingId() const { return _payout.PendingId(); }

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;
  // The money labels, every frame while shown.
  void Update(float dt) override;

 private:
  void InitNewPlayer();
  void InitRecords();
  // Sends payout `id`; `book` puts the confirmed payout on the record on the server's yes, with or
  // without the screen, and says whether the record took it.
  void SendPayout(int id, const char* label, std::function<bool(int)> book);
  // The answer (or failure) of the payout on its way: the buttons come back, the screen is rebuilt.
  void PayoutEnded();
  void ApplyButtons();

  PlayerData* _player = nullptr;
  std::vector<WithDrawToggle*> _withDrawToggles;
  std::vector<WithDrawNewPlayerItem*> _newPlayerItems;
  std::vector<RedRecordItem*> _recordItems;
  ScreenPayout _payout;  // the one payout of this screen on its way
};
