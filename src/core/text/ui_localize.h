#pragma once
// Put on a scene label that shows a fixed text: the label gets the text of `LanguageKey` when the
// component starts.
#include <string>

#include "engine/component.h"

class UILocalize : public engine::ComponentOf<UILocalize> {
 public:
  std::string LanguageKey;

 protected:
  void Start() override;
};
