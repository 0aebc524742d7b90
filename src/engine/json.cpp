/*
 * Holds the less common paths of JSON writing: buffer growth, strings that need escaping or UTF-8
 * checks, and numbers that are not small whole ones. The inline writers in the header take the
 * plain cases and pass the rest here. All of them write through a JsonOut, which keeps the target
 * string longer than its content until it is destroyed, so that string must not be read or changed
 * in between. The error type for numbers that do not fit their member is built here too.
 */
#include "engine/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace engine {
namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when the bytes there are not one.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  auto cont = [&](size_t k) {
    return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
  };
  if (c < 0x80) return 1;
  // Lead bytes C0 and C1 fall through to 0: they could only encode ASCII in overlong form.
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
    // F4 8F BF BF is U+10FFFF, the last code point; a higher second byte would go beyond Unicode.
    if (c == 0xF4 && c1 > 0x8F) return 0;
    return 4;
  }
  return 0;
}

// Follows the library's message form, for example "[json.exception.out_of_range.406]
// TableDatas[2].id: 5.5 does not fit int".
std::string OutOfRangeText(const std::string& member, const std::string& value, const char* wanted) {
  std::string text = "[json.exception.out_of_range.406] ";
  if (!member.empty()) text += member + ": ";
  return text + value + " does not fit " + wanted;
}

}  // namespace

// The base is built first, so the message reads both strings before they are moved. `wanted` is
// kept as a bare pointer and must outlive the exception, as a literal does.
NumberOutOfRange::NumberOutOfRange(std::string member, std::string value, const char* wanted)
    : exception(406, OutOfRangeText(member, value, wanted).c_str()),
      _member(std::move(member)),
      _value(std::move(value)),
      _wanted(wanted) {}

NumberOutOfRange NumberOutOfRange::Within(std::string_view outer) const {
  std::string path(outer);
  // The path grows from the inside out: "id" within "[2]" gives "[2].id", and that within
  // "TableDatas" gives "TableDatas[2].id", with no dot before a bracket.
  if (!_member.empty() && _member.front() != '[') path.push_back('.');
  path += _member;
  return NumberOutOfRange(std::move(path), _value, _wanted);
}

JsonOut::JsonOut(std::string& text, size_t expect) : _text(text) {
  const size_t used = text.size();
  // What the string already holds is room too.
  text.resize(std::max(used + expect, text.capacity()));
  _at = text.data() + used;
  _end = text.data() + text.size();
}

// Cuts off the unused room; until this runs, the string's size says nothing about what was
// written.
JsonOut::~JsonOut() { _text.resize(static_cast<size_t>(_at - _text.data())); }

void JsonOut::Grow(size_t n) {
  // Taken before the resize, which may move the buffer and leave _at and _end dangling. Doubling
  // keeps many small appends cheap; the second term covers one large piece.
  const size_t used = static_cast<size_t>(_at - _text.data());
  _text.resize(std::max(2 * _text.size(), used + n + 64));
  _at = _text.data() + used;
  _end = _text.data() + _text.size();
}

namespace json_detail {

void WriteStringTail(JsonOut& out, std::string_view text, size_t from) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.Put('"');
  // The caller has found these first `from` bytes to be plain, so they are copied unchecked. For
  // a"b, `from` is 1.
  out.Put(text.data(), from);
  size_t i = from;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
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
      std::memcpy(at, "\\u00", 4);
      at[4] = kHex[c >> 4];
      at[5] = kHex[c & 15];
      out.Advance(at + 6);
      ++i;
      continue;
    }
    const size_t len = Utf8SequenceLength(text, i);
    // One replacement per bad byte, so a three-byte character cut after two bytes yields two
    // U+FFFD.
    if (len == 0) {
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
  if (!std::isfinite(value)) value = 0.0;
  if (value == 0 && std::signbit(value)) {
    // Negative zero: "-0" would read back as the integer 0 and lose the sign.
    out.Put("-0.0", 4);
    return;
  }
  // The longest shortest-form double has 24 characters, so 32 is enough and to_chars cannot run
  // out of room.
  char* at = out.Room(32);
  out.Advance(std::to_chars(at, at + 32, value).ptr);
}

// Not routed through the double version: 0.1f widened to double would print as 0.10000000149011612
// instead of 0.1.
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
  // Two extra bytes for the quotes, exact when nothing needs escaping; otherwise the buffer grows.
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
