#pragma once
// A text label. The front end draws it; headless it is just its text and how it should look.
// Scene values: "text", "fontSize", "color" ([r, g, b] or [r, g, b, a], 0..1), "alignment"
// ("left", "center" or "right").
#include <string>
#include <string_view>

#include "engine/component.h"

namespace engine {

// A colour with components from 0 to 1; shared by every widget that tints what it draws.
struct Color {
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float a = 1.0f;
  constexpr bool operator==(const Color&) const = default;
};

// Reads a colour written as [r, g, b] or [r, g, b, a]; anything else is logged and the colour kept.
void BindColor(SceneBinder& binder, const char* member, Color& color);

enum class TextAlignment { Left, Center, Right };

class Label : public ComponentOf<Label> {
 public:
  const std::string& text() const { return _text; }
  // Compared first: most callers set the same text frame after frame, and that costs no copy.
  void SetText(std::string_view text) {
    if (text == _text) return;
    _text.assign(text);
    ++_revision;
  }
  // Changes with every new text, so a renderer re-renders only what changed.
  unsigned revision() const { return _revision; }

  // Canvas units.
  float fontSize = 28.0f;
  Color color{0.2f, 0.2f, 0.2f, 1.0f};
  TextAlignment alignment = TextAlignment::Center;

  void BindScene(SceneBinder& binder) override;

 private:
  std::string _text;
  unsigned _revision = 0;
};

}  // namespace engine
