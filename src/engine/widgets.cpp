/*
 * Reads label text, size, colour and alignment from scene data. Each setting starts from its
 * current value or an empty placeholder, so a missing member changes nothing.
 */
#include "engine/widgets.h"

#include <string>
#include <vector>

#include "engine/scene.h"

namespace engine {

void BindColor(SceneBinder& binder, const char* member, Color& color) {
  if (!binder.Has(member)) return;
  std::vector<float> parts;
  binder.Value(member, parts);  // a wrong type is logged there and leaves `parts` empty
  if (parts.size() == 3 || parts.size() == 4) {
    // Three numbers leave the fourth component at 1: [1, 0, 0] becomes {1, 0, 0, 1}.
    color = {parts[0], parts[1], parts[2], parts.size() == 4 ? parts[3] : 1.0f};
  } else if (!parts.empty()) {
    binder.Error(member, "a colour needs 3 or 4 numbers; kept");
  }
}

void Label::BindScene(SceneBinder& binder) {
  std::string text = _text;
  binder.Value("text", text);
  SetText(text);
  binder.Value("fontSize", fontSize);
  BindColor(binder, "color", color);
  // Starts empty so that an absent member matches no branch and raises no error.
  std::string align;
  binder.Value("alignment", align);
  if (align == "left") {
    alignment = TextAlignment::Left;
  } else if (align == "center") {
    alignment = TextAlignment::Center;
  } else if (align == "right") {
    alignment = TextAlignment::Right;
  } else if (!align.empty()) {
    binder.Error("alignment", "\"" + align + "\" is not left, center or right; kept");
  }
}

DH_SCENE_COMPONENT(Label)

}  // namespace engine
