#pragma once
// The settings table and its reader. Every tuning value is read by key with the caller's default,
// so the game runs on an empty or partial table and a refreshed table takes effect at once.
#include <cstdint>
#include <string>
#include <string_view>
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
  // The same by view: a key written in the code is looked up without making a string of it.
  const ConfigConfig* Find(std::string_view key) const { return FindBy(&ConfigConfig::key, key); }
};

class Config {
 public:
  // The value of `key` converted to T (int, float, std::string); `defaultValue` when the table has
  // no row for it, or when the value does not convert (that is logged).
  template <class T>
  static T Get(std::string_view key, const T& defaultValue);
  static std::string Get(std::string_view key, const char* defaultValue);
  // The form without a default: a missing key is logged and gives T's zero value.
  template <class T>
  static T Get(std::string_view key);

 private:
  static const ConfigConfig* Row(std::string_view key);
};

template <>
int Config::Get<int>(std::string_view key, const int& defaultValue);
template <>
float Config::Get<float>(std::string_view key, const float& defaultValue);
template <>
std::string Config::Get<std::string>(std::string_view key, const std::string& defaultValue);
template <>
int Config::Get<int>(std::string_view key);
template <>
float Config::Get<float>(std::string_view key);
template <>
std::string Config::Get<std::string>(std::string_view key);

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
