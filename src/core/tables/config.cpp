/*
 * Reads tuning values out of the config table as int, float or text. A lookup goes through Row,
 * and the numeric forms then convert the row's text, logging and returning the default when it
 * does not fit. The forms without a default first check that the row exists, then hand over to the
 * ones with a default, passing zero or an empty string.
 */
#include "core/tables/config.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "core/tables/table_manager.h"

DH_REGISTER_TABLE(ConfigTbl)

namespace {

// The result is a view into the caller's characters, valid only while they live; a text of blanks
// becomes empty.
std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool ToInt(std::string_view text, int& out) {
  std::string_view t = Trim(text);
  // from_chars does not accept a leading plus sign, so it is removed here.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  // The whole text must be used up: " +12 " gives 12, while "12a" and "3.5" fail, as does a number
  // too large for int.
  return ec == std::errc() && end == t.data() + t.size();
}

bool ToFloat(std::string_view text, float& out) {
  std::string_view t = Trim(text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  return ec == std::errc() && end == t.data() + t.size();
}

void BadValue(std::string_view key, const std::string& value, const char* type) {
  std::string line = "配置值无法转换, key:";
  line.append(key).append(" value:").append(value).append(" type:").append(type);
  engine::Log::Error(line);
}

}  // namespace

const ConfigConfig* Config::Row(std::string_view key) {
  ConfigTbl* table = TableManager::GetTable<ConfigTbl>();
  return table ? table->Find(key) : nullptr;
}

template <>
int Config::Get<int>(std::string_view key, const int& defaultValue) {
  const ConfigConfig* row = Row(key);
  if (!row) return defaultValue;
  int v = 0;
  if (ToInt(row->value, v)) return v;
  BadValue(key, row->value, "int");
  return defaultValue;
}

template <>
float Config::Get<float>(std::string_view key, const float& defaultValue) {
  const ConfigConfig* row = Row(key);
  if (!row) return defaultValue;
  float v = 0;
  if (ToFloat(row->value, v)) return v;
  BadValue(key, row->value, "float");
  return defaultValue;
}

template <>
std::string Config::Get<std::string>(std::string_view key, const std::string& defaultValue) {
  const ConfigConfig* row = Row(key);
  // Text comes back as stored, blanks included; only the numeric forms trim.
  return row ? row->value : defaultValue;
}

std::string Config::Get(std::string_view key, const char* defaultValue) {
  return Get<std::string>(key, std::string(defaultValue));
}

namespace {
bool Missing(std::string_view key, const ConfigConfig* row) {
  if (row) return false;
  std::string line = "不存在的配置,key:";
  line.append(key);
  engine::Log::Error(line);
  return true;
}
}  // namespace

template <>
int Config::Get<int>(std::string_view key) {
  // An absent key is logged by Missing, an unconvertible value by the inner Get, so either case
  // logs once.
  return Missing(key, Row(key)) ? 0 : Get<int>(key, 0);
}
template <>
float Config::Get<float>(std::string_view key) {
  return Missing(key, Row(key)) ? 0.0f : Get<float>(key, 0.0f);
}
template <>
std::string Config::Get<std::string>(std::string_view key) {
  return Missing(key, Row(key)) ? std::string() : Get<std::string>(key, std::string());
}
