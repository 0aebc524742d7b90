/*
 * Splits a text buffer into lines and turns "key = value" lines into a map. The reader owns its
 * copy of the bytes and a cursor, mOffset, that only moves forward, so ReadDictionary consumes
 * what ReadLine has not yet returned, and a second call gives an empty map.
 */
#include "core/text/byte_reader.h"

#include "engine/resources.h"

namespace {

std::string_view Trim(std::string_view s) {
  const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

ByteReader::ByteReader(std::string_view bytes) : mBuffer(engine::SkipByteOrderMark(bytes)) {}

std::optional<std::string> ByteReader::ReadLine(bool skipEmptyLines) {
  const size_t size = mBuffer.size();
  if (skipEmptyLines)
    while (mOffset < size && static_cast<unsigned char>(mBuffer[mOffset]) < 0x20) ++mOffset;
  if (mOffset >= size) return std::nullopt;
  size_t end = mOffset;
  while (end < size && mBuffer[end] != '\n' && mBuffer[end] != '\r') ++end;
  std::string line = mBuffer.substr(mOffset, end - mOffset);
  // Steps over one terminator only: in "a\r\nb" the cursor stops on the LF, which a skipping read
  // drops but a read without skipping returns as an empty line.
  mOffset = end < size ? end + 1 : end;
  return line;
}

std::map<std::string, std::string, std::less<>> ByteReader::ReadDictionary() {
  std::map<std::string, std::string, std::less<>> dic;
  while (auto line = ReadLine(true)) {
    std::string_view l = *line;
    if (l.size() >= 2 && l[0] == '/' && l[1] == '/') continue;
    // The first '=' splits the line, so "a=b=c" gives key "a" and value "b=c".
    const size_t eq = l.find('=');
    if (eq == std::string_view::npos) continue;
    std::string key(Trim(l.substr(0, eq)));
    std::string_view rawValue = Trim(l.substr(eq + 1));
    std::string value;
    value.reserve(rawValue.size());
    for (size_t i = 0; i < rawValue.size(); ++i) {
      if (rawValue[i] == '\\' && i + 1 < rawValue.size() && rawValue[i + 1] == 'n') {
        value.push_back('\n');
        ++i;
      } else {
        value.push_back(rawValue[i]);
      }
    }
    dic[std::move(key)] = std::move(value);
  }
  return dic;
}
