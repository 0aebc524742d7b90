#pragma once
// The registry of config tables, keyed by table class name (table name + "Tbl").
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/tables/table_class.h"
#include "engine/resources.h"

class TableManager {
 public:
  using Factory = std::unique_ptr<TableBase> (*)();

  // Rebuilds the registry from the resource folder of the current mode (audit or normal). When the
  // mode, the folder's texts and the stored server copies are those of the last rebuild, and that
  // one logged nothing and no table changed since, the tables it made stay (the revision still moves).
  static void Init();
  // Rebuilds whatever the last rebuild was (what the benchmark of the rebuild times).
  static void Rebuild();
  // Parses one table resource and registers it; a server copy in the preference store wins.
  static void GetDataFromJson(const engine::TextResource& resource);
  // Replaces one table with a server-sent text; the previous table stays if the text is bad, and
  // then the answer is false.
  static bool RefreshTbl(const std::string& tblName, const std::string& tblValue);
  // Whether RefreshTbl would take the text: the game knows the table and the text parses as it.
  // Nothing changes (the reason is logged).
  static bool Parses(const std::string& tblName, const std::string& tblValue);
  // The text read as table `tblName` the way a refresh reads it, without making it the game's (the
  // fuzz targets); nothing (logged) for a table the game has no class for or a text that does not
  // fit it.
  static std::unique_ptr<TableBase> ParseTbl(const std::string& tblName, const std::string& tblValue);
  // Frees the tables replaced so far, which every refresh and rebuild keeps alive for the rows
  // handed out of them. Only for a caller that holds no such row (the fuzz targets, between inputs:
  // millions of refreshes would otherwise keep millions of tables).
  static void ReleaseRetired();

  // Looked up by name once per revision of the registry (tables are read every frame); a table
  // that is missing is not kept, so every call for it still logs.
  template <class TTbl>
  static TTbl* GetTable() {
    static TTbl* found = nullptr;
    static uint64_t foundAt = 0;
    if (foundAt != _revision) {
      TTbl* table = dynamic_cast<TTbl*>(Lookup(TTbl::kClassName));
      if (!table) return nullptr;
      found = table;
      foundAt = _revision;
    }
    return found;
  }

  // Changes whenever a table is added or replaced or the registry is rebuilt, so a value taken
  // from a table can be kept until it changes (see ConfigValue).
  static uint64_t Revision() { return _revision; }

  template <class TTbl, class TConfig>
  static const TConfig* GetConfig(int id) {
    TTbl* table = GetTable<TTbl>();
    if (!table) return nullptr;
    const TConfig* row = table->GetConfig(id);
    if (!row) NotFound(std::to_string(id), TTbl::kClassName);
    return row;
  }

  template <class TTbl, class TConfig>
  static const TConfig* GetConfig(const std::string& id) {
    TTbl* table = GetTable<TTbl>();
    if (!table) return nullptr;
    const TConfig* row = table->GetConfig(id);
    if (!row) NotFound(id, TTbl::kClassName);
    return row;
  }

  template <class TTbl, class TConfig, class Pred>
    requires std::predicate<const Pred&, const TConfig&>
  static const TConfig* GetConfig(const Pred& match) {
    TTbl* table = GetTable<TTbl>();
    if (!table) return nullptr;
    const TConfig* row = table->GetConfig(match);
    if (!row) engine::Log::Error(std::string("没有找到匹配的") + TTbl::kClassName + "数据");
    return row;
  }

  static std::string GetTblClassName(const std::string& name) { return name + "Tbl"; }
  static std::string GetTblConfigClassName(const std::string& name) { return name + "Config"; }

  // Table kinds register themselves (DH_REGISTER_TABLE) before main runs.
  static bool RegisterKind(const char* className, Factory factory);
  static std::vector<std::string> KindNames();
  // Names of the registered tables, for tools and tests.
  static std::vector<std::string> LoadedNames();
  // Wraps a table text as {"list": ...}, the form every table is parsed in.
  static std::string Wrap(const std::string& text);

 private:
  static TableBase* Lookup(const char* key);
  static void NotFound(const std::string& id, const char* className);
  static void Changed() { ++_revision; }

  static inline uint64_t _revision = 1;
};

#define DH_REGISTER_TABLE_CAT2(a, b) a##b
#define DH_REGISTER_TABLE_CAT(a, b) DH_REGISTER_TABLE_CAT2(a, b)
// In the table's .cpp: makes the kind known to the registry by its class name.
#define DH_REGISTER_TABLE(Tbl)                                                    \
  namespace {                                                                     \
  const bool DH_REGISTER_TABLE_CAT(kRegistered_, Tbl) = TableManager::RegisterKind( \
      Tbl::kClassName, []() -> std::unique_ptr<TableBase> { return std::make_unique<Tbl>(); }); \
  }
