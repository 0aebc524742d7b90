/*
 * Turns outside text into JSON trees under a nesting limit, and writes JSON text straight into a
 * string. Both parse functions share one template that feeds the library's parser events through a
 * depth-counting builder; failure comes back as a discarded value, not as an exception. On the
 * writing side JsonOut stretches the target string, the writers fill it through raw pointers, and
 * its destructor cuts off the unused end. The limit is one atomic shared by all parses.
 */
#include "engine/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/log.h"
#include "engine/settings.h"

namespace engine {
namespace {

// Relaxed access is enough, since no other data is published along with this number.
std::atomic<int> gMaxDepth{kJsonMaxDepthDefault};

// The library's own tree builder, told to stop at the first array or object past `maxDepth`: the
// parser itself keeps its levels on the heap, but the tree it builds would not survive being
// walked.
template <class J>
class DepthCappedBuilder {
 public:
  using number_integer_t = typename J::number_integer_t;
  using number_unsigned_t = typename J::number_unsigned_t;
  using number_float_t = typename J::number_float_t;
  using string_t = typename J::string_t;
  using binary_t = typename J::binary_t;

  // The false turns off the library builder's exceptions, so a syntax error ends the parse with a
  // false return.
  DepthCappedBuilder(J& result, int maxDepth) : _build(result, false), _maxDepth(maxDepth) {}

  bool null() { return _build.null(); }
  bool boolean(bool v) { return _build.boolean(v); }
  bool number_integer(number_integer_t v) { return _build.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) { return _build.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& lexeme) { return _build.number_float(v, lexeme); }
  bool string(string_t& v) { return _build.string(v); }
  bool binary(binary_t& v) { return _build.binary(v); }
  // Deeper runs first, so a container past the limit never reaches the tree, and the false return
  // stops the parser.
  bool start_object(std::size_t n) { return Deeper() && _build.start_object(n); }
  bool key(string_t& k) { return _build.key(k); }
  bool end_object() { return --_depth, _build.end_object(); }
  bool start_array(std::size_t n) { return Deeper() && _build.start_array(n); }
  bool end_array() { return --_depth, _build.end_array(); }
  template <class E>
  bool parse_error(std::size_t at, const std::string& token, const E& e) {
    return _build.parse_error(at, token, e);
  }

  bool TooDeep() const { return _tooDeep; }

 private:
  // Counts open containers, not containers in total: "[[],[]]" goes 1, 2, 1, 2 and passes a limit
  // of 2. With a limit of 256, the 257th open level fails.
  bool Deeper() {
    if (++_depth <= _maxDepth) return true;
    _tooDeep = true;
    return false;
  }

  nlohmann::detail::json_sax_dom_parser<J> _build;
  int _maxDepth;
  int _depth = 0;
  bool _tooDeep = false;
};

template <class J>
J Parse(std::string_view text, std::string* why) {
  J result;
  // Read once, so the check and the message name the same limit even if the setting changes during
  // the parse.
  const int maxDepth = JsonMaxDepth();
  DepthCappedBuilder<J> builder(result, maxDepth);
  // The last argument makes the parse strict: anything but whitespace after the value is an error.
  // On success `why` is left as it was.
  if (J::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true)) return result;
  if (why != nullptr)
    *why = builder.TooDeep() ? "nested deeper than " + std::to_string(maxDepth) + " levels" : "not valid JSON";
  // What was built up to there goes now, while it is no deeper than the cap.
  result = J(J::value_t::discarded);
  return result;
}

// Length of the valid UTF-8 sequence starting at s[i], or 0 when the bytes there are not one.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  // The bounds test makes a sequence cut off by the end of the text count as invalid instead of
  // reading past it.
  auto cont = [&](size_t k) {
    return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
  };
  if (c < 0x80) return 1;
  // C0 and C1 are left out because they could only begin overlong forms; they fall through to 0,
  // as do stray continuation bytes.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    const auto c1 = static_cast<unsigned char>(s[i + 1]);
    if (c == 0xE0 && c1 < 0xA0) return 0;  // overlong
    if (c == 0xED && c1 > 0x9F) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    const auto c1 = static_cast<unsigned char>(s[i + 1]);
    if (c == 0xF0 && c1 < 0x90) return 0;
    // Past U+10FFFF: F4 90 80 80 would be U+110000.
    if (c == 0xF4 && c1 > 0x8F) return 0;
    return 4;
  }
  return 0;
}

std::string OutOfRangeText(const std::string& member, const std::string& value, const char* wanted) {
  std::string text = "[json.exception.out_of_range.406] ";
  if (!member.empty()) text += member + ": ";
  return text + value + " does not fit " + wanted;
}

}  // namespace

int JsonMaxDepth() { return gMaxDepth.load(std::memory_order_relaxed); }

void SetJsonMaxDepth(int depth) {
  gMaxDepth.store(std::clamp(depth, kJsonMaxDepthLowest, kJsonMaxDepthHighest), std::memory_order_relaxed);
}

void ApplyJsonSettings() {
  if (Settings::Get("json.maxDepth").empty()) {
    SetJsonMaxDepth(kJsonMaxDepthDefault);
    return;
  }
  const int depth = Settings::GetInt("json.maxDepth", 0);  // no whole number reads as 0, out of bounds
  // Refused here rather than left to the clamp in SetJsonMaxDepth: a setting of 5000 gives the
  // default 256, not 1024.
  if (depth < kJsonMaxDepthLowest || depth > kJsonMaxDepthHighest) {
    Log::Error("the setting json.maxDepth is not a depth from " + std::to_string(kJsonMaxDepthLowest) + " to " +
               std::to_string(kJsonMaxDepthHighest) + "; " + std::to_string(kJsonMaxDepthDefault) + " is used");
    SetJsonMaxDepth(kJsonMaxDepthDefault);
    return;
  }
  SetJsonMaxDepth(depth);
}

Json ParseJson(std::string_view text, std::string* why) { return Parse<Json>(text, why); }
OrderedJson ParseOrderedJson(std::string_view text, std::string* why) { return Parse<OrderedJson>(text, why); }

// The base class is initialised first, so the message is built from both strings before they are
// moved from. `wanted` is kept as a bare pointer and must outlive the exception; the readers pass
// literals.
NumberOutOfRange::NumberOutOfRange(std::string member, std::string value, const char* wanted)
    : exception(406, OutOfRangeText(member, value, wanted).c_str()),
      _member(std::move(member)),
      _value(std::move(value)),
      _wanted(wanted) {}

// Builds a new exception because the message is fixed at construction. As the error climbs, "id"
// within "[2]" gives "[2].id", and that within "TableDatas" gives "TableDatas[2].id"; no dot goes
// before a bracket or an empty path.
NumberOutOfRange NumberOutOfRange::Within(std::string_view outer) const {
  std::string path(outer);
  if (!_member.empty() && _member.front() != '[') path.push_back('.');
  path += _member;
  return NumberOutOfRange(std::move(path), _value, _wanted);
}

JsonOut::JsonOut(std::string& text, size_t expect) : _text(text) {
  const size_t used = text.size();
  // What the string already holds is room too.
  text.resize(std::max(used + expect, text.capacity()));
  // Taken only after the resize, which may move the buffer. Until the destructor runs, the string
  // is longer than what was written, so it must not be read or changed from elsewhere.
  _at = text.data() + used;
  _end = text.data() + text.size();
}

JsonOut::~JsonOut() { _text.resize(static_cast<size_t>(_at - _text.data())); }

// Keeps the write position as an offset, since the resize may move the buffer; pointers from an
// earlier Room are then stale. With size 100, 90 used and 50 wanted, the new size is max(200, 204)
// = 204.
void JsonOut::Grow(size_t n) {
  const size_t used = static_cast<size_t>(_at - _text.data());
  _text.resize(std::max(2 * _text.size(), used + n + 64));
  _at = _text.data() + used;
  _end = _text.data() + _text.size();
}

namespace json_detail {

// The caller has found the first `from` bytes plain, so they are copied unchecked. For a"b with
// `from` 1, that copies a, then the loop escapes the quote and copies b.
void WriteStringTail(JsonOut& out, std::string_view text, size_t from) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.Put('"');
  out.Put(text.data(), from);
  size_t i = from;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Copies a whole run of plain bytes at once, so the per-byte work below is paid only where it
    // is needed.
    if (kPlain[c]) {
      size_t j = i + 1;
      while (j < text.size() && kPlain[static_cast<unsigned char>(text[j])]) ++j;
      out.Put(text.data() + i, j - i);
      i = j;
      continue;
    }
    switch (c) {
      case '"': out.Put("\\\"", 2); ++i; continue;
      case '\\': out.Put("\\\\", 2); ++i; continue;
      case '\n': out.Put("\\n", 2); ++i; continue;
      case '\r': out.Put("\\r", 2); ++i; continue;
      case '\t': out.Put("\\t", 2); ++i; continue;
      case '\b': out.Put("\\b", 2); ++i; continue;
      case '\f': out.Put("\\f", 2); ++i; continue;
      default: break;
    }
    if (c < 0x20) {
      char* at = out.Room(6);
      std::copy_n("\\u00", 4, at);
      at[4] = kHex[c >> 4];
      at[5] = kHex[c & 15];
      out.Advance(at + 6);
      ++i;
      continue;
    }
    // Only bytes from 0x80 up get here; the plain table and the escapes above took the rest.
    const size_t len = Utf8SequenceLength(text, i);
    if (len == 0) {
      // Replaces one byte and tries again at the next, so a cut-off E2 82 becomes two replacement
      // characters.
      out.Put("\xEF\xBF\xBD", 3);
      ++i;
    } else {
      out.Put(text.data() + i, len);
      i += len;
    }
  }
  out.Put('"');
}

void WriteFloatingSlow(JsonOut& out, double value) {
  // Negative infinity becomes positive zero too, so it is written as 0 and not as -0.0.
  if (!std::isfinite(value)) value = 0.0;
  if (value == 0 && std::signbit(value)) {
    // Negative zero: "-0" would read back as the integer 0 and lose the sign.
    out.Put("-0.0", 4);
    return;
  }
  // The longest shortest form of a double, such as -2.2250738585072014e-308, takes 24 characters,
  // so 32 are enough.
  char* at = out.Room(32);
  out.Advance(std::to_chars(at, at + 32, value).ptr);
}

// Not forwarded to the double version: 0.1f widened to double would be written as
// 0.10000000149011612.
void WriteFloatingSlow(JsonOut& out, float value) {
  if (!std::isfinite(value)) value = 0.0f;
  if (value == 0 && std::signbit(value)) {
    out.Put("-0.0", 4);  // as above
    return;
  }
  char* at = out.Room(32);
  out.Advance(std::to_chars(at, at + 32, value).ptr);
}

}  // namespace json_detail

void AppendJsonString(std::string& out, std::string_view text) {
  // The 2 is for the quotes; escapes may need more, and then the buffer grows. The string gets its
  // true length when `o` is destroyed on return.
  JsonOut o(out, text.size() + 2);
  WriteJsonString(o, text);
}

void AppendJsonNumber(std::string& out, int64_t value) {
  JsonOut o(out, 20);
  WriteJsonNumber(o, value);
}

void AppendJsonNumber(std::string& out, double value) {
  JsonOut o(out, 32);
  WriteJsonNumber(o, value);
}

void AppendJsonNumber(std::string& out, float value) {
  JsonOut o(out, 32);
  WriteJsonNumber(o, value);
}

}  // namespace engine
