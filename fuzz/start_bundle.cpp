// The start flow's table bundle (`StartPage` reading the enciphered `TableJson` from the version
// record's UpdateURL, then `ApplyTableBundle`), after a version record that offers newer tables on a
// first start. The first byte picks how the rest becomes the answer: as it is, enciphered under the
// text key, or read as a list of tables (a name picked among the game's or made up, and a text)
// that is written as a bundle and enciphered.
//
// Properties: a bundle that does not decipher or parse stores nothing and changes no table; one
// that parses stores exactly the tables that parse (the last good text of each name) and puts them
// in use, stores nothing under a name whose texts do not parse, and leaves every other table as
// shipped; the table version is stored exactly when every table of the bundle parsed; and the next
// start uses the same tables and texts as this one does now.
#include <fuzzer/FuzzedDataProvider.h>

#include <map>
#include <string>
#include <vector>

#include "core/storage/cryption.h"
#include "core/text/byte_reader.h"
#include "start_flow.h"
#include "table_kinds.h"

namespace {

constexpr int kBundleVersion = 2;

std::string Texts() { return LocalizationManager::kTextName; }

// The rows in use under every table name.
std::map<std::string, std::string> RowsInUse() {
  std::map<std::string, std::string> rows;
  for (size_t k = 0; k < fuzz::kTableKindCount; ++k) {
    const std::string name = fuzz::TableNameAt(k);
    rows[name] = fuzz::RowsInUse(name).value_or("(none)");
  }
  return rows;
}

// Whether the start flow's rule takes the text as the table `name`.
bool Parses(const std::string& name, const std::string& value) {
  if (name == Texts()) return !ByteReader(value).ReadDictionary().empty();
  return TableManager::ParseTbl(name, value) != nullptr;
}

// The texts in use give every text of `value`.
void CheckTexts(const LocalizationManager& lang, const std::string& value, const char* when) {
  for (const auto& [key, text] : ByteReader(value).ReadDictionary())
    FUZZ_CHECK(lang.GetString(key) == text, std::string(when) + ": the text " + fuzz::Shown(key) + " is " +
                                                fuzz::Shown(lang.GetString(key)) + ", the bundle sent " + fuzz::Shown(text));
}

std::string Answer(const uint8_t* bytes, size_t size) {
  const uint8_t how = bytes[0] % 4;
  if (how == 0) return std::string(fuzz::Text(bytes + 1, size - 1));
  if (how == 1) return AES::Encrypt(std::string(fuzz::Text(bytes + 1, size - 1)));
  FuzzedDataProvider in(bytes + 1, size - 1);
  TableJson bundle;
  const size_t count = in.ConsumeIntegralInRange<size_t>(0, 4);
  for (size_t i = 0; i < count && in.remaining_bytes() > 0; ++i) {
    const size_t pick = in.ConsumeIntegralInRange<size_t>(0, fuzz::kTableKindCount + 1);
    TableItem item;
    item.TableName = pick < fuzz::kTableKindCount ? fuzz::TableNameAt(pick)
                     : pick == fuzz::kTableKindCount ? Texts()
                                                     : in.ConsumeRandomLengthString(16);
    item.TableValue = in.ConsumeRandomLengthString(8192);
    bundle.TableList.push_back(std::move(item));
  }
  return AES::Encrypt(engine::ToJsonText(bundle));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static fuzz::StartFlow flow;
  static const std::map<std::string, std::string> shipped = [] {
    flow.Boot();
    flow.Frame();  // the page's Start reads the shipped tables
    return RowsInUse();
  }();
  if (size == 0) return 0;
  const std::string body = Answer(bytes, size);
  flow.Boot();
  flow.Answer("version", 200, fuzz::StartFlow::VersionText(kBundleVersion, static_cast<int>(EUpdateType::Config)));
  flow.Answer("tables", 200, body);
  flow.Frame(2);
  engine::MemoryPrefsStore& store = flow.Store();

  TableJson bundle;
  const std::optional<std::string> plain = AES::Decrypt(body);
  const bool read = plain && engine::ParseRecord(*plain, bundle);
  // Name -> the last text of that name that parses, and the names none of whose texts do.
  std::map<std::string, std::string> good;
  std::vector<std::string> bad;
  bool all = true;
  if (read) {
    for (const TableItem& item : bundle.TableList) {
      if (Parses(item.TableName, item.TableValue)) {
        good[item.TableName] = item.TableValue;
      } else {
        all = false;
        bad.push_back(item.TableName);
      }
    }
  }
  const std::string shown = fuzz::Shown(plain.value_or(body));

  FUZZ_CHECK(flow.data->Version() == (read && all ? kBundleVersion : fuzz::kAppVersion),
             "table version " + std::to_string(flow.data->Version()) + " stored for " + shown);
  for (const auto& [name, value] : good) {
    FUZZ_CHECK(store.HasKey(name) && store.GetString(name) == value,
               "the table " + fuzz::Shown(name) + " that parses was not stored as sent: " + shown);
    if (name == Texts()) {
      CheckTexts(*flow.lang, value, "the bundle's texts");
    } else {
      const std::optional<std::string> sent = fuzz::RowsText(TableManager::ParseTbl(name, value).get());
      FUZZ_CHECK(sent && fuzz::RowsInUse(name) == sent, "the table " + name + " in use is not the one sent: " + shown);
    }
  }
  for (const std::string& name : bad)
    if (good.find(name) == good.end())
      FUZZ_CHECK(!store.HasKey(name), "the table " + fuzz::Shown(name) + " that does not parse was stored: " + shown);
  const std::map<std::string, std::string> now = RowsInUse();
  for (const auto& [name, rows] : now) {
    if (good.find(name) != good.end()) continue;
    FUZZ_CHECK(!store.HasKey(name), "the table " + name + " the bundle did not bring is stored: " + shown);
    FUZZ_CHECK(rows == shipped.at(name), "the table " + name + " the bundle did not bring changed: " + shown);
  }
  if (good.find(Texts()) == good.end())
    FUZZ_CHECK(!store.HasKey(Texts()), "texts the bundle did not bring are stored: " + shown);

  // The next start reads the same tables and texts back from the store.
  TableManager::Init();
  flow.lang->Init();
  FUZZ_CHECK(RowsInUse() == now, "the next start uses other tables than this one: " + shown);
  if (auto texts = good.find(Texts()); texts != good.end()) CheckTexts(*flow.lang, texts->second, "the next start");
  return 0;
}
