#pragma once
// The real-name form of the start scene: the player's legal name and identity-card number, the
// agreement panel, and the submit button. The start page that opened the form hears the confirmed
// values; what follows (the service, refusals, failures) is the start page's.
//
// Before it hands them on, the form trims the values, writes a final "x" of the number as "X",
// and holds both to the form rules (id_rules): a value that breaks them shows its rule in
// `txtHint` and is not submitted (nor counted as a failed submission). After a submission the
// button takes no more taps until the form is opened again, so one confirmation sends one request.
#include <string>

#include "engine/button.h"
#include "engine/component.h"
#include "engine/input_field.h"
#include "engine/label.h"

// Whoever opens the form: it receives the confirmed name and number.
class IdFormOwner {
 public:
  virtual ~IdFormOwner() = default;
  virtual void sendCheckID(const std::string& checkName, const std::string& checkId) = 0;
};

class IdPage : public engine::ComponentOf<IdPage> {
 public:
  engine::Button* btnSure = nullptr;
  engine::Button* btnXieyi = nullptr;
  engine::Button* btnClose = nullptr;
  engine::InputField* txtName = nullptr;
  engine::InputField* txtId = nullptr;
  engine::Node* tipObj = nullptr;
  // The rule a refused value broke; empty otherwise.
  engine::Label* txtHint = nullptr;
  // Shown over an empty field: the fields' own grey prompts.
  engine::Node* namePlaceholder = nullptr;
  engine::Node* idPlaceholder = nullptr;
  IdFormOwner* startPage = nullptr;

  // Shows the form for `page` with both fields cleared.
  void onOpen(IdFormOwner* page);
  void clickSure();
  void OpenTip();
  void CloseTip();

  // The values as the form submits them.
  static std::string CleanName(const std::string& typed);
  static std::string CleanNumber(const std::string& typed);

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;
  void Update(float dt) override;
  void OnDestroy() override;

 private:
  void ShowHint(const char* textKey);

  engine::ButtonConnections _buttons;
};
