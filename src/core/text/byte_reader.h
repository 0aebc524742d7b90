#pragma once
// Line reader of the key = value text files.
#include <map>
#include <optional>
#include <string>
#include <string_view>

class ByteReader {
 public:
  // A leading byte-order mark is not part of the first key.
  explicit ByteReader(std::string_view bytes);

  // The next line, skipping control bytes (blank lines, the LF of CR LF, leading tabs) before it;
  // nothing at the end.
  std::optional<std::string> ReadLine(bool skipEmptyLines = true);
  // Every "key = value" line; "//" lines are comments, "\n" in a value becomes a line break, a
  // later key replaces an earlier one, lines without "=" are skipped.
  std::map<std::string, std::string, std::less<>> ReadDictionary();

 private:
  std::string mBuffer;
  size_t mOffset = 0;
};
