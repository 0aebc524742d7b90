#pragma once
// The start scene's page: a state machine run one step per frame that decides whether the build is
// under review (audit mode), checks the table version and applies a table bundle, checks the
// player's region, has the player pass real-name verification (a port, off until it lands),
// connects to the game server, and has the main scene loaded once the bar is full. Every step that
// talks to the outside is asynchronous; its handler chooses the next state. What goes wrong is
// shown in the tip panel, whose one button does what fits: retry the connect, or open the
// download page of a new package.
//
// The bar moves one hundredth a frame towards the target the current step set, and the main scene
// is loaded on the first frame that begins with it full.
//
// Scene values: "ProgressSlider", "TipsObj", "Tips", "SureTipBtn", "BtnAge", "BtnCloseAge",
// "AgeObj". Settings: "region.url" (the region service's base address; empty: the game server's
// address). The real-name step runs when needCheckID says so, through the installed
// RealNameCheck; its form is the view "startup/id_page", loaded under the page. The version record's address is the host's (empty: "version" at the game server's address).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/button.h"
#include "engine/component.h"
#include "online/network/net_messages.h"

class IdPage;

namespace engine {
class Label;
class Node;
class SceneBinder;
class Slider;
}  // namespace engine

class StartPage : public engine::ComponentOf<StartPage> {
 public:
  enum class State {
    Start = 0,
    Wait = 1,
    CheckVersion = 2,
    UpdateTbl = 3,
    UpdatePackage = 4,
    CheckIP = 5,
    CheckID = 6,
    Connect = 7,
    EnterGame = 8,
    CheckDu = 9,  // a device check no transition leads to
  };

  engine::Slider* ProgressSlider = nullptr;
  engine::Node* TipsObj = nullptr;
  engine::Label* Tips = nullptr;
  engine::Button* SureTipBtn = nullptr;
  engine::Button* BtnAge = nullptr;
  engine::Button* BtnCloseAge = nullptr;
  engine::Node* AgeObj = nullptr;
  // The real-name form (loaded from its own layout when the page wakes).
  IdPage* idPanel = nullptr;

  // Stores 1 or 0 under "InAudit_KEPA", sets the audit flag and reloads the tables (the audit set
  // while the flag is on).
  static void SetInAudit(bool inAudit);
  // The target the bar moves towards.
  void SetProgress(float process) { _progress = process; }

  // The tip panel's button: runs the tip's action, again at every press.
  void OnClickSureTipBtn();
  void OnClickAgeBtn();
  void OnClickCloseAgeBtn();

  // For the real-name step: a tip (a text key) with its confirm action, hiding it, and going on.
  void ShowTip(const std::string& key, std::function<void()> action);
  void HideTip();
  void ProceedToConnect() { _state = State::Connect; }

  State GetState() const { return _state; }
  float CurrentPro() const { return _currentPro; }
  float Progress() const { return _progress; }
  bool NeedCheckID() const { return needCheckID; }
  bool TipShowing() const;
  bool FormShowing() const;
  // Nothing more happens until the player acts: a tip or the real-name form is up.
  bool WaitsForPlayer() const { return TipShowing() || FormShowing(); }

  // A table bundle's tables: every one is parsed first, and only those that parse are stored
  // (under their names) and put in use. True when every table did; only then may the bundle's
  // version be stored as the table version.
  static bool ApplyTableBundle(const TableJson& bundle);

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  // Connects the three buttons.
  void Awake() override;
  // The statistics, the audit check, the tables, the start music, and the first state.
  void Start() override;
  // The current state's step, then the bar.
  void Update(float dt) override;
  void OnDestroy() override;

 private:
  void OnClickStartBtn();
  void RunState();
  void AdvanceBar();

  void CheckVersion();
  void OnVersion(const std::string& body);
  void UpdateTbl();
  void OnBundle(const std::string& body);
  void UpdatePackage();
  void CheckIP();
  void OnIPInfo(const std::string& body);
  void CheckID();
  void Connect();
  void connectBack(bool success);
  void EnterGame();
  // The next state after the region, or after a region check that could not be made.
  State AfterRegion() const { return needCheckID ? State::CheckID : State::Connect; }
  // The player record, loaded the first time a step needs it and never again in this run: a
  // second load would count the moments since the first one as the whole time away.
  static void LoadRecordOnce();

  State _state = State::Start;
  std::optional<VersionJson> _version;
  float _currentPro = 0.0f;
  float _progress = 0.0f;
  int _hundredths = 0;  // _currentPro in hundredths, so a full bar is exactly 1
  std::function<void()> _tipsSureAction;
  bool needCheckID = false;
  int checkIDCount = 0;
  engine::ButtonConnections _buttons;
  // Handlers that outlive the page (the connect's) check it first.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
