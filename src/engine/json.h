#pragma once
// JSON mapping of records. A record declares its fields once, next to its definition:
//
//   struct TableData { bool Unlock = false; int DirtyDegree = 0; };
//   DH_RECORD(TableData, Unlock, DirtyDegree)
//
// That one list drives both directions: ToJsonText writes the members in declaration order
// straight into text (no intermediate tree: the save path runs on every change of the record),
// and FromJson reads them back by exact name, leaving absent members at their defaults and
// ignoring members the record does not declare. Values of the wrong JSON type, and numbers that
// do not fit their member, throw nlohmann::json::exception; callers that parse outside text catch
// at that boundary.
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

namespace json_detail {
struct ProbeVisitor {
  template <class V>
  void operator()(const char*, V&) const {}
};
}  // namespace json_detail

template <class T>
concept JsonRecord = requires(T& t) { VisitFields(t, json_detail::ProbeVisitor{}); };

// The text being written: a buffer filled through a pointer and grown only when a piece does not
// fit, so that one member costs a bounds check and a copy. It appends to the string it is given;
// when the JsonOut goes, the string holds exactly what was written.
class JsonOut {
 public:
  // `expect` bytes are made room for at once (a guess: more are added when needed).
  explicit JsonOut(std::string& text, size_t expect = 0);
  ~JsonOut();
  JsonOut(const JsonOut&) = delete;
  JsonOut& operator=(const JsonOut&) = delete;

  // Where the next `n` bytes go; Advance past what was written there.
  char* Room(size_t n) {
    if (static_cast<size_t>(_end - _at) < n) Grow(n);
    return _at;
  }
  void Advance(char* to) { _at = to; }
  void Put(char c) {
    *Room(1) = c;
    ++_at;
  }
  void Put(const char* bytes, size_t n) {
    if (n == 0) return;  // an empty view may have no address at all
    std::memcpy(Room(n), bytes, n);
    _at += n;
  }

 private:
  void Grow(size_t n);

  std::string& _text;
  char* _at;
  char* _end;
};

namespace json_detail {

// Bytes a JSON string holds as they are: printable ASCII other than the quote and the backslash.
constexpr std::array<bool, 256> MakePlainTable() {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[static_cast<size_t>(c)] = c != '"' && c != '\\';
  return t;
}
inline constexpr std::array<bool, 256> kPlain = MakePlainTable();

// The rest of a string from `from` on, where something needs escaping or checking as UTF-8.
void WriteStringTail(JsonOut& out, std::string_view text, size_t from);
void WriteFloatingSlow(JsonOut& out, double value);
void WriteFloatingSlow(JsonOut& out, float value);

template <class Name>
void WriteKey(JsonOut& out, const Name& name, bool first) {
  std::string_view key;
  if constexpr (std::is_array_v<Name>) {
    key = std::string_view(name, std::extent_v<Name> - 1);  // a field list's literal: no strlen
  } else {
    key = name;
  }
  char* at = out.Room(key.size() + 4);
  if (!first) *at++ = ',';
  *at++ = '"';
  std::memcpy(at, key.data(), key.size());
  at += key.size();
  *at++ = '"';
  *at++ = ':';
  out.Advance(at);
}

}  // namespace json_detail

// `text` as a JSON string literal; invalid UTF-8 bytes become U+FFFD so the output always parses
// again.
inline void WriteJsonString(JsonOut& out, std::string_view text) {
  size_t plain = 0;
  while (plain < text.size() && json_detail::kPlain[static_cast<unsigned char>(text[plain])]) ++plain;
  if (plain < text.size()) {
    json_detail::WriteStringTail(out, text, plain);
    return;
  }
  char* at = out.Room(text.size() + 2);
  *at++ = '"';
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  at += text.size();
  *at++ = '"';
  out.Advance(at);
}

inline void WriteJsonNumber(JsonOut& out, int64_t value) {
  char* at = out.Room(20);  // "-9223372036854775808"
  out.Advance(std::to_chars(at, at + 20, value).ptr);
}

// The shortest text that reads back as the same number ("0.1", not "0.100000001"), as
// std::to_chars writes it; NaN and infinity (which JSON lacks) as 0, so that a broken number does
// not make the whole record unreadable.
template <class F>
void WriteJsonNumber(JsonOut& out, F value) {
  static_assert(std::is_floating_point_v<F>);
  // Whole numbers under 10^5 are most stored amounts. Their shortest form is the integer itself
  // (the exponent form is never shorter there), so the search for the shortest digits is spared.
  if (value > F(-100000) && value < F(100000)) {
    const auto whole = static_cast<int32_t>(value);
    if (static_cast<F>(whole) == value && (whole != 0 || !std::signbit(value))) {
      WriteJsonNumber(out, static_cast<int64_t>(whole));
      return;
    }
  }
  json_detail::WriteFloatingSlow(out, value);
}

template <class T>
void WriteJson(JsonOut& out, const T& value);

template <class T>
void WriteJson(JsonOut& out, const std::vector<T>& list) {
  out.Put('[');
  bool first = true;
  for (const T& item : list) {
    if (!first) out.Put(',');
    first = false;
    WriteJson(out, item);
  }
  out.Put(']');
}

template <class T>
void WriteJson(JsonOut& out, const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    if (value) {
      out.Put("true", 4);
    } else {
      out.Put("false", 5);
    }
  } else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) {
    WriteJsonNumber(out, static_cast<int64_t>(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    WriteJsonNumber(out, value);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    WriteJsonString(out, value);
  } else {
    static_assert(JsonRecord<T>, "declare the record's fields with DH_RECORD");
    out.Put('{');
    bool first = true;
    VisitFields(value, [&](const auto& name, const auto& field) {
      json_detail::WriteKey(out, name, first);
      first = false;
      WriteJson(out, field);
    });
    out.Put('}');
  }
}

// The compact JSON text of a record, members in declaration order.
template <class T>
std::string ToJsonText(const T& value) {
  // The last text of this type: the next one is about as long, so it is written without regrowing.
  static std::atomic<size_t> lastSize{0};
  std::string text;
  {
    const size_t last = lastSize.load(std::memory_order_relaxed);
    JsonOut out(text, last + last / 16 + 256);
    WriteJson(out, value);
  }
  lastSize.store(text.size(), std::memory_order_relaxed);
  return text;
}

// The same pieces appended to a plain string, for texts that are not records.
void AppendJsonString(std::string& out, std::string_view text);
void AppendJsonNumber(std::string& out, double value);
void AppendJsonNumber(std::string& out, float value);
void AppendJsonNumber(std::string& out, int64_t value);

// Thrown when a number does not fit the member it is read into: out of the member's range, or a
// fraction for an integer member. Converting would wrap or be undefined, and a record that claims
// 1e30 gold is damaged, not rich. It is a json exception, so every boundary that refuses a text of
// the wrong type refuses this one too. `member` is the path inside the record ("TableDatas[2].id").
class NumberOutOfRange : public nlohmann::json::exception {
 public:
  NumberOutOfRange(std::string member, std::string value, const char* wanted);
  const std::string& member() const { return _member; }
  const std::string& value() const { return _value; }
  const char* wanted() const { return _wanted; }
  // The same failure one level further out: `outer` is the member name or "[index]".
  NumberOutOfRange Within(std::string_view outer) const;

 private:
  std::string _member;
  std::string _value;
  const char* _wanted;
};

namespace json_detail {

template <class T>
constexpr const char* IntegerName() {
  if constexpr (std::is_same_v<T, int>) return "int";
  else if constexpr (std::is_same_v<T, int64_t>) return "int64";
  else if constexpr (std::is_signed_v<T>) return "signed integer";
  else return "unsigned integer";
}

// Integers read exactly or not at all. A float-typed JSON number counts when it is whole (3.0), so
// a hand-edited "5.0" still reads; bounds are compared in double, where 2^31 and 2^63 are exact.
template <class T, class J>
T ReadInteger(const J& j) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
  using L = std::numeric_limits<T>;
  switch (j.type()) {
    case J::value_t::number_integer: {
      const auto v = j.template get<int64_t>();
      if (std::in_range<T>(v)) return static_cast<T>(v);
      break;
    }
    case J::value_t::number_unsigned: {
      const auto v = j.template get<uint64_t>();
      if (std::in_range<T>(v)) return static_cast<T>(v);
      break;
    }
    case J::value_t::number_float: {
      const double d = j.template get<double>();
      const double end = std::ldexp(1.0, L::digits);  // max + 1
      if (d == std::trunc(d) && d >= static_cast<double>(L::min()) && d < end) return static_cast<T>(d);
      break;
    }
    default:
      return j.template get<T>();  // true/false read as 1/0; anything else is a type error
  }
  throw NumberOutOfRange({}, j.dump(), IntegerName<T>());
}

// Any JSON number for a float member; one beyond float's range is refused rather than cast.
template <class T, class J>
T ReadFloating(const J& j) {
  const auto v = j.template get<double>();
  if constexpr (sizeof(T) < sizeof(double)) {
    if (std::fabs(v) > static_cast<double>(std::numeric_limits<T>::max()))
      throw NumberOutOfRange({}, j.dump(), "float");
  }
  return static_cast<T>(v);
}

}  // namespace json_detail

template <class J, class T>
void FromJson(const J& j, T& value);

template <class J, class T>
void FromJson(const J& j, std::vector<T>& list) {
  if (!j.is_array()) throw nlohmann::json::type_error::create(302, "expected an array", &j);
  list.clear();
  list.reserve(j.size());
  for (size_t i = 0; i < j.size(); ++i) {
    list.emplace_back();
    try {
      FromJson(j[i], list.back());
    } catch (const NumberOutOfRange& e) {
      throw e.Within("[" + std::to_string(i) + "]");
    }
  }
}

template <class J, class T>
void FromJson(const J& j, T& value) {
  if constexpr (std::is_enum_v<T>) {
    value = static_cast<T>(json_detail::ReadInteger<std::underlying_type_t<T>>(j));
  } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    value = json_detail::ReadInteger<T>(j);
  } else if constexpr (std::is_floating_point_v<T>) {
    value = json_detail::ReadFloating<T>(j);
  } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string>) {
    j.get_to(value);
  } else {
    static_assert(JsonRecord<T>, "declare the record's fields with DH_RECORD");
    if (!j.is_object()) throw nlohmann::json::type_error::create(302, "expected an object", &j);
    VisitFields(value, [&](const char* name, auto& field) {
      auto it = j.find(name);
      if (it == j.end() || it->is_null()) return;
      try {
        FromJson(*it, field);
      } catch (const NumberOutOfRange& e) {
        throw e.Within(name);
      }
    });
  }
}

// How deep arrays and objects may nest in any text the game or the server parses: the setting
// json.maxDepth, within the bounds below. Everything that walks a parsed tree (a copy, dump(), a
// comparison, an ordered object growing) recurses once a level, so a small file nested 100,000
// deep would overflow the stack; deeper text is refused while it is parsed, before the tree grows.
// Our own files nest about 20 deep and a scene's nodes at most 64 (two levels each).
inline constexpr int kJsonMaxDepthDefault = 256;
inline constexpr int kJsonMaxDepthLowest = 64;
inline constexpr int kJsonMaxDepthHighest = 1024;
int JsonMaxDepth();
// Out of bounds it is brought within them.
void SetJsonMaxDepth(int depth);
// Takes json.maxDepth from the settings; one that is no depth within the bounds is said in the log
// and the default is kept.
void ApplyJsonSettings();

// The one way outside text becomes a tree: a file, a server's answer, a host message, a request
// body, a save. Text that is not JSON, or nests deeper than JsonMaxDepth(), comes back discarded
// (is_discarded()), with `why` saying which ("not valid JSON", "nested deeper than 256 levels").
Json ParseJson(std::string_view text, std::string* why = nullptr);
inline constexpr std::string_view kNotJson = "not valid JSON";
OrderedJson ParseOrderedJson(std::string_view text, std::string* why = nullptr);

// Parses outside text into a record; false (and the record untouched where it failed to read)
// when the text is not JSON (or nests too deep), a member has the wrong type or a number does not
// fit its member. `error` says why (naming the member for a number that does not fit).
template <class T>
bool ParseRecord(std::string_view text, T& value, std::string* error = nullptr) {
  Json j = ParseJson(text, error);
  if (j.is_discarded()) return false;
  try {
    FromJson(j, value);
    return true;
  } catch (const nlohmann::json::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

}  // namespace engine

#define DH_RECORD_VISIT_ONE(field) visit(#field, self.field);

// Declares the JSON fields of a record, in declaration order. Use at namespace scope, in the
// record's own namespace, right after the record.
#define DH_RECORD(Type, ...)                                                              \
  template <class Visitor>                                                                \
  inline void VisitFields(Type& self, Visitor&& visit) {                                  \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(DH_RECORD_VISIT_ONE, __VA_ARGS__))           \
  }                                                                                       \
  template <class Visitor>                                                                \
  inline void VisitFields(const Type& self, Visitor&& visit) {                            \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(DH_RECORD_VISIT_ONE, __VA_ARGS__))           \
  }
