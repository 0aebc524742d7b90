#pragma once
// A one-line text entry. Headless, "typing" is SetText and finishing is EndEdit.
// Scene values: "text", "characterLimit", "interactable".
#include <string>

#include "engine/button.h"

namespace engine {

class InputField : public ComponentOf<InputField, Selectable> {
 public:
  const std::string& text() const { return _text; }
  // Code or typing changes the text; onValueChanged fires on a change.
  void SetText(std::string text);
  // The player finishes editing with `text`: it is cut to characterLimit characters (UTF-8 code
  // points, 0 = no limit), becomes the text, and onEndEdit fires with it. Refused (false) when not
  // interactable.
  bool EndEdit(std::string text);
  // A tap starts editing; headless there is nothing to show, so it only reports interactable.
  bool Press() override { return IsInteractable(); }

  int characterLimit = 0;

  void BindScene(SceneBinder& binder) override;

  Listeners<const std::string&> onValueChanged;
  Listeners<const std::string&> onEndEdit;

 private:
  std::string _text;
};

}  // namespace engine
