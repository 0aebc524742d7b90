#pragma once
// Settings: keys, secrets, addresses and time-outs. Three layers, later ones winning: the shipped
// defaults (assets/settings.json), the data directory's settings.json, and overrides set at run
// time (the command line). Values are never logged.
#include <string>

namespace engine {

class Settings {
 public:
  // Reads the shipped defaults and, when present, `dataDir`/settings.json. A file that does not
  // parse is logged (by name only) and skipped.
  static void Load(const std::string& dataDir);
  static void Set(const std::string& key, const std::string& value);
  static std::string Get(const std::string& key, const std::string& defaultValue = {});
  static int GetInt(const std::string& key, int defaultValue);
  static double GetDouble(const std::string& key, double defaultValue);
  // Forgets everything but the shipped defaults (tests).
  static void Reset();
};

}  // namespace engine
