/*
 * Checks what the player types into the real-name form and passes it to whoever opened it. onOpen
 * keeps that owner and resets fields, hint, button and agreement panel; clickSure then cleans both
 * values, holds them to id_rules and calls the owner's sendCheckID. Without an onOpen that gave an
 * owner, a confirmed form goes nowhere and is only logged. The placeholders follow the fields
 * separately, in Update.
 */
#include "ui/startup/id_page.h"

#include "core/text/localization_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "online/realname/id_messages.h"

namespace {

// Narrows the range from..to at both ends: " ab " ends at 1 and 3 and gives "ab"; blanks alone
// give an empty string.
std::string Trim(const std::string& text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t from = 0, to = text.size();
  while (from < to && blank(text[from])) ++from;
  while (to > from && blank(text[to - 1])) --to;
  return text.substr(from, to - from);
}

}  // namespace

void IdPage::BindScene(engine::SceneBinder& binder) {
  binder.Ref("btnSure", btnSure);
  binder.Ref("btnXieyi", btnXieyi);
  binder.Ref("btnClose", btnClose);
  binder.Ref("txtName", txtName);
  binder.Ref("txtId", txtId);
  binder.Node("tipObj", tipObj);
  binder.Ref("txtHint", txtHint);
  binder.Node("namePlaceholder", namePlaceholder);
  binder.Node("idPlaceholder", idPlaceholder);
}

void IdPage::Awake() {
  if (btnSure != nullptr) _buttons.Add(*btnSure, [this] { clickSure(); });
  if (btnXieyi != nullptr) _buttons.Add(*btnXieyi, [this] { OpenTip(); });
  if (btnClose != nullptr) _buttons.Add(*btnClose, [this] { CloseTip(); });
  if (btnSure == nullptr || txtName == nullptr || txtId == nullptr)
    engine::Log::Error("IdPage " + node()->Name() + " lacks its btnSure, txtName or txtId: the form cannot be sent");
}

void IdPage::OnDestroy() { _buttons.Clear(); }

void IdPage::Update(float) {
  if (namePlaceholder != nullptr && txtName != nullptr) namePlaceholder->SetActive(txtName->text().empty());
  if (idPlaceholder != nullptr && txtId != nullptr) idPlaceholder->SetActive(txtId->text().empty());
}

void IdPage::onOpen(IdFormOwner* page) {
  engine::Log::Info("IDPage show");
  startPage = page;
  if (txtId != nullptr) txtId->SetText("");
  if (txtName != nullptr) txtName->SetText("");
  ShowHint(nullptr);
  if (btnSure != nullptr) btnSure->interactable = true;
  CloseTip();
  // Shows the placeholders of the fields just emptied now, not a frame later.
  Update(0);
}

std::string IdPage::CleanName(const std::string& typed) { return Trim(typed); }

std::string IdPage::CleanNumber(const std::string& typed) {
  std::string number = Trim(typed);
  // Only a value of 18 bytes is changed; a shorter one ending in "x" goes to the form rule as
  // typed.
  if (number.size() == 18 && number.back() == 'x') number.back() = 'X';
  return number;
}

void IdPage::clickSure() {
  if (txtName == nullptr || txtId == nullptr) return;
  const std::string name = CleanName(txtName->text());
  const std::string number = CleanNumber(txtId->text());
  if (name.empty() || number.empty()) return;
  if (!id_rules::IsRealName(name)) {
    ShowHint("IdPage_nameRule");
    return;
  }
  if (!id_rules::IsIdNumberForm(number)) {
    ShowHint("IdPage_idRule");
    return;
  }
  ShowHint(nullptr);
  if (startPage == nullptr) {
    engine::Log::Error("IdPage: confirmed, but no start page opened the form");
    return;
  }
  // Locked before the call: if the owner reopens the form inside it, the unlock in onOpen comes
  // last and stands.
  if (btnSure != nullptr) btnSure->interactable = false;
  startPage->sendCheckID(name, number);
}

void IdPage::OpenTip() {
  if (tipObj != nullptr) tipObj->SetActive(true);
}

void IdPage::CloseTip() {
  if (tipObj != nullptr) tipObj->SetActive(false);
}

void IdPage::ShowHint(const char* textKey) {
  if (txtHint == nullptr) return;
  txtHint->SetText(textKey == nullptr ? std::string() : Localize(textKey));
}

DH_SCENE_COMPONENT(IdPage)
