#pragma once
// The one-line toast used for every refusal the player must see. The view layer installs the
// sink that shows it; until then a toast is only logged.
#include <functional>
#include <string>

#include "core/types/verdict.h"

class Toast {
 public:
  using Sink = std::function<void(const std::string& text)>;
  // Shows the localized text of `key`.
  static void ShowByKey(const std::string& key);
  // Shows `text` as it is.
  static void Show(const std::string& text);
  // Shows the localized text of a rule's notice, its placeholders filled.
  static void Show(const Notice& notice);
  // True when the rule said no, after showing the player why (when it gave a reason): the one way
  // a screen passes a rule's answer on, `if (Toast::Declined(rule(...))) return;`.
  static bool Declined(const Verdict& verdict);
  template <class T>
  static bool Declined(const Outcome<T>& outcome) {
    if (outcome) return false;
    if (outcome.Reason()) Show(*outcome.Reason());
    return true;
  }
  static void SetSink(Sink sink);
};
