/*
 * Keeps one process-wide map from key to text and turns values into numbers when they are asked
 * for. The public calls other than Reset first make sure the shipped defaults were read; Load then
 * lays the data directory's file over them key by key, and Set writes single keys. The last write
 * wins, so Load has to run before Set, or the file can replace an override.
 */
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

// Reads a flat object of texts, numbers and flags. Numbers keep the digits they were written with:
// a key written unquoted (`"save_key": 8131…`) has more digits than a double holds, and printing
// the parsed number back would give "8.13e+31" instead of the key.
class FlatReader : public nlohmann::json_sax<Json> {
 public:
  explicit FlatReader(std::string origin) : _origin(std::move(origin)) {}

  std::map<std::string, std::string> values;

  bool null() override { return Skip(); }
  bool boolean(bool v) override { return Take(v ? "true" : "false"); }
  bool number_integer(number_integer_t v) override { return Take(std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Take(std::to_string(v)); }
  bool number_float(number_float_t, const string_t& lexeme) override { return Take(lexeme); }
  bool string(string_t& v) override { return Take(v); }
  bool binary(binary_t&) override { return Skip(); }
  // _depth counts the open objects and arrays: 1 is directly inside the root, 2 inside a member's
  // value. A nested container is reported once as it opens, and what lies deeper passes silently.
  bool start_object(std::size_t) override {
    if (_depth++ == 0) {
      _isObject = true;
      return true;
    }
    return _depth > 2 || Skip(false);
  }
  // The comma operator keeps the result true; returning the depth itself would read as a stop
  // request when the root closes at 0.
  bool end_object() override { return --_depth, true; }
  bool start_array(std::size_t) override {
    if (_depth++ == 0) return true;  // not an object: the caller sees _isObject false
    return _depth > 2 || Skip(false);
  }
  bool end_array() override { return --_depth, true; }
  bool key(string_t& k) override {
    if (_depth == 1) _key = k;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  bool IsObject() const { return _isObject; }

 private:
  bool Take(std::string v) {
    if (_depth == 1 && _isObject) values[_key] = std::move(v);
    return true;
  }
  // A member that is no text or number is named and left out; its insides are not looked at.
  bool Skip(bool leaf = true) {
    if (_isObject && ((_depth == 1 && leaf) || (_depth == 2 && !leaf)))
      Log::Error("settings file " + _origin + ": value of " + _key + " is not a text or number; ignored");
    return true;
  }

  std::string _origin;
  std::string _key;
  int _depth = 0;
  bool _isObject = false;
};

void Merge(const std::string& text, const std::string& origin) {
  // Values gather in the reader first, so a file that breaks halfway changes no setting. The last
  // argument of sax_parse turns strict mode off: text after the first complete value is not
  // checked.
  FlatReader reader(origin);
  const bool parsed = Json::sax_parse(text, &reader, nlohmann::detail::input_format_t::json, false);
  if (!parsed || !reader.IsObject()) {
    Log::Error("settings file " + origin + " is not a JSON object; ignored");
    return;
  }
  for (auto& [k, v] : reader.values) State().values[k] = std::move(v);
}

void EnsureDefaults() {
  SettingsState& s = State();
  if (s.defaultsLoaded) return;
  // Set before the read, so a missing or broken file is logged once and not on each lookup.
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
  // Without this, defaults loaded by a later Get would overwrite the new value.
  EnsureDefaults();
  State().values[key] = value;
}

std::string Settings::Get(const std::string& key, const std::string& defaultValue) {
  EnsureDefaults();
  auto it = State().values.find(key);
  // A key stored with empty text returns that text, not the default.
  return it == State().values.end() ? defaultValue : it->second;
}

int Settings::GetInt(const std::string& key, int defaultValue) {
  const std::string v = Get(key);
  int out = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  // The whole text must be a number that fits an int: "30" gives 30, while "30s", "12.5" and " 30"
  // give the default.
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
  // The next call that needs a value reads the shipped file again.
  State().defaultsLoaded = false;
}

}  // namespace engine
