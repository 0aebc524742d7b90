#pragma once
// JSON mapping of records. A record declares its fields once, next to its definition:
//
//   struct TableData { bool Unlock = false; int DirtyDegree = 0; };
//   DH_RECORD(TableData, Unlock, DirtyDegree)
//
// That one list drives both directions: ToJsonText writes the members in declaration order
// straight into text (no intermediate tree: the save path runs on every change of the record),
// and FromJson reads them back by exact name, leaving absent members at their defaults and
// ignoring members the record does not declare. Values of the wrong JSON type throw
// nlohmann::json::exception; callers that parse outside text catch at that boundary.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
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

template <class J, class T>
void FromJson(const J& j, T& value);

template <class J, class T>
void FromJson(const J& j, std::vector<T>& list) {
  if (!j.is_array()) throw nlohmann::json::type_error::create(302, "expected an array", &j);
  list.clear();
  list.reserve(j.size());
  for (const auto& item : j) {
    list.emplace_back();
    FromJson(item, list.back());
  }
}

template <class J, class T>
void FromJson(const J& j, T& value) {
  if constexpr (std::is_enum_v<T>) {
    value = static_cast<T>(j.template get<int64_t>());
  } else if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
    j.get_to(value);
  } else {
    static_assert(JsonRecord<T>, "declare the record's fields with DH_RECORD");
    if (!j.is_object()) throw nlohmann::json::type_error::create(302, "expected an object", &j);
    VisitFields(value, [&](const char* name, auto& field) {
      auto it = j.find(name);
      if (it != j.end() && !it->is_null()) FromJson(*it, field);
    });
  }
}

// Parses outside text into a record; false (and the record untouched where it failed to read)
// when the text is not JSON or a member has the wrong type. `error` says why.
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
