#include "engine/input_field.h"

#include <cstddef>

#include "engine/scene.h"

namespace engine {
namespace {

// Byte length of the first `limit` code points of UTF-8 text (continuation bytes are 10xxxxxx).
size_t Utf8Prefix(const std::string& text, int limit) {
  int points = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) {
      if (points == limit) return i;
      ++points;
    }
  }
  return text.size();
}

}  // namespace

void InputField::SetText(std::string text) {
  if (text == _text) return;
  _text = std::move(text);
  const std::string now = _text;  // a listener that edits the text must not change what others get
  onValueChanged.Invoke(now);
}

bool InputField::EndEdit(std::string text) {
  if (!IsInteractable()) return false;
  if (characterLimit > 0) text.resize(Utf8Prefix(text, characterLimit));
  SetText(std::move(text));
  const std::string finished = _text;
  onEndEdit.Invoke(finished);
  return true;
}

void InputField::BindScene(SceneBinder& binder) {
  binder.Value("text", _text);
  binder.Value("characterLimit", characterLimit);
  binder.Value("interactable", interactable);
}

DH_SCENE_COMPONENT(InputField)

}  // namespace engine
