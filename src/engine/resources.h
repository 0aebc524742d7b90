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
  // The assets folder. Unless a program sets another (--assets), it is the first of DefaultRoots()
  // that holds assets, or the first of them when none does (Problem then says so).
  static void SetRoot(std::string root);
  static const std::string& Root();
  // Where a program finds its assets, beside its own executable: <prefix>/share/dumpling for
  // <prefix>/bin/PROGRAM and <prefix>/lib/dumpling/PROGRAM (an installed tree, wherever it was
  // moved), then DIR/assets for DIR/PROGRAM (a build tree, where the build links it to the
  // checkout's folder).
  static std::vector<std::string> DefaultRoots();
  // Why `root` is not an assets folder (it must hold settings.json and Config/), naming the folder;
  // nothing when it is one.
  static std::optional<std::string> Problem(const std::string& root);
  // Problem(Root()); for the folder found beside the program, naming every place looked in.
  static std::optional<std::string> RootProblem();
  // Every .json and .txt file directly inside `folder` (relative to the root).
  static std::vector<TextResource> LoadAllText(std::string_view folder);
  // One resource by path relative to the root, with or without extension.
  static std::optional<TextResource> LoadText(std::string_view path);
};

}  // namespace engine
