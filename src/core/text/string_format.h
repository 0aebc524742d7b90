#pragma once
// Composite formatting in the style the game's texts are written in: "{0}", "{1:00}",
// "{0:0.00}", "{0,6}", "{{" and "}}" for literal braces. Numbers format with the custom patterns
// (0 and # digits, '.', ',' grouping, '%') and the standard ones F, N, D with a precision; midpoints
// round away from zero, as those texts expect.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class FormatArg {
 public:
  FormatArg(int v) : _v(static_cast<int64_t>(v)) {}
  FormatArg(long v) : _v(static_cast<int64_t>(v)) {}
  FormatArg(long long v) : _v(static_cast<int64_t>(v)) {}
  FormatArg(unsigned v) : _v(static_cast<int64_t>(v)) {}
  FormatArg(float v) : _v(v) {}
  FormatArg(double v) : _v(v) {}
  FormatArg(std::string v) : _v(std::move(v)) {}
  FormatArg(const char* v) : _v(std::string(v)) {}
  FormatArg(std::string_view v) : _v(std::string(v)) {}

  const std::variant<int64_t, float, double, std::string>& value() const { return _v; }

 private:
  std::variant<int64_t, float, double, std::string> _v;
};

using FormatArgs = std::vector<FormatArg>;

// Fills the placeholders of `pattern` from `args`. A placeholder whose index has no argument, or
// a malformed placeholder, is logged and left in the text as written.
std::string StringFormat(std::string_view pattern, const FormatArgs& args);

// One value with one format string ("0.00", "00", "F2", "" for the default text).
std::string FormatValue(const FormatArg& value, std::string_view format);
