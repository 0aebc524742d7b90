#pragma once
// A text label. The front end draws it; headless it is just its text.
#include <string>

#include "engine/component.h"

namespace engine {

class Label : public ComponentOf<Label> {
 public:
  const std::string& text() const { return _text; }
  void SetText(std::string text) {
    if (text == _text) return;
    _text = std::move(text);
    ++_revision;
  }
  // Changes with every new text, so a renderer re-renders only what changed.
  unsigned revision() const { return _revision; }

 private:
  std::string _text;
  unsigned _revision = 0;
};

}  // namespace engine
