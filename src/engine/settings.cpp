#include "engine/settings.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/json.h"
#include "engine/log.h"
#include "engine/resources.h"

namespace engine {
namespace {

// What a value is written as. A setting's kind is the one its shipped default is written as.
enum class Kind { Text, Whole, Number, Flag, Other };

struct SettingsState {
  bool defaultsLoaded = false;
  std::map<std::string, Kind> kinds;  // every setting there is: the shipped keys
  std::map<std::string, std::string> shipped;
  std::map<std::string, std::string> values;
};

SettingsState& State() {
  static SettingsState state;
  return state;
}

struct Member {
  std::string key;
  Kind kind;
  std::string text;  // as written: numbers keep their digits, flags are "true" or "false"
  double number = 0;  // the value of a number written with a fraction or an exponent
};

// Reads the members of a flat object in file order. Numbers keep the digits they were written
// with: a key written unquoted (`"save_key": 8131…`) has more digits than a double holds, and
// printing the parsed number back would give "8.13e+31" instead of the key.
class FlatReader : public nlohmann::json_sax<Json> {
 public:
  std::vector<Member> members;
  size_t errorAt = 0;  // the byte where the text stopped parsing

  bool null() override { return Leaf(Kind::Other, {}); }
  bool boolean(bool v) override { return Leaf(Kind::Flag, v ? "true" : "false"); }
  bool number_integer(number_integer_t v) override { return Leaf(Kind::Whole, std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Leaf(Kind::Whole, std::to_string(v)); }
  bool number_float(number_float_t v, const string_t& lexeme) override { return Leaf(Kind::Number, lexeme, v); }
  bool string(string_t& v) override { return Leaf(Kind::Text, v); }
  bool binary(binary_t&) override { return Leaf(Kind::Other, {}); }
  bool start_object(std::size_t) override { return Open(true); }
  bool end_object() override { return --_depth, true; }
  bool start_array(std::size_t) override { return Open(false); }
  bool end_array() override { return --_depth, true; }
  bool key(string_t& k) override {
    if (_depth == 1) _key = k;
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    errorAt = position;
    return false;
  }

  bool IsObject() const { return _isObject; }

 private:
  // A member that is itself an object or an array is one member of kind Other; its insides are
  // not looked at.
  bool Open(bool object) {
    if (_depth == 0) _isObject = object;
    else Leaf(Kind::Other, {});
    ++_depth;
    return true;
  }
  bool Leaf(Kind kind, std::string text, double number = 0) {
    if (_depth == 1 && _isObject) members.push_back({_key, kind, std::move(text), number});
    return true;
  }

  std::string _key;
  int _depth = 0;
  bool _isObject = false;
};

// Parses `text` into its members; false, with the reason, when it is no JSON object.
bool ReadMembers(const std::string& text, std::vector<Member>& members, std::string& why) {
  FlatReader reader;
  if (!Json::sax_parse(text, &reader, nlohmann::detail::input_format_t::json, true)) {
    why = "does not parse (at byte " + std::to_string(reader.errorAt) + ")";
    return false;
  }
  if (!reader.IsObject()) {
    why = "is not a JSON object";
    return false;
  }
  members = std::move(reader.members);
  return true;
}

const char* Wanted(Kind kind) {
  switch (kind) {
    case Kind::Text: return "text";
    case Kind::Whole: return "a whole number";
    case Kind::Number: return "a number";
    case Kind::Flag: return "true or false";
    case Kind::Other: break;
  }
  return "nothing";
}

// A whole number however it was written (1e6, 25.0), as its digits; nothing for a fraction or
// one past what 64 bits hold.
std::optional<std::string> WholeText(double v) {
  if (!std::isfinite(v) || std::floor(v) != v || std::fabs(v) >= 9.2233720368547758e18) return std::nullopt;
  return std::to_string(static_cast<long long>(v));
}

// The member's value as a setting of kind `want` holds it. Text takes numbers as the digits they
// were written with, so a key written unquoted stays the key.
std::optional<std::string> Convert(Kind want, const Member& m) {
  switch (want) {
    case Kind::Text:
      if (m.kind == Kind::Text || m.kind == Kind::Whole || m.kind == Kind::Number) return m.text;
      break;
    case Kind::Whole:
      if (m.kind == Kind::Whole) return m.text;
      if (m.kind == Kind::Number) return WholeText(m.number);
      break;
    case Kind::Number:
      if (m.kind == Kind::Whole || m.kind == Kind::Number) return m.text;
      break;
    case Kind::Flag:
      if (m.kind == Kind::Flag) return m.text;
      break;
    case Kind::Other: break;
  }
  return std::nullopt;
}

std::string Quoted(const std::string& key) { return "\"" + Log::Outside(key) + "\""; }
std::string NoSetting(const std::string& key) {
  return Quoted(key) + " is not a setting (the shipped settings.json holds every one)";
}
std::string WrongKind(const std::string& key, Kind kind) {
  return Quoted(key) + " wants " + Wanted(kind);
}

void EnsureDefaults() {
  SettingsState& s = State();
  if (s.defaultsLoaded) return;
  s.defaultsLoaded = true;
  auto res = Resources::LoadText("settings.json");
  if (!res) {
    Log::Error("shipped settings.json is missing from " + Resources::Root());
    return;
  }
  std::vector<Member> members;
  std::string why;
  if (!ReadMembers(res->text, members, why)) {
    Log::Error("shipped settings.json " + why + "; no setting has a default");
    return;
  }
  for (Member& m : members) {
    if (m.kind == Kind::Other) {
      Log::Error("shipped settings.json: the value of " + Quoted(m.key) + " is not text, a number or a flag; ignored");
      continue;
    }
    s.kinds[m.key] = m.kind;
    s.shipped[m.key] = m.text;
    s.values[m.key] = std::move(m.text);
  }
}

}  // namespace

std::vector<SettingsProblem> Settings::Load(const std::string& dataDir) {
  EnsureDefaults();
  namespace fs = std::filesystem;
  const fs::path path = fs::path(dataDir) / "settings.json";
  const std::string origin = "settings file " + path.string();
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found) return {};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buf;
  if (in && fs::is_regular_file(status)) buf << in.rdbuf();
  if (!in || in.bad() || !fs::is_regular_file(status)) return {{"", origin + " cannot be read"}};

  std::vector<Member> members;
  std::string why;
  if (!ReadMembers(buf.str(), members, why)) return {{"", origin + " " + why}};
  // A key written twice counts as its last member, as every JSON reader takes it: when that one
  // is refused, the key keeps its shipped value.
  std::vector<SettingsProblem> problems;
  std::map<std::string, std::string> taken;
  SettingsState& s = State();
  for (const Member& m : members) {
    const auto kind = s.kinds.find(m.key);
    if (kind == s.kinds.end()) {
      problems.push_back({m.key, origin + ": " + NoSetting(m.key)});
      continue;
    }
    if (auto value = Convert(kind->second, m)) {
      taken[m.key] = std::move(*value);
    } else {
      taken.erase(m.key);
      problems.push_back({m.key, origin + ": " + WrongKind(m.key, kind->second)});
    }
  }
  for (auto& [k, v] : taken) s.values[k] = std::move(v);
  return problems;
}

SettingCheck Settings::Check(const std::string& key, const std::string& text) {
  EnsureDefaults();
  const auto kind = State().kinds.find(key);
  if (kind == State().kinds.end()) return {std::nullopt, NoSetting(key)};
  const char* begin = text.data();
  const char* end = begin + text.size();
  std::optional<std::string> value;
  switch (kind->second) {
    case Kind::Text:
      value = text;
      break;
    case Kind::Whole: {
      long long whole = 0;
      double number = 0;
      if (auto r = std::from_chars(begin, end, whole); !text.empty() && r.ec == std::errc() && r.ptr == end)
        value = std::to_string(whole);
      else if (auto d = std::from_chars(begin, end, number); !text.empty() && d.ec == std::errc() && d.ptr == end)
        value = WholeText(number);
      break;
    }
    case Kind::Number: {
      double number = 0;
      const auto r = std::from_chars(begin, end, number);
      if (!text.empty() && r.ec == std::errc() && r.ptr == end && std::isfinite(number)) value = text;
      break;
    }
    case Kind::Flag:
      if (text == "true" || text == "false") value = text;
      break;
    case Kind::Other: break;
  }
  if (!value) return {std::nullopt, WrongKind(key, kind->second)};
  return {std::move(value), {}};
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

bool Settings::GetBool(const std::string& key, bool defaultValue) {
  const std::string v = Get(key);
  return v == "true" ? true : v == "false" ? false : defaultValue;
}

std::optional<std::string> Settings::Shipped(const std::string& key) {
  EnsureDefaults();
  auto it = State().shipped.find(key);
  if (it == State().shipped.end()) return std::nullopt;
  return it->second;
}

void Settings::Reset() {
  State().values.clear();
  State().kinds.clear();
  State().shipped.clear();
  State().defaultsLoaded = false;
}

}  // namespace engine
