#pragma once
// A text label. The front end draws it; headless it is just its text and how it should look.
// Scene values: "text", "fontSize", "color" ([r, g, b] or [r, g, b, a], 0..1), "alignment"
// ("left", "center" or "right"), "overflow" ("wrap", the default, or "shrink": a text too wide for
// the node is drawn on one line at a smaller size instead of wrapping onto whatever lies below).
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

// How wide one line of `utf8` may draw at `fontSize`, in the same units: Chinese and full-width
// characters one em each, ASCII by the game's font's own advance widths plus the most its hinting
// adds. That font draws no wider at ten pixels or more, so a text that fits by this rule fits on
// screen; headless, where no font is loaded, it is the width itself. A window with a font fits
// shrinking labels by the font's measure instead (the renderer), which a configured font needs.
float LineWidthBound(std::string_view utf8, float fontSize);

class Label : public ComponentOf<Label> {
 public:
  const std::string& text() const { return _text; }
  // Compared first: most callers set the same text frame after frame, and that costs no copy.
  void SetText(std::string_view text) {
    if (text == _text) return;
    _text.assign(text);
    ++_revision;
    Fit();
  }
  // Changes with every new text, so a renderer re-renders only what changed.
  unsigned revision() const { return _revision; }

  // Canvas units; the size drawn. A shrinking label sets it from its designed size at each text.
  float fontSize = 28.0f;
  Color color{0.2f, 0.2f, 0.2f, 1.0f};
  TextAlignment alignment = TextAlignment::Center;

  void BindScene(SceneBinder& binder) override;

  // Makes the label shrink (true) from `designSize`, or draw at that size and wrap (false).
  void SetShrinkToFit(bool shrink, float designSize);
  bool ShrinksToFit() const { return _shrink; }
  // The size the label was laid out at; fontSize is never larger while it shrinks.
  float DesignFontSize() const { return _shrink ? _designSize : fontSize; }
  // Shrinks fontSize so the text's line fits the node's width (LineWidthBound) even one unit
  // larger, as pixel rounding may draw it, or gives back the designed size when it fits as it is.
  // Runs at each new text; call it after resizing the node.
  void Fit();

  // Never smaller than this however long the text: below it nothing is legible anyway.
  static constexpr float kMinFontSize = 10.0f;

 private:
  bool _shrink = false;
  float _designSize = 28.0f;
  std::string _text;
  unsigned _revision = 0;
};

}  // namespace engine
