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
#include <cmath>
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

// Appends `text` as a JSON string literal; invalid UTF-8 bytes become U+FFFD so the output always
// parses again.
void AppendJsonString(std::string& out, std::string_view text);
void AppendJsonNumber(std::string& out, double value);
void AppendJsonNumber(std::string& out, float value);
void AppendJsonNumber(std::string& out, int64_t value);

template <class T>
void AppendJson(std::string& out, const T& value);

template <class T>
void AppendJson(std::string& out, const std::vector<T>& list) {
  out.push_back('[');
  bool first = true;
  for (const T& item : list) {
    if (!first) out.push_back(',');
    first = false;
    AppendJson(out, item);
  }
  out.push_back(']');
}

template <class T>
void AppendJson(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_enum_v<T>) {
    AppendJsonNumber(out, static_cast<int64_t>(value));
  } else if constexpr (std::is_integral_v<T>) {
    AppendJsonNumber(out, static_cast<int64_t>(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    AppendJsonNumber(out, value);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    AppendJsonString(out, value);
  } else {
    static_assert(JsonRecord<T>, "declare the record's fields with DH_RECORD");
    out.push_back('{');
    bool first = true;
    VisitFields(value, [&](const char* name, const auto& field) {
      if (!first) out.push_back(',');
      first = false;
      out.push_back('"');
      out += name;
      out += "\":";
      AppendJson(out, field);
    });
    out.push_back('}');
  }
}

template <class T>
std::string ToJsonText(const T& value) {
  std::string out;
  out.reserve(256);
  AppendJson(out, value);
  return out;
}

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
      const double end = 2.0 * static_cast<double>(L::max() / 2 + 1);  // max + 1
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

// Parses outside text into a record; false (and the record untouched where it failed to read)
// when the text is not JSON, a member has the wrong type or a number does not fit its member.
// `error` says why (naming the member for a number that does not fit).
template <class T>
bool ParseRecord(std::string_view text, T& value, std::string* error = nullptr) {
  Json j = Json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) {
    if (error) *error = "not valid JSON";
    return false;
  }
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
