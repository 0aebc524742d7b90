#pragma once
// The record text as a plain writer makes it, to hold the save path's writer to it byte for byte:
// punctuation appended piece by piece, numbers by std::to_chars (NaN and infinity as 0, as stored
// records have them), strings by nlohmann's serializer. nlohmann replaces a cut-off UTF-8 sequence
// as one character where the record writer replaces each byte, so compare only texts that are
// UTF-8 or hold whole invalid bytes.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/json.h"

namespace reference_json {

template <class T>
void Write(std::string& out, const T& value);

template <class T>
void Write(std::string& out, const std::vector<T>& list) {
  out += '[';
  bool first = true;
  for (const T& item : list) {
    if (!first) out += ',';
    first = false;
    Write(out, item);
  }
  out += ']';
}

template <class T>
void Write(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) {
    out += std::to_string(static_cast<int64_t>(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    char buf[64];
    const T v = std::isfinite(value) ? value : T(0);
    if (v == 0 && std::signbit(v)) out += "-0.0";  // "-0" would read back as the integer 0
    else out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    out += nlohmann::json(std::string(std::string_view(value)))
               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } else {
    out += '{';
    bool first = true;
    VisitFields(value, [&](const char* name, const auto& field) {
      if (!first) out += ',';
      first = false;
      out += '"';
      out += name;
      out += "\":";
      Write(out, field);
    });
    out += '}';
  }
}

template <class T>
std::string Text(const T& value) {
  std::string out;
  Write(out, value);
  return out;
}

}  // namespace reference_json
