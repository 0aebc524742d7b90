#pragma once
// Text resources shipped under the assets folder. A resource's name is its file name without the
// extension; a folder's resources come back sorted by name so that every run loads them in the
// same order.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct TextResource {
  std::string name;  // file stem, e.g. "Decoration"
  std::string text;  // the file's bytes
};

// `text` without a leading UTF-8 byte-order mark (editors on Windows write one); every reader of
// table and text files goes through this, so a file saved that way reads like any other.
std::string_view SkipByteOrderMark(std::string_view text);

class Resources {
 public:
  // The assets folder; defaults to the build's own assets folder.
  static void SetRoot(std::string root);
  static const std::string& Root();
  // Every .json and .txt file directly inside `folder` (relative to the root).
  static std::vector<TextResource> LoadAllText(std::string_view folder);
  // One resource by path relative to the root, with or without extension.
  static std::optional<TextResource> LoadText(std::string_view path);
};

}  // namespace engine
