/*
 * Finds text files under a settable root folder and returns their bytes unchanged, with any
 * byte-order mark still in place for the reader to skip. Failure to find or open a file shows as
 * an absent result or a shorter list, without a log entry.
 */
#include "engine/resources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace engine {
namespace fs = std::filesystem;
namespace {

std::string& RootSlot() {
#ifdef DUMPLING_ASSETS_DIR
  static std::string root = DUMPLING_ASSETS_DIR;
#else
  static std::string root = "assets";
#endif
  return root;
}

// An empty file gives an empty string; nullopt means it could not be opened.
std::optional<std::string> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

bool IsTextFile(const fs::path& p) { return p.extension() == ".json" || p.extension() == ".txt"; }

}  // namespace

// The result points into the caller's buffer, so that must outlive it. Text shorter than the mark
// passes through unchanged.
std::string_view SkipByteOrderMark(std::string_view text) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (text.substr(0, kMark.size()) == kMark) text.remove_prefix(kMark.size());
  return text;
}

void Resources::SetRoot(std::string root) { RootSlot() = std::move(root); }
const std::string& Resources::Root() { return RootSlot(); }

std::vector<TextResource> Resources::LoadAllText(std::string_view folder) {
  std::vector<TextResource> out;
  std::error_code ec;
  const fs::path dir = fs::path(Root()) / fs::path(folder);
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file() || !IsTextFile(it->path())) continue;
    if (auto text = ReadFile(it->path())) out.push_back({it->path().stem().string(), std::move(*text)});
  }
  // Directory order is unspecified, hence the sort. Files sharing a stem, such as a.json and
  // a.txt, compare equal and may come in either order.
  std::sort(out.begin(), out.end(), [](const TextResource& a, const TextResource& b) { return a.name < b.name; });
  return out;
}

std::optional<TextResource> Resources::LoadText(std::string_view path) {
  const fs::path base = fs::path(Root()) / fs::path(path);
  for (const char* ext : {"", ".json", ".txt"}) {
    fs::path p = base;
    // Appends rather than replaces, so "a.b" is tried as a.b, a.b.json, then a.b.txt.
    if (*ext) p += ext;
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) {
      if (auto text = ReadFile(p)) return TextResource{p.stem().string(), std::move(*text)};
    }
  }
  return std::nullopt;
}

}  // namespace engine
