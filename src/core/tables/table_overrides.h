#pragma once
// Values of the tables changed for one run, in memory: the designer's "what if" (the simulator's
// --vary). An override names a table, a row and a member, "Menu.3.gold=90", or a design setting of
// the settings table, "Config.CustomerMenuTime=1" (its row's value). Every table text the game or
// the embedded server turns into a table passes through Apply, so the shipped table, a stored
// copy and the server's bundle all read the same changed value, and the table's own row checks
// judge it as they judge any row. With no overrides set nothing is touched, byte for byte.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TableOverride {
  std::string table;   // "Menu", "Config"
  std::string id;      // the row's id: its "id", else its first member (LevelUp's Level, Config's key)
  std::string member;  // "gold"; "value" for a Config row
  std::string value;   // as written
  std::string text;    // the override as written, for messages
};

// "TABLE.ID.MEMBER=VALUE" or "Config.NAME=VALUE"; nothing, with the reason, when the text is not of
// that form. Whether the table, row and member exist is Check's business.
std::optional<TableOverride> ParseTableOverride(std::string_view text, std::string& why);

class TableOverrides {
 public:
  // The overrides every later table parse applies (process-wide; empty: none).
  static void Set(std::vector<TableOverride> overrides);
  static const std::vector<TableOverride>& Current();
  // `text` (the JSON of table `table`) with the current overrides of that table applied; the text
  // as it was when none names it or it does not read as a list of rows.
  static std::string Apply(std::string_view table, const std::string& text);
  // Why `o` cannot apply to the shipped tables of the assets folder: an unknown table, row or
  // member, a value of another kind than the member's, or a row the table's own checks then leave
  // out. Nothing when it applies.
  static std::optional<std::string> Check(const TableOverride& o);
};
