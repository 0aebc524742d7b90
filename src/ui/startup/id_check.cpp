/*
 * Decides at startup whether the player may go on, from the stored real-name state or from a form.
 * Run queries the service for states 0 to 2; those answers and the form's meet in checkIDs, which
 * leads to a pass, a refusal or another try. RealNameStep is the host: it owns the check and turns
 * its outcomes into calls on the start page or a quit.
 */
#include "ui/startup/id_check.h"

#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "online/bridge/sdk_manager.h"
#include "online/realname/id_authentic.h"
#include "ui/startup/start_page.h"

namespace {

// With the count starting at 0, failures 1 and 2 lead back to the form, and the third leaves only
// quitting.
constexpr int kMaxFormFailures = 3;

}  // namespace

IdCheck::IdCheck(IdCheckHost& host, IdPage* idPanel) : _host(host), _idPanel(idPanel) {}

IdCheck::~IdCheck() = default;

void IdCheck::Run() {
  IdAuthentic* id = IdAuthentic::Instance();
  if (id == nullptr) {
    engine::Log::Error("CheckID: no real-name client in the scene; the form is shown and cannot be sent");
    OpenForm();
    return;
  }
  // Has to come before idState, so that the state read is that of the loaded record.
  id->LoadIDInfo();
  const int state = id->idState();
  engine::Log::Info("CheckID idState:" + std::to_string(state));
  const auto checked = Guarded([this](const IDInfo& info) { checkIDs(&info, false); });
  // The three queries treat an answer alike and differ in what an error means: state 0 opens the
  // form, 1 refuses, 2 passes.
  switch (state) {
    case 0:
      id->sendQuery(checked, Guarded([this](int) { OpenForm(); }));
      break;
    case 1:
      // The stored age was true when it was stored; the service works it out again today.
      id->sendQuery(checked, Guarded([this](int) { RefuseMinor(); }));
      break;
    case 2:
      id->sendQuery(checked, Guarded([this](int) { _host.CheckPassed(); }));
      break;
    default:
      _host.CheckPassed();
      break;
  }
}

void IdCheck::sendCheckID(const std::string& checkName, const std::string& checkId) {
  IdAuthentic* id = IdAuthentic::Instance();
  if (id == nullptr) {
    engine::Log::Error("CheckID: no real-name client to send the form with");
    // A missing client uses up one try, like a refused form.
    showCheckFail();
    return;
  }
  id->sendCheckID(
      checkName, checkId,
      Guarded([this](const IDInfo& info) {
        engine::Log::Info("CheckID status:" + std::to_string(info.status));
        checkIDs(&info, true);
      }),
      Guarded([this](int code) {
        engine::Log::Info("CheckID errorCode:" + std::to_string(code));
        showCheckFail();
      }));
}

void IdCheck::checkIDs(const IDInfo* info, bool fromForm) {
  // No usable result costs a try only when it came from the form; after a stored-state query the
  // form simply opens.
  if (info == nullptr || info->status == kIdStatusNone) {
    if (fromForm) {
      showCheckFail();
    } else {
      OpenForm();
    }
    return;
  }
  // Handed over before the age test, so a minor's details are set too.
  if (IdAuthentic* id = IdAuthentic::Instance()) id->setIDInfo(*info);
  HideForm();
  // An age equal to kIdMinorAge is refused; only a higher one passes.
  if (info->age > kIdMinorAge) {
    _host.CheckPassed();
    return;
  }
  RefuseMinor();
}

void IdCheck::showCheckFail() {
  ++checkIDCount;
  HideForm();
  if (checkIDCount < kMaxFormFailures) {
    _host.ShowCheckTip("IdAuthentic_fail", [this] {
      _host.HideCheckTip();
      OpenForm();
    });
  } else {
    _host.ShowCheckTip("IdAuthentic_failMax", [this] { _host.QuitGame(); });
  }
}

void IdCheck::RefuseMinor() {
  HideForm();
  _host.ShowCheckTip("IdAuthentic_age", [this] { _host.QuitGame(); });
}

void IdCheck::OpenForm() {
  if (_idPanel == nullptr) {
    engine::Log::Error("CheckID: the start page has no real-name form");
    return;
  }
  _idPanel->node()->SetActive(true);
  _idPanel->onOpen(this);
}

void IdCheck::HideForm() {
  if (_idPanel != nullptr) _idPanel->node()->SetActive(false);
}

// --- RealNameStep --------------------------------------------------------------------------------

void RealNameStep::Awake() {
  // The first step to wake keeps the place; OnDestroy clears it only for the step that holds it.
  if (RealNameCheck::Current() == nullptr) RealNameCheck::Install(this);
}

void RealNameStep::OnDestroy() {
  // The check refers to this step as its host, so it must not outlive it.
  _check.reset();
  _page = nullptr;
  if (RealNameCheck::Current() == this) RealNameCheck::Install(nullptr);
}

void RealNameStep::SetAppSecret(const std::string& enciphered) {
  if (IdAuthentic* id = IdAuthentic::Instance()) {
    id->setAppSecret(enciphered);
  } else {
    engine::Log::Error("setAppSecret: no real-name client to hand the secret to");
  }
}

void RealNameStep::Check(StartPage& page) {
  // Set before Run, which may call CheckPassed before returning; without a page that call would do
  // nothing.
  _page = &page;
  _check = std::make_unique<IdCheck>(*this, page.idPanel);
  _check->Run();
}

void RealNameStep::SendLoginReport() {
  if (IdAuthentic* id = IdAuthentic::Instance()) id->sendLoginReport();
}

void RealNameStep::ShowCheckTip(const std::string& textKey, std::function<void()> sure) {
  if (_page != nullptr) _page->ShowTip(textKey, std::move(sure));
}

void RealNameStep::HideCheckTip() {
  if (_page != nullptr) _page->HideTip();
}

void RealNameStep::CheckPassed() {
  if (_page != nullptr) _page->ProceedToConnect();
}

void RealNameStep::QuitGame() { SDKManager::GameQuit(); }

DH_SCENE_COMPONENT(RealNameStep)
