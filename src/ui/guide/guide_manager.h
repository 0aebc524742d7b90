#pragma once
// The first-play guide: numbered overlays over the main scene that walk a new player through
// the guide-task banner, a first decoration, the first guide-task reward and the cash-out
// screen. It runs while the player record says the player is in the guide, and resumes at the
// step the record keeps: every step taken is saved, so a restart neither repeats a purchase nor
// pays a reward twice.
//
// Scene references: "Steps" (the overlays, step 1 first), "Overlay" (their common parent, hidden
// in the review build), the buttons "GuideTaskBtn", "GotoBuy", "BuyBtn", "ReceiveBtn",
// "WithDrawBtn". Scene value: "BuyDecorationId", the decoration the buy step purchases.
#include <vector>

#include "engine/button.h"
#include "engine/component.h"
#include "engine/singleton.h"

class PlayerData;
namespace engine {
class Node;
class SceneBinder;
}  // namespace engine

class GuideManager : public engine::SingletonBehaviour<GuideManager> {
 public:
  std::vector<engine::Node*> Steps;
  engine::Node* Overlay = nullptr;
  engine::Button* GuideTaskBtn = nullptr;
  engine::Button* GotoBuy = nullptr;
  engine::Button* BuyBtn = nullptr;
  engine::Button* ReceiveBtn = nullptr;
  engine::Button* WithDrawBtn = nullptr;
  int BuyDecorationId = 1011;

  // Shows `guideStep` (counting from 1), keeps it in the record and tells the host.
  void StartGuide(int guideStep);
  // Shows step _guideStep; past the last overlay (or once stopped) the guide ends.
  void ShowStep();
  void NextStep();
  // Ends the guide for good.
  void StopGuide();

  void OnClickBuy();
  void OnClickReceive();
  void OnClickDrawGuide();

  // The step shown; -1 once stopped, 0 before the guide started.
  int GuideStep() const { return _guideStep; }

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;
  void Start() override;
  void Update(float dt) override;
  void OnDestroy() override;

 private:

  PlayerData* Player();
  void Save();
  void Connect(engine::Button* button, void (GuideManager::*handler)());
  // The step the record resumes at.
  void Remember();

  PlayerData* _player = nullptr;
  int _guideStep = 0;
  engine::ButtonConnections _connections;
};
