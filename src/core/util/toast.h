#pragma once
// The one-line toast used for every refusal the player must see. The view layer installs the
// sink that shows it; until then a toast is only logged.
#include <functional>
#include <string>

class Toast {
 public:
  using Sink = std::function<void(const std::string& text)>;
  // Shows the localized text of `key`.
  static void ShowByKey(const std::string& key);
  // Shows `text` as it is.
  static void Show(const std::string& text);
  static void SetSink(Sink sink);
};
