/*
 * Reads the matching files lying directly in a folder into pairs of name and unparsed text. The
 * list is built aside and handed over only when complete, so a failure sets the error and leaves
 * the caller's bundle as it was.
 */
#include "server/table_bundle.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/text/localization_manager.h"

namespace fs = std::filesystem;

bool BuildTableBundle(const std::string& folder, TableJson& bundle, std::string& error) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    error = "the table folder " + folder + " cannot be read";
    return false;
  }
  TableJson out;
  for (const auto& entry : it) {
    if (!entry.is_regular_file()) continue;
    const fs::path& path = entry.path();
    const std::string stem = path.stem().string();
    const bool table = path.extension() == ".json";
    // A .txt file with any other stem is skipped, not reported.
    const bool texts = path.extension() == ".txt" && stem == LocalizationManager::kTextName;
    if (!table && !texts) continue;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
      error = "the table " + path.filename().string() + " cannot be read";
      return false;
    }
    out.TableList.push_back({stem, text.str()});
  }
  if (out.TableList.empty()) {
    error = "the table folder " + folder + " holds no table";
    return false;
  }
  // A directory is listed in no fixed order; sorting makes the order depend on the names.
  std::sort(out.TableList.begin(), out.TableList.end(),
            [](const TableItem& a, const TableItem& b) { return a.TableName < b.TableName; });
  bundle = std::move(out);
  return true;
}
