#pragma once
// A rule's answer to something the player asked for: yes (with what it grants), or no with the
// text that tells the player why. Rules never speak to the player and never open a view; the
// screen that asked shows the reason (Toast::Declined) and decides what to do next. A rule may also
// say no without a reason, where the player has nothing to be told (a button that should not have
// been live, a row the tables no longer hold: those are logged by the rule).
#include <optional>
#include <string>
#include <utility>

#include "core/text/string_format.h"

// A text for the player from a rule, by key, with the values of its placeholders: the reason of a
// refusal, or what a grant wants said.
struct Notice {
  std::string key;  // the localized text's key
  FormatArgs args;  // the values of its placeholders, when it has any
};

// Yes or no, for a rule that grants nothing but leave to go on.
class Verdict {
 public:
  Verdict() = default;
  Verdict(Notice notice) : _reason(std::move(notice)), _no(true) {}  // NOLINT: a reason is a no
  static Verdict Yes() { return {}; }
  static Verdict No(std::string key, FormatArgs args = {}) { return Notice{std::move(key), std::move(args)}; }
  // No, and nothing the player need be told.
  static Verdict Silent() {
    Verdict v;
    v._no = true;
    return v;
  }
  explicit operator bool() const { return !_no; }
  const std::optional<Notice>& Reason() const { return _reason; }

 private:
  std::optional<Notice> _reason;
  bool _no = false;
};

// What a rule grants, or why it does not.
template <class T>
class Outcome {
 public:
  Outcome(T value) : _value(std::move(value)) {}  // NOLINT: a value is a yes
  Outcome(Notice notice) : _reason(std::move(notice)) {}  // NOLINT: a reason is a no
  Outcome(std::nullopt_t) {}  // NOLINT: no, and nothing to tell
  static Outcome No(std::string key, FormatArgs args = {}) { return Notice{std::move(key), std::move(args)}; }
  explicit operator bool() const { return _value.has_value(); }
  bool has_value() const { return _value.has_value(); }
  const T& operator*() const { return *_value; }
  const T* operator->() const { return &*_value; }
  const std::optional<T>& Value() const { return _value; }
  const std::optional<Notice>& Reason() const { return _reason; }

 private:
  std::optional<T> _value;
  std::optional<Notice> _reason;
};
