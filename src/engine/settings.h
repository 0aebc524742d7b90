#pragma once
// Settings: keys, secrets, addresses and time-outs. Three layers, later ones winning: the shipped
// defaults (assets/settings.json), the data directory's settings.json, and overrides set at run
// time (the command line). Values are never logged.
//
// The shipped file is also the list of settings: a key it does not hold is no setting, and each
// value must be of the kind its shipped default is (text, a whole number, a number, true or
// false). Whatever comes from outside is held to that, so that a slip in a file or on a command
// line is told instead of running silently on something else.
#include <optional>
#include <string>
#include <vector>

namespace engine {

// One thing wrong with a settings file. Names the file and the key, never a value.
struct SettingsProblem {
  std::string key;  // empty when the whole file is left out
  std::string text;
};

// A value from outside for one key: the text the readers take, or why it is refused.
struct SettingCheck {
  std::optional<std::string> value;
  std::string problem;
};

class Settings {
 public:
  // Reads the shipped defaults and, when present, `dataDir`/settings.json, taking from the file
  // only what can be trusted: a file that cannot be read or does not parse is left out whole, a
  // member that is no setting or has a value of another kind is left out alone (its shipped value
  // stays). Returns what was left out; whether to go on is the caller's to decide.
  static std::vector<SettingsProblem> Load(const std::string& dataDir);
  // `text` for `key` as the readers take it (a whole number written 1e6 becomes 1000000), or why
  // it is refused: the key is no setting, or the text is not of the shipped default's kind.
  static SettingCheck Check(const std::string& key, const std::string& text);
  // Sets a value as it is: for the program's own values and for tests. Outside values go through
  // Check first.
  static void Set(const std::string& key, const std::string& value);
  static std::string Get(const std::string& key, const std::string& defaultValue = {});
  static int GetInt(const std::string& key, int defaultValue);
  static double GetDouble(const std::string& key, double defaultValue);
  // A flag: true or false as written; `defaultValue` for anything else.
  static bool GetBool(const std::string& key, bool defaultValue);
  // The shipped default of `key`; nothing when `key` is no setting.
  static std::optional<std::string> Shipped(const std::string& key);
  // Forgets everything but the shipped defaults (tests).
  static void Reset();
};

}  // namespace engine
