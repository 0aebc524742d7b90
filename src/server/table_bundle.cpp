/*
 * Packs a folder of tables into one bundle and tries that bundle on the game's own readers.
 * ReadPublishableBundle runs both steps in order, the second under a lock because the log's echo
 * level it changes is shared by every caller. Building stops at the first failure with one error,
 * while checking carries on and gathers a line for each problem it meets.
 */
#include "server/table_bundle.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/tables/table_manager.h"
#include "core/tables/table_overrides.h"
#include "core/text/byte_reader.h"
#include "core/text/localization_manager.h"
#include "engine/log.h"
#include "server/payouts.h"

namespace fs = std::filesystem;

// Collects into a local and moves it to `bundle` at the very end, so a false return leaves the
// caller's bundle as it was.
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
    const bool texts = path.extension() == ".txt" && stem == LocalizationManager::kTextName;
    if (!table && !texts) continue;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
      error = "the table " + path.filename().string() + " cannot be read";
      return false;
    }
    // A run's overrides (the simulator's) are the server's tables too, so it pays what the game shows.
    out.TableList.push_back({stem, table ? TableOverrides::Apply(stem, text.str()) : text.str()});
  }
  if (out.TableList.empty()) {
    error = "the table folder " + folder + " holds no table";
    return false;
  }
  // A directory is listed in no specified order; sorting gives the same folder the same bundle
  // order each time.
  std::sort(out.TableList.begin(), out.TableList.end(),
            [](const TableItem& a, const TableItem& b) { return a.TableName < b.TableName; });
  bundle = std::move(out);
  return true;
}

std::vector<std::string> CheckTableBundle(const TableJson& bundle) {
  std::vector<std::string> problems;
  const std::vector<std::string> kinds = TableManager::KindNames();
  for (const TableItem& item : bundle.TableList) {
    const std::string file = item.TableName + (item.TableName == LocalizationManager::kTextName ? ".txt" : ".json");
    if (item.TableName == LocalizationManager::kTextName) {
      // The text file is no table kind, so it is read and settled here, before the kind lookup
      // would report it as unknown.
      if (ByteReader(item.TableValue).ReadDictionary().empty())
        problems.push_back(file + ": no text in it (the game keeps the texts it has)");
      continue;
    }
    const std::string kind = TableManager::GetTblClassName(item.TableName);
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) {
      problems.push_back(file + ": the game has no table " + item.TableName + " (it would be left out)");
      continue;
    }
    // The reader says what it leaves out only in its log: a row out of its range is dropped and
    // the table still loads.
    const engine::LogCapture capture;
    // The capture above must be alive during this call to collect the reader's errors. It is made
    // anew for each table, so its lines can be put down to this file.
    const bool parsed = TableManager::ParseTbl(item.TableName, item.TableValue) != nullptr;
    if (!parsed) {
      problems.push_back(file + ": does not parse as the game reads it (the game keeps the table it has)");
      continue;
    }
    for (const std::string& line : capture.Errors()) problems.push_back(file + ": " + line);
  }
  PayoutTables payouts;
  std::vector<std::string> missing;
  std::string error;
  if (!payouts.Load(bundle, missing, error)) problems.push_back(error);
  // Runs whether or not Load succeeded, so a load error and the missing tables can both be
  // reported.
  for (const std::string& name : missing)
    problems.push_back(name + ".json is not in it: the server needs it to place payouts");
  return problems;
}

bool ReadPublishableBundle(const std::string& folder, TableJson& bundle, std::vector<std::string>& problems,
                           std::string& error) {
  if (!BuildTableBundle(folder, bundle, error)) return false;
  // Shared by all callers and locked after the folder is read: builds may overlap, checks may not.
  static std::mutex oneAtATime;
  std::lock_guard lock(oneAtATime);
  // The game's table readers say what they leave out on the engine's log; the caller says it once,
  // with the file it belongs to.
  engine::Log::SetEchoLevel(static_cast<engine::LogLevel>(static_cast<int>(engine::LogLevel::Error) + 1));
  // The echo level was just set one above Error, which keeps the readers' error lines from being
  // echoed; they come back through `problems` instead.
  problems = CheckTableBundle(bundle);
  engine::Log::SetEchoLevel(engine::LogLevel::Error);
  // A false from here leaves `error` untouched and `bundle` filled; the reason is in `problems`. A
  // caller tells the two failures apart that way.
  return problems.empty();
}
