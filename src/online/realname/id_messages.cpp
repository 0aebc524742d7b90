#include "online/realname/id_messages.h"

#include "engine/crypto.h"

namespace id_rules {
namespace {

constexpr char32_t kMiddleDot = 0x00B7;

// The next code point of `text` from `at` (moved past it); nothing for bytes that are not
// shortest-form UTF-8 of a scalar value.
std::optional<char32_t> NextCodePoint(std::string_view text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  int more = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    // The lead byte gives its low bits and each following byte six more: C2 B7 starts as 2, then
    // (2 << 6) | 0x37 is 0xB7, the middle dot.
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    cp = lead & 0x07;
  } else {
    return std::nullopt;
  }
  // A sequence cut off by the end of the text fails before its missing bytes are read, with `at`
  // unmoved.
  if (at + static_cast<size_t>(more) >= text.size()) return std::nullopt;
  for (int i = 1; i <= more; ++i) {
    const unsigned char c = byte(at + static_cast<size_t>(i));
    if ((c & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF.
  if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return std::nullopt;
  at += static_cast<size_t>(more) + 1;
  return cp;
}

// The unified CJK ideograph blocks (the basic block, extensions A to H and the compatibility
// ideographs): what a name on an identity card is written in.
bool IsIdeograph(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0x20000 && c <= 0x323AF);
}

}  // namespace

bool IsRealName(std::string_view utf8) {
  size_t at = 0;
  int count = 0;
  bool lastWasDot = true;  // a name does not start with the dot
  while (at < utf8.size()) {
    const std::optional<char32_t> c = NextCodePoint(utf8, at);
    if (!c) return false;
    if (*c == kMiddleDot) {
      if (lastWasDot) return false;
      lastWasDot = true;
    } else if (IsIdeograph(*c)) {
      lastWasDot = false;
    } else {
      return false;
    }
    // Code points are counted, dots included, not bytes: twenty three-byte ideographs pass, a
    // twenty-first ends the scan.
    if (++count > 20) return false;
  }
  return count >= 2 && !lastWasDot;
}

bool IsIdNumberForm(std::string_view number) {
  if (number.size() != 18) return false;
  for (size_t i = 0; i < 17; ++i)
    if (number[i] < '0' || number[i] > '9') return false;
  const char last = number[17];
  return (last >= '0' && last <= '9') || last == 'X';
}

char IdCheckCharacter(std::string_view first17) {
  static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  static constexpr char kCheck[] = "10X98765432";
  int sum = 0;
  for (size_t i = 0; i < 17 && i < first17.size(); ++i) sum += (first17[i] - '0') * kWeights[i];
  // The remainder is an index into kCheck: a sum of 167 leaves 2, which is 'X', and a sum of 0
  // gives '1'.
  return kCheck[sum % 11];
}

std::optional<engine::DateTime> IdBirthDate(std::string_view number) {
  if (!IsIdNumberForm(number)) return std::nullopt;
  const auto digits = [&](size_t from, size_t count) {
    int v = 0;
    for (size_t i = from; i < from + count; ++i) v = v * 10 + (number[i] - '0');
    return v;
  };
  // Year, month and day are adjacent: "19900307" at positions 6 to 13 gives 1990, 3 and 7. The
  // check character is not compared here.
  const int year = digits(6, 4);
  if (year < 1900) return std::nullopt;
  return engine::DateTime::FromParts(year, digits(10, 2), digits(12, 2));
}

int AgeOn(engine::DateTime birth, engine::DateTime today) {
  int age = today.Year() - birth.Year();
  const bool beforeBirthday =
      today.Month() < birth.Month() || (today.Month() == birth.Month() && today.Day() < birth.Day());
  // Born 2008-02-29, on 2026-02-28 the difference of 18 drops to 17; on 1 March it stays 18.
  if (beforeBirthday) --age;
  return age;
}

std::string MaskIdNumber(std::string_view number) {
  std::string masked(number);
  // Written as i + 4 because size() - 4 would wrap around for a text shorter than four characters.
  for (size_t i = 0; i + 4 < masked.size(); ++i) masked[i] = '*';
  return masked;
}

std::string MaskName(std::string_view utf8) {
  std::string masked;
  size_t at = 0;
  bool first = true;
  while (at < utf8.size()) {
    const size_t from = at;
    if (!NextCodePoint(utf8, at)) at = from + 1;
    if (first) masked.append(utf8.substr(from, at - from));
    else masked.push_back('*');
    first = false;
  }
  return masked;
}

bool IsFormValue(std::string_view value) { return value.find_first_of("&=%") == std::string_view::npos; }

std::optional<std::string> FormBody(const std::vector<std::pair<std::string_view, std::string_view>>& fields) {
  std::string body;
  for (const auto& [key, value] : fields) {
    if (!IsFormValue(value)) return std::nullopt;
    if (!body.empty()) body.push_back('&');
    body.append(key);
    body.push_back('=');
    body.append(value);
  }
  return body;
}

std::string Signature(const std::string& body, const std::string& secret) {
  std::string signed_text = body;
  signed_text += ':';
  signed_text += secret;
  return engine::Md5Hex(signed_text);
}

std::string Sign(const std::string& body, const std::string& secret) {
  std::string text = body;
  text += "&sign=";
  text += Signature(body, secret);
  return text;
}

}  // namespace id_rules
