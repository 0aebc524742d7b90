#include "engine/settings.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/json.h"
#include "engine/log.h"
#include "engine/resources.h"

namespace engine {
namespace {

struct SettingsState {
  bool defaultsLoaded = false;
  std::map<std::string, std::string> values;
};

SettingsState& State() {
  static SettingsState state;
  return state;
}

void Merge(const std::string& text, const std::string& origin) {
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    Log::Error("settings file " + origin + " is not a JSON object; ignored");
    return;
  }
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it->is_string()) State().values[it.key()] = it->get<std::string>();
    else if (it->is_number() || it->is_boolean()) State().values[it.key()] = it->dump();
    else Log::Error("settings file " + origin + ": value of " + it.key() + " is not a text or number; ignored");
  }
}

void EnsureDefaults() {
  SettingsState& s = State();
  if (s.defaultsLoaded) return;
  s.defaultsLoaded = true;
  if (auto res = Resources::LoadText("settings.json")) Merge(res->text, "settings.json (shipped)");
  else Log::Error("shipped settings.json is missing from " + Resources::Root());
}

}  // namespace

void Settings::Load(const std::string& dataDir) {
  EnsureDefaults();
  const std::filesystem::path path = std::filesystem::path(dataDir) / "settings.json";
  std::ifstream in(path);
  if (!in) return;
  std::ostringstream buf;
  buf << in.rdbuf();
  Merge(buf.str(), path.string());
}

void Settings::Set(const std::string& key, const std::string& value) {
  EnsureDefaults();
  State().values[key] = value;
}

std::string Settings::Get(const std::string& key, const std::string& defaultValue) {
  EnsureDefaults();
  auto it = State().values.find(key);
  return it == State().values.end() ? defaultValue : it->second;
}

int Settings::GetInt(const std::string& key, int defaultValue) {
  const std::string v = Get(key);
  int out = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  return (v.empty() || ec != std::errc() || end != v.data() + v.size()) ? defaultValue : out;
}

double Settings::GetDouble(const std::string& key, double defaultValue) {
  const std::string v = Get(key);
  double out = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  return (v.empty() || ec != std::errc() || end != v.data() + v.size()) ? defaultValue : out;
}

void Settings::Reset() {
  State().values.clear();
  State().defaultsLoaded = false;
}

}  // namespace engine
