#include "engine/widgets.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/node.h"
#include "engine/scene.h"

namespace engine {

void BindColor(SceneBinder& binder, const char* member, Color& color) {
  if (!binder.Has(member)) return;
  std::vector<float> parts;
  binder.Value(member, parts);  // a wrong type is logged there and leaves `parts` empty
  if (parts.size() == 3 || parts.size() == 4) {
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
  std::string overflow;
  binder.Value("overflow", overflow);
  if (overflow == "shrink") {
    SetShrinkToFit(true, fontSize);
  } else if (overflow == "wrap") {
    SetShrinkToFit(false, fontSize);
  } else if (!overflow.empty()) {
    binder.Error("overflow", "\"" + overflow + "\" is not wrap or shrink; kept");
  }
}

namespace {

// Ems a character may take: capitals and the broad small letters and signs up to 0.9, the rest of
// ASCII (digits, most small letters, punctuation) 0.6, anything else (Chinese, full-width
// punctuation, “”…) a whole em.
float EmsOf(char32_t c) {
  if (c >= 0x80) return 1.0f;
  if ((c >= 'A' && c <= 'Z') || c == 'm' || c == 'w' || c == '%' || c == '@' || c == '&') return 0.9f;
  return 0.6f;
}

}  // namespace

float LineWidthBound(std::string_view utf8, float fontSize) {
  float ems = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t len = 1;
    char32_t c = lead;
    if (lead >= 0xF0) {
      len = 4;
      c = lead & 0x07u;
    } else if (lead >= 0xE0) {
      len = 3;
      c = lead & 0x0Fu;
    } else if (lead >= 0xC0) {
      len = 2;
      c = lead & 0x1Fu;
    }
    for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
    i += len;
    if (c == '\n') continue;
    ems += EmsOf(c);
  }
  return ems * fontSize;
}

void Label::SetShrinkToFit(bool shrink, float designSize) {
  if (shrink == _shrink && designSize == _designSize) return;
  if (_shrink && !shrink) fontSize = _designSize;
  _shrink = shrink;
  _designSize = designSize;
  Fit();
}

void Label::Fit() {
  if (!_shrink) return;
  fontSize = _designSize;
  const Node* n = node();
  const float width = n != nullptr ? n->Size().x : 0.0f;
  if (width <= 0.0f) return;
  // The front end rounds a size to whole pixels, up by as much as half a pixel: a window half the
  // canvas's size draws up to one unit larger than asked, so the text must fit one unit larger.
  const float ems = LineWidthBound(_text, 1.0f);
  if (ems <= 0.0f || ems * (_designSize + 1.0f) <= width) return;
  fontSize = std::max(kMinFontSize, width / ems - 1.0f);
}

DH_SCENE_COMPONENT(Label)

}  // namespace engine
