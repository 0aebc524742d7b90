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

// Ems a character may take: the advance widths of the game's font (WenQuanYi Micro Hei) with
// 0.05 em to spare, the most its hinting rounds a glyph up at ten pixels or more, and for the few
// glyphs that reach past their advance (J, j, f, _ ...) that much more, should they end a line.
// Anything past ASCII (Chinese, full-width punctuation, “”…) takes a whole em there.
constexpr unsigned char kAsciiHundredths[95] = {
    31, 32, 45, 70, 60, 88, 75, 28, 35, 35, 60, 60, 30, 37, 32, 43,   //  !"#$%&'()*+,-./
    60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 32, 32, 60, 60, 60, 48,   // 0-9 :;<=>?
    92, 70, 67, 65, 73, 58, 55, 74, 75, 39, 47, 65, 55, 92, 78, 79,   // @A-O
    63, 79, 65, 57, 60, 75, 64, 94, 64, 60, 59, 37, 43, 35, 60, 60,   // P-Z [\]^_
    63, 58, 64, 51, 64, 59, 46, 57, 64, 31, 40, 55, 31, 95, 64, 63,   // `a-o
    64, 64, 46, 50, 40, 64, 55, 82, 55, 55, 50, 40, 60, 40, 60,       // p-z {|}~
};

float EmsOf(char32_t c) {
  if (c >= 0x80) return 1.0f;
  if (c < 0x20 || c == 0x7F) return 0.6f;  // no glyph: a box at most
  return static_cast<float>(kAsciiHundredths[c - 0x20]) / 100.0f;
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
