#pragma once
// The settings table and its reader. Every tuning value is read by key with the caller's default,
// so the game runs on an empty or partial table and a refreshed table takes effect at once.
#include <cstdint>
#include <string>
#include <utility>

#include "core/tables/table_class.h"
#include "core/tables/table_manager.h"

struct ConfigConfig {
  std::string key;
  std::string value;
  std::string desc;
};
DH_RECORD(ConfigConfig, key, value, desc)

class ConfigTbl : public TableClass<ConfigConfig> {
  DH_TABLE_CLASS(ConfigTbl)
  using TableClass::GetConfig;
  const ConfigConfig* GetConfig(const std::string& id) const override { return FindBy(&ConfigConfig::key, id); }
};

class Config {
 public:
  // The value of `key` converted to T (int, float, std::string); `defaultValue` when the table has
  // no row for it, or when the value does not convert (that is logged).
  template <class T>
  static T Get(const std::string& key, const T& defaultValue);
  static std::string Get(const std::string& key, const char* defaultValue);
  // The form without a default: a missing key is logged and gives T's zero value.
  template <class T>
  static T Get(const std::string& key);

 private:
  static const ConfigConfig* Row(const std::string& key);
};

template <>
int Config::Get<int>(const std::string& key, const int& defaultValue);
template <>
float Config::Get<float>(const std::string& key, const float& defaultValue);
template <>
std::string Config::Get<std::string>(const std::string& key, const std::string& defaultValue);
template <>
int Config::Get<int>(const std::string& key);
template <>
float Config::Get<float>(const std::string& key);
template <>
std::string Config::Get<std::string>(const std::string& key);

// One setting read every frame: Config::Get once, then kept until the tables change (a table sent
// by the server, a new start), so a refresh still takes effect at the next read. A value that does
// not convert is logged once per change of the tables rather than at every read.
template <class T>
class ConfigValue {
 public:
  ConfigValue(std::string key, T defaultValue) : _key(std::move(key)), _default(std::move(defaultValue)) {}

  const T& Get() {
    if (_readAt != TableManager::Revision()) {
      _value = Config::Get<T>(_key, _default);
      _readAt = TableManager::Revision();
    }
    return _value;
  }

 private:
  std::string _key;
  T _default;
  T _value{};
  uint64_t _readAt = 0;  // never a revision
};
