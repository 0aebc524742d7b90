/*
 * Turns JSON table texts into typed tables and keeps them in a process-wide registry that the
 * header's GetTable and GetConfig read from. Kinds must register first, since a text whose class
 * name has no factory is logged and dropped. Init then rebuilds the registry from the resources,
 * and RefreshTbl swaps single tables later; both go through ParseTable, so overrides and error
 * logging work alike. Every change to the registry must end in Changed, because GetTable keeps its
 * pointer until the revision moves.
 */
#include "core/tables/table_manager.h"

#include "core/services.h"
#include "core/tables/res_manager.h"
#include "core/tables/table_overrides.h"
#include "core/text/localization_manager.h"
#include "engine/prefs_store.h"

namespace {

// A function-local static is built on first use, so kinds can register during static
// initialization whatever order the source files are initialized in.
std::map<std::string, TableManager::Factory, std::less<>>& Kinds() {
  static std::map<std::string, TableManager::Factory, std::less<>> kinds;
  return kinds;
}

std::map<std::string, std::unique_ptr<TableBase>, std::less<>>& AllDics() {
  static std::map<std::string, std::unique_ptr<TableBase>, std::less<>> allDics;
  return allDics;
}

// Rows handed out before a refresh stay valid: replaced tables are retired, never freed.
std::vector<std::unique_ptr<TableBase>>& Retired() {
  static std::vector<std::unique_ptr<TableBase>> retired;
  return retired;
}

// Takes a null pointer quietly, which RefreshTbl relies on when the slot it replaces was just
// created.
void Retire(std::unique_ptr<TableBase> table) {
  if (table) Retired().push_back(std::move(table));
}

// The table kind registered as `className`; nothing (logged) when the game has no such class.
TableManager::Factory FindKind(const std::string& className) {
  auto kind = Kinds().find(className);
  if (kind == Kinds().end()) {
    engine::Log::Error("获取表格出错，请检查是否有该表格" + className + " ,并生成了相关的类");
    return nullptr;
  }
  return kind->second;
}

// Parses a table text of table `name` with `kind`, after the run's overrides; nothing when the text
// does not parse (logged with `shown` for the resource).
std::unique_ptr<TableBase> ParseTable(TableManager::Factory kind, const std::string& name, const std::string& text,
                                      const std::string& shown) {
  // The byte-order mark has to go before wrapping, or it would sit in the middle of the JSON. A
  // text [{"id":1}] reaches the parser as { "list": [{"id":1}]}.
  const std::string wrapped =
      TableManager::Wrap(TableOverrides::Apply(name, std::string(engine::SkipByteOrderMark(text))));
  std::string why;
  engine::Json json = engine::ParseJson(wrapped, &why);
  std::unique_ptr<TableBase> table = kind();
  if (json.is_discarded() || !table->Parse(json)) {
    engine::Log::Error("获取表格出错，生成的json有误 " + shown +
                       (json.is_discarded() && why != engine::kNotJson ? " (" + why + ")" : std::string()));
    return nullptr;
  }
  return table;
}

}  // namespace

// The result exists so that DH_REGISTER_TABLE can run this as the initializer of a constant.
// Registering a name again replaces its factory.
bool TableManager::RegisterKind(const char* className, Factory factory) {
  Kinds()[className] = factory;
  return true;
}

std::vector<std::string> TableManager::KindNames() {
  std::vector<std::string> out;
  for (const auto& [name, f] : Kinds()) out.push_back(name);
  return out;
}

std::vector<std::string> TableManager::LoadedNames() {
  std::vector<std::string> out;
  for (const auto& [name, t] : AllDics()) out.push_back(name);
  return out;
}

std::string TableManager::Wrap(const std::string& text) {
  std::string wrapped;
  // 11 is the ten characters of the prefix plus the closing brace, so the appends need no second
  // allocation.
  wrapped.reserve(text.size() + 11);
  wrapped += "{ \"list\": ";
  wrapped += text;
  wrapped += '}';
  return wrapped;
}

void TableManager::Init() {
  for (auto& [name, table] : AllDics()) Retire(std::move(table));
  AllDics().clear();
  // Moves the revision even if no table loads below, so GetTable stops returning pointers to the
  // retired ones.
  Changed();
  if (AuditState::InAudit()) {
    for (const auto& res : ResManager::LoadAllJson_Audit()) GetDataFromJson(res);
    return;
  }
  for (const auto& res : ResManager::LoadAllJson()) {
    // The localization texts come with the same resources but are key = value files with no table
    // kind.
    if (res.name == LocalizationManager::kTextName || res.name == LocalizationManager::kTextAuditName)
      continue;
    GetDataFromJson(res);
  }
}

void TableManager::GetDataFromJson(const engine::TextResource& resource) {
  const std::string className = GetTblClassName(resource.name);
  const Factory kind = FindKind(className);
  if (!kind) return;
  std::unique_ptr<TableBase> table;
  engine::PrefsStore& store = engine::PrefsStore::Current();
  // The store is keyed by the plain resource name, the registry by the class name: "Menu" here,
  // "MenuTbl" there. An empty stored copy is passed over without being deleted.
  if (store.HasKey(resource.name)) {
    const std::string stored = store.GetString(resource.name);
    if (!stored.empty()) {
      table = ParseTable(kind, resource.name, stored, resource.name);
      if (!table) {
        // Kept, a bad server copy would switch the table off at every start from now on; the shipped
        // table serves until the server sends a good one.
        engine::Log::Error("服务器下发的表格无法解析，已删除并改用包内表格 " + resource.name);
        store.DeleteKey(resource.name);
      }
    }
  }
  if (!table) table = ParseTable(kind, resource.name, resource.text, resource.name);
  if (!table) return;
  auto& all = AllDics();
  // The first table of a class wins. The rejected one can be freed at once, as no row of it was
  // handed out.
  if (all.find(className) != all.end()) {
    engine::Log::Error("获取表格出错，字典中已存在表格 " + resource.name);
    return;
  }
  all.emplace(className, std::move(table));
  Changed();
}

bool TableManager::RefreshTbl(const std::string& tblName, const std::string& tblValue) {
  const Factory kind = FindKind(GetTblClassName(tblName));
  if (!kind) return false;
  // Parsing comes before the registry is touched, so a bad text leaves the current table in place.
  // On failure the log shows the whole text, not the name.
  auto table = ParseTable(kind, tblName, tblValue, tblValue);
  if (!table) return false;
  // Creates an empty slot when the table was not loaded before, so a refresh can also add one.
  auto& slot = AllDics()[GetTblClassName(tblName)];
  Retire(std::move(slot));
  slot = std::move(table);
  Changed();
  return true;
}

// Current overrides apply here too, which is why TableOverrides::Check clears them around its
// call: its rows already hold the change.
std::unique_ptr<TableBase> TableManager::ParseTbl(const std::string& tblName, const std::string& tblValue) {
  const Factory kind = FindKind(GetTblClassName(tblName));
  return kind ? ParseTable(kind, tblName, tblValue, tblName) : nullptr;
}

void TableManager::ReleaseRetired() { Retired().clear(); }

bool TableManager::Parses(const std::string& tblName, const std::string& tblValue) {
  return ParseTbl(tblName, tblValue) != nullptr;
}

TableBase* TableManager::Lookup(const char* key) {
  auto& all = AllDics();
  auto it = all.find(key);
  if (it == all.end()) {
    engine::Log::Error(std::string("没有该表格的数据 ") + key);
    return nullptr;
  }
  return it->second.get();
}

void TableManager::NotFound(const std::string& id, const char* className) {
  engine::Log::Error("没有找到id为" + id + "的" + className + "数据");
}
