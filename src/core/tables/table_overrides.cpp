#include "core/tables/table_overrides.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/tables/table_manager.h"
#include "engine/json.h"
#include "engine/log.h"
#include "engine/resources.h"

namespace {

std::vector<TableOverride>& Slot() {
  static std::vector<TableOverride> overrides;
  return overrides;
}

constexpr std::string_view kSettingsTable = "Config";

bool IsWhole(std::string_view text) {
  long long n = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, n);
  return !text.empty() && ec == std::errc() && at == end;
}

bool IsNumber(std::string_view text) {
  if (text.empty()) return false;
  const std::string s(text);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  return *end == '\0' && std::isfinite(v);
}

// The member that names a table's rows: "id" where the rows have one, else their first member
// (LevelUp's "Level", Task's "taskId", the settings table's "key").
std::string RowKey(const engine::OrderedJson& rows) {
  if (rows.empty() || !rows.front().is_object() || rows.front().empty()) return "id";
  if (rows.front().contains("id")) return "id";
  return rows.front().begin().key();
}

bool Names(const engine::OrderedJson& id, const std::string& text) {
  if (id.is_string()) return id.get<std::string>() == text;
  return id.is_number_integer() && IsWhole(text) && id.get<long long>() == std::stoll(text);
}

// The one row `o` names; nothing, with the reason, when none or several do.
engine::OrderedJson* FindRow(engine::OrderedJson& rows, const TableOverride& o, std::string& why) {
  const std::string key = RowKey(rows);
  engine::OrderedJson* found = nullptr;
  int count = 0;
  for (engine::OrderedJson& row : rows) {
    if (!row.is_object() || !row.contains(key) || !Names(row[key], o.id)) continue;
    if (found == nullptr) found = &row;
    ++count;
  }
  if (found == nullptr) why = o.table + " has no row " + key + " " + o.id;
  if (count > 1) why = o.table + " has " + std::to_string(count) + " rows of " + key + " " + o.id + ": name one alone";
  return count == 1 ? found : nullptr;
}

// `value` as a value of the kind `was` holds; nothing when it is not of that kind. A settings row
// keeps its values as text, so the text must read as the kind its shipped value reads as.
std::optional<engine::OrderedJson> Typed(const engine::OrderedJson& was, const std::string& value, bool setting) {
  if (was.is_boolean()) {
    if (value == "true") return engine::OrderedJson(true);
    if (value == "false") return engine::OrderedJson(false);
    return std::nullopt;
  }
  if (was.is_number_integer()) {
    if (!IsWhole(value)) return std::nullopt;
    return engine::OrderedJson(std::stoll(value));
  }
  if (was.is_number()) {
    if (!IsNumber(value)) return std::nullopt;
    return engine::OrderedJson(std::strtod(value.c_str(), nullptr));
  }
  if (was.is_string()) {
    const std::string shipped = was.get<std::string>();
    if (setting && IsWhole(shipped) && !IsWhole(value)) return std::nullopt;
    if (setting && IsNumber(shipped) && !IsNumber(value)) return std::nullopt;
    return engine::OrderedJson(value);
  }
  return std::nullopt;
}

const char* KindOf(const engine::OrderedJson& was, bool setting) {
  if (was.is_boolean()) return "true or false";
  if (was.is_number_integer()) return "a whole number";
  if (was.is_number()) return "a number";
  if (setting && was.is_string() && IsWhole(was.get<std::string>())) return "a whole number";
  if (setting && was.is_string() && IsNumber(was.get<std::string>())) return "a number";
  return "a text";
}

// Applies `o` to the rows; the reason when it cannot.
std::optional<std::string> ApplyOne(engine::OrderedJson& rows, const TableOverride& o) {
  std::string why;
  engine::OrderedJson* row = FindRow(rows, o, why);
  if (row == nullptr) return why;
  if (!row->contains(o.member)) return o.table + " row " + o.id + " has no member " + o.member;
  engine::OrderedJson& member = (*row)[o.member];
  const bool setting = o.table == kSettingsTable;
  auto typed = Typed(member, o.value, setting);
  if (!typed) return o.table + "." + o.id + "." + o.member + " wants " + KindOf(member, setting);
  member = std::move(*typed);
  return std::nullopt;
}

}  // namespace

std::optional<TableOverride> ParseTableOverride(std::string_view text, std::string& why) {
  const size_t eq = text.find('=');
  const std::string_view left = text.substr(0, eq == std::string_view::npos ? text.size() : eq);
  std::vector<std::string> parts;
  for (size_t at = 0;;) {
    const size_t dot = left.find('.', at);
    parts.emplace_back(left.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at));
    if (dot == std::string_view::npos) break;
    at = dot + 1;
  }
  const bool emptyPart = std::any_of(parts.begin(), parts.end(), [](const std::string& p) { return p.empty(); });
  TableOverride o;
  o.text = std::string(text);
  if (eq == std::string_view::npos || emptyPart) {
    why = "wants TABLE.ID.MEMBER=VALUE or Config.NAME=VALUE";
    return std::nullopt;
  }
  o.value = std::string(text.substr(eq + 1));
  if (parts.size() == 2 && parts[0] == kSettingsTable) {
    o.table = parts[0];
    o.id = parts[1];
    o.member = "value";
  } else if (parts.size() == 3) {
    o.table = parts[0];
    o.id = parts[1];
    o.member = parts[2];
  } else {
    why = "wants TABLE.ID.MEMBER=VALUE or Config.NAME=VALUE";
    return std::nullopt;
  }
  return o;
}

void TableOverrides::Set(std::vector<TableOverride> overrides) { Slot() = std::move(overrides); }

const std::vector<TableOverride>& TableOverrides::Current() { return Slot(); }

std::string TableOverrides::Apply(std::string_view table, const std::string& text) {
  const std::vector<TableOverride>& all = Slot();
  if (std::none_of(all.begin(), all.end(), [&](const TableOverride& o) { return o.table == table; })) return text;
  engine::OrderedJson rows = engine::ParseOrderedJson(engine::SkipByteOrderMark(text));
  if (rows.is_discarded() || !rows.is_array()) return text;
  for (const TableOverride& o : all) {
    if (o.table != table) continue;
    // Checked before the run; a table sent later without the row keeps its own value.
    if (auto why = ApplyOne(rows, o)) engine::Log::Warn("table override " + o.text + " not applied: " + *why);
  }
  return rows.dump();
}

std::optional<std::string> TableOverrides::Check(const TableOverride& o) {
  const std::vector<std::string> kinds = TableManager::KindNames();
  if (std::find(kinds.begin(), kinds.end(), TableManager::GetTblClassName(o.table)) == kinds.end())
    return "the game has no table " + o.table;
  const auto shipped = engine::Resources::LoadText("Config/" + o.table + ".json");
  if (!shipped) return "the assets have no table " + o.table;
  engine::OrderedJson rows = engine::ParseOrderedJson(engine::SkipByteOrderMark(shipped->text));
  if (rows.is_discarded() || !rows.is_array()) return "the table " + o.table + " does not read as rows";
  if (auto why = ApplyOne(rows, o)) return why;
  // The table's own reader judges the changed row as it judges every row: one it leaves out (a
  // value out of its range) is refused here rather than missing from the run.
  const engine::LogCapture capture;
  const std::vector<TableOverride> kept = Slot();
  Slot().clear();
  const bool parsed = TableManager::ParseTbl(o.table, rows.dump()) != nullptr;
  Slot() = kept;
  if (!parsed) return "the table " + o.table + " no longer reads";
  const std::vector<std::string> errors = capture.Errors();
  if (!errors.empty()) return errors.front();
  return std::nullopt;
}
