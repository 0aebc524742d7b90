#pragma once
// The start flow's real-name step: what the stored result calls for, the form, the answers, and
// the failures that reopen the form or end the run. The start page owns one and lends it its tip
// panel, its next state and the quit (IdCheckHost).
//
//   idState 0 (nothing stored)   query; an answer is checked, a failure opens the form
//   idState 1 (a stored minor)   query, since a minor comes of age; an answer is checked, a
//                                failure keeps the refusal ("IdAuthentic_age", then quit)
//   idState 2 (adult, pending)   query; an answer is checked, a failure lets the player in
//   idState 3 (adult)            in, without a request
//
// An answer is checked (checkIDs): nothing verified reopens the form (after a submission: a
// failed one); otherwise it is stored, and an adult goes on while a minor is refused. A failed
// submission shows "IdAuthentic_fail" (confirm reopens the form); from the third in one run on,
// "IdAuthentic_failMax" (confirm quits).
#include <functional>
#include <memory>
#include <string>

#include "engine/component.h"
#include "online/realname/id_messages.h"
#include "ui/startup/id_page.h"
#include "ui/startup/real_name_check.h"

class StartPage;

class IdCheckHost {
 public:
  virtual ~IdCheckHost() = default;
  // The tip panel with the localized text `textKey`; `sure` runs on each press of its button.
  virtual void ShowCheckTip(const std::string& textKey, std::function<void()> sure) = 0;
  virtual void HideCheckTip() = 0;
  // The player may play: the start flow connects.
  virtual void CheckPassed() = 0;
  virtual void QuitGame() = 0;
};

class IdCheck final : public IdFormOwner {
 public:
  IdCheck(IdCheckHost& host, IdPage* idPanel);
  ~IdCheck() override;
  IdCheck(const IdCheck&) = delete;
  IdCheck& operator=(const IdCheck&) = delete;

  void SetPanel(IdPage* idPanel) { _idPanel = idPanel; }

  // The step itself: reads the stored result and acts on it.
  void Run();
  // The form's submission.
  void sendCheckID(const std::string& checkName, const std::string& checkId) override;
  void checkIDs(const IDInfo* info, bool fromForm);
  void showCheckFail();

  int checkIDCount = 0;

 private:
  void OpenForm();
  void HideForm();
  void RefuseMinor();
  // Handlers of requests that may end after the step's owner has gone hear nothing then.
  template <class F>
  auto Guarded(F f) {
    return [alive = std::weak_ptr<bool>(_alive), f = std::move(f)](auto&&... args) {
      if (alive.lock()) f(std::forward<decltype(args)>(args)...);
    };
  }

  IdCheckHost& _host;
  IdPage* _idPanel = nullptr;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The start flow's real-name step as the run installs it: a service component (beside
// IdAuthentic) that fills the start page's RealNameCheck port while it exists. Each Check is a new
// step, so the failed submissions are counted from 0 in every run.
class RealNameStep final : public engine::ComponentOf<RealNameStep>, public RealNameCheck, public IdCheckHost {
 public:
  void SetAppSecret(const std::string& enciphered) override;
  void Check(StartPage& page) override;
  void SendLoginReport() override;

  void ShowCheckTip(const std::string& textKey, std::function<void()> sure) override;
  void HideCheckTip() override;
  void CheckPassed() override;
  void QuitGame() override;

  // The step under way (tests).
  IdCheck* Step() { return _check.get(); }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  StartPage* _page = nullptr;
  std::unique_ptr<IdCheck> _check;
};
