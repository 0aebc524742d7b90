/*
 * Expands composite patterns into text with its own decimal arithmetic. StringFormat scans the
 * pattern and hands each placeholder's argument and format to FormatValue, which picks the default
 * text, a standard format or CustomPattern. The numeric formats turn the value into a Decimal, and
 * Fixed rounds it and lays it out. Rounding works on decimal digits instead of the binary value,
 * which is what lets midpoints go away from zero.
 */
#include "core/text/string_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/log.h"

namespace {

// A finite number as decimal digits: value = 0.d1d2d3... x 10^exponent.
struct Decimal {
  bool negative = false;
  std::string digits;  // no leading zeros; empty for zero
  // Places the point relative to the digits: 12.5 is "125" with exponent 2, 0.05 is "5" with
  // exponent -1.
  int exponent = 0;
};

Decimal ToDecimal(double v, int significant) {
  Decimal d;
  // Infinities and NaN share the empty Decimal with zero, so the numeric formats print them as
  // zero.
  if (v == 0 || !std::isfinite(v)) return d;
  d.negative = v < 0;
  char buf[64];
  // Cutting to `significant` digits removes the binary tail: the double 2.675, stored slightly
  // low, becomes exactly "2675" and so rounds to 2.68 at two places.
  std::snprintf(buf, sizeof buf, "%.*e", significant - 1, std::fabs(v));
  // buf: d.ddddde[+-]xx
  std::string mant;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') mant.push_back(*p);
  const int exp10 = std::atoi(p + 1);
  while (!mant.empty() && mant.back() == '0') mant.pop_back();
  d.digits = mant;
  // The printed form has one digit before the point, Decimal has none, hence the extra one.
  d.exponent = exp10 + 1;
  return d;
}

Decimal ToDecimal(int64_t v) {
  Decimal d;
  if (v == 0) return d;
  d.negative = v < 0;
  // Negated in unsigned arithmetic because the smallest int64_t has no positive counterpart.
  uint64_t u = d.negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  d.digits = std::to_string(u);
  d.exponent = static_cast<int>(d.digits.size());
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

Decimal ToDecimal(const FormatArg& a) {
  const auto& v = a.value();
  if (auto* i = std::get_if<int64_t>(&v)) return ToDecimal(*i);
  if (auto* f = std::get_if<float>(&v)) return ToDecimal(static_cast<double>(*f), 7);
  if (auto* db = std::get_if<double>(&v)) return ToDecimal(*db, 15);
  return {};
}

// Rounds to `decimals` places after the point, half away from zero.
void RoundTo(Decimal& d, int decimals) {
  // 12.345 to 2 places keeps 2 + 2 = 4 digits; the dropped 5 rounds "1234" up to "1235".
  const int keep = d.exponent + decimals;  // digits to keep
  // The first digit lies at least two places below the last kept one, so the value is under half a
  // unit: 0.004 to 1 place is zero.
  if (keep < 0) { d.digits.clear(); return; }
  if (static_cast<int>(d.digits.size()) <= keep) return;
  const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
  d.digits.resize(static_cast<size_t>(keep));
  if (up) {
    int i = keep - 1;
    for (; i >= 0; --i) {
      if (d.digits[static_cast<size_t>(i)] == '9') {
        d.digits[static_cast<size_t>(i)] = '0';
      } else {
        ++d.digits[static_cast<size_t>(i)];
        break;
      }
    }
    // The carry passed every kept digit, or none was kept. 9.99 to 1 place goes from "99" to "00"
    // to "100" with exponent 2, which is 10.0; 0.05 to 1 place becomes 0.1.
    if (i < 0) {
      d.digits.insert(d.digits.begin(), '1');
      ++d.exponent;
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
}

char DigitAt(const Decimal& d, int position) {  // position: 10^position place
  // Places outside the stored digits read as '0', which restores trimmed trailing zeros and those
  // right after the point.
  const int index = d.exponent - 1 - position;
  if (index < 0 || index >= static_cast<int>(d.digits.size())) return '0';
  return d.digits[static_cast<size_t>(index)];
}

std::string Group(const std::string& intPart) {
  std::string out;
  const int n = static_cast<int>(intPart.size());
  for (int i = 0; i < n; ++i) {
    // A comma goes where the digits left are a multiple of three: 1234567 gets one before the 2
    // and one before the 5.
    if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
    out.push_back(intPart[static_cast<size_t>(i)]);
  }
  return out;
}

// Fixed-point text: at least `minInt` integer digits, between minFrac and maxFrac decimals.
std::string Fixed(Decimal d, int minInt, int minFrac, int maxFrac, bool grouping) {
  // Must come before the sign is chosen: -0.004 to 2 places loses its digits here and prints
  // "0.00" without a minus.
  RoundTo(d, maxFrac);
  std::string intPart;
  for (int pos = std::max(d.exponent, 1) - 1; pos >= 0; --pos) intPart.push_back(DigitAt(d, pos));
  while (intPart.size() > 1 && intPart.front() == '0') intPart.erase(intPart.begin());
  // With no forced integer digit the lone zero goes, so 0.5 under "#.##" prints ".5".
  if (intPart == "0" && minInt == 0) intPart.clear();
  while (static_cast<int>(intPart.size()) < minInt) intPart.insert(intPart.begin(), '0');
  std::string frac;
  for (int i = 1; i <= maxFrac; ++i) frac.push_back(DigitAt(d, -i));
  while (static_cast<int>(frac.size()) > minFrac && !frac.empty() && frac.back() == '0') frac.pop_back();
  // Only a pattern without integer digits, like "#", can leave nothing: that shows as 0.
  std::string out = d.negative && !d.digits.empty() ? "-" : "";
  out += grouping ? Group(intPart) : intPart;
  if (!frac.empty()) out += "." + frac;
  return out.empty() || out == "-" ? std::string("0") : out;
}

std::string DefaultText(const FormatArg& a) {
  const auto& v = a.value();
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  const bool isFloat = std::holds_alternative<float>(v);
  const double x = isFloat ? static_cast<double>(std::get<float>(v)) : std::get<double>(v);
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", isFloat ? 7 : 15, x);
  std::string out = buf;
  // "1e+20" -> "1E+20", as the game's texts have always shown it.
  for (char& c : out)
    if (c == 'e') c = 'E';
  return out;
}

// Takes one to three plain digits, so the result is at most 999 and cannot overflow. After a
// failure `out` may hold a partial number.
bool ParseInt(std::string_view s, int& out) {
  if (s.empty() || s.size() > 3) return false;
  out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

std::string CustomPattern(const FormatArg& a, std::string_view f) {
  Decimal d = ToDecimal(a);
  bool percent = false;
  std::string prefix, suffix;
  // Literal text before the first and after the last digit placeholder is kept.
  size_t first = f.find_first_of("0#");
  size_t last = f.find_last_of("0#");
  // Without a placeholder the format itself is the result, whatever the value.
  if (first == std::string_view::npos) return std::string(f);
  prefix = std::string(f.substr(0, first));
  suffix = std::string(f.substr(last + 1));
  std::string_view core = f.substr(first, last - first + 1);
  if (prefix.find('%') != std::string::npos || suffix.find('%') != std::string::npos) percent = true;
  // Multiplies by 100 without touching the digits: 0.256 under "0.0%" gives "25.6%", the sign
  // coming from the suffix.
  if (percent) d.exponent += 2;
  const size_t point = core.find('.');
  std::string_view intSpec = core.substr(0, point);
  std::string_view fracSpec = point == std::string_view::npos ? std::string_view() : core.substr(point + 1);
  const bool grouping = intSpec.find(',') != std::string_view::npos;
  // Every digit placeholder from the first '0' on forces a digit.
  int minInt = 0;
  // "#,##0" forces one digit, "0#" two; the comma is not counted.
  for (size_t i = intSpec.find('0'); i != std::string_view::npos && i < intSpec.size(); ++i)
    if (intSpec[i] == '0' || intSpec[i] == '#') ++minInt;
  int minFrac = 0, maxFrac = 0;
  for (char c : fracSpec) {
    // The last '0' sets the minimum: "0.0##" shows one to three decimals, "0.0#0" exactly three.
    if (c == '0') minFrac = maxFrac + 1;
    if (c == '0' || c == '#') ++maxFrac;
  }
  return prefix + Fixed(d, minInt, minFrac, maxFrac, grouping) + suffix;
}

}  // namespace

std::string FormatValue(const FormatArg& a, std::string_view f) {
  if (f.empty() || std::holds_alternative<std::string>(a.value())) return DefaultText(a);
  // Non-letters change too, but into characters that match none of the three kinds.
  const char kind = static_cast<char>(f[0] & ~0x20);  // upper case
  int precision = -1;
  if ((kind == 'F' || kind == 'N' || kind == 'D') && (f.size() == 1 || ParseInt(f.substr(1), precision))) {
    Decimal d = ToDecimal(a);
    if (kind == 'D') {
      if (!std::holds_alternative<int64_t>(a.value())) return std::string(f);
      // For D the precision is a minimum digit count: 5 with "D3" gives "005".
      return Fixed(d, std::max(precision, 1), 0, 0, false);
    }
    const int p = precision < 0 ? 2 : precision;
    return Fixed(d, 1, p, p, kind == 'N');
  }
  return CustomPattern(a, f);
}

std::string StringFormat(std::string_view pattern, const FormatArgs& args) {
  std::string out;
  out.reserve(pattern.size() + 16);
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    // Doubled braces are tested before placeholders, so "{{0}}" prints "{0}".
    if (c == '{' && i + 1 < pattern.size() && pattern[i + 1] == '{') { out.push_back('{'); i += 2; continue; }
    if (c == '}' && i + 1 < pattern.size() && pattern[i + 1] == '}') { out.push_back('}'); i += 2; continue; }
    if (c != '{') { out.push_back(c); ++i; continue; }
    const size_t close = pattern.find('}', i);
    if (close == std::string_view::npos) {
      engine::Log::Error("格式错误: " + std::string(pattern));
      out.append(pattern.substr(i));
      break;
    }
    std::string_view spec = pattern.substr(i + 1, close - i - 1);
    std::string_view format;
    // The colon is split off before the comma is sought; otherwise the grouping comma in
    // "{0:#,##0}" would be read as a width.
    if (size_t colon = spec.find(':'); colon != std::string_view::npos) {
      format = spec.substr(colon + 1);
      spec = spec.substr(0, colon);
    }
    int width = 0;
    bool left = false;
    if (size_t comma = spec.find(','); comma != std::string_view::npos) {
      std::string_view w = spec.substr(comma + 1);
      while (!w.empty() && w.front() == ' ') w.remove_prefix(1);
      if (!w.empty() && w.front() == '-') { left = true; w.remove_prefix(1); }
      // -1 marks a malformed width, so the check below rejects it together with a bad index.
      if (!ParseInt(w, width)) width = -1;
      spec = spec.substr(0, comma);
    }
    while (!spec.empty() && spec.back() == ' ') spec.remove_suffix(1);
    int index = 0;
    if (!ParseInt(spec, index) || width < 0 || index >= static_cast<int>(args.size())) {
      engine::Log::Error("格式错误: " + std::string(pattern));
      out.append(pattern.substr(i, close - i + 1));
      i = close + 1;
      continue;
    }
    std::string text = FormatValue(args[static_cast<size_t>(index)], format);
    // The width is a minimum in bytes: 42 in "{0,6}" gets four spaces in front, in "{0,-6}" four
    // behind. Longer text is not cut.
    if (static_cast<int>(text.size()) < width) {
      const std::string pad(static_cast<size_t>(width) - text.size(), ' ');
      text = left ? text + pad : pad + text;
    }
    out += text;
    i = close + 1;
  }
  return out;
}
