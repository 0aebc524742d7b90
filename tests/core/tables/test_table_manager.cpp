#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/tables/config.h"
#include "core/tables/table_manager.h"
#include "engine/json.h"
#include "engine/log.h"
#include "engine/prefs_store.h"
#include "engine/resources.h"
#include "online/bridge/sdk_manager.h"
#include "core/tables/level_up_table.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A throw-away assets folder with just the tables a case needs.
class TableLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    previousRoot = engine::Resources::Root();
    fs::create_directories(root / "Config");
    fs::create_directories(root / "Config_Audit");
    engine::Resources::SetRoot(root.string());
    engine::PrefsStore::SetCurrent(&store);
    SDKManager::SetInAudit(false);
  }
  void TearDown() override {
    engine::Resources::SetRoot(previousRoot);
    engine::PrefsStore::SetCurrent(nullptr);
    SDKManager::SetInAudit(false);
  }
  void Write(const std::string& folder, const std::string& file, const std::string& text) {
    std::ofstream(root / folder / file) << text;
  }

  std::string previousRoot;
  test_support::TempDir root{"tables"};
  engine::MemoryPrefsStore store;
  engine::LogCapture log;
};

const char* kConfig = R"([{"key":"A","value":"1"},{"key":"A","value":"2"},{"key":"B","value":"x"}])";

TEST_F(TableLoading, LoadsEveryTableAndSkipsTheTextFiles) {
  Write("Config", "Config.json", kConfig);
  Write("Config", "LevelUp.json", R"([{"Level":1,"LevelUpExp":0},{"Level":2,"LevelUpExp":5}])");
  Write("Config", "zhhans.txt", "a = b");
  Write("Config", "zhhans_audit.txt", "a = c");
  TableManager::Init();
  EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
  auto* levels = TableManager::GetTable<LevelUpTbl>();
  ASSERT_NE(levels, nullptr);
  EXPECT_EQ(levels->list.size(), 2u);
  EXPECT_EQ(levels->GetTotalNeedExp(2), 5);
  // Two rows with the same id: the first in file order wins.
  EXPECT_EQ(Config::Get<int>("A", 0), 1);
}

TEST_F(TableLoading, AuditModeReadsTheAuditFolderOnly) {
  Write("Config", "Config.json", kConfig);
  Write("Config_Audit", "Config.json", R"([{"key":"A","value":"9"}])");
  SDKManager::SetInAudit(true);
  TableManager::Init();
  EXPECT_EQ(Config::Get<int>("A", 0), 9);
  SDKManager::SetInAudit(false);
  TableManager::Init();
  EXPECT_EQ(Config::Get<int>("A", 0), 1);
}

TEST_F(TableLoading, LoadFailuresAreLoggedAndLeaveTheRestUsable) {
  struct Case { const char* file; const char* text; const char* message; };
  const Case cases[] = {
      {"Nonsense.json", "[]", "获取表格出错，请检查是否有该表格NonsenseTbl ,并生成了相关的类"},
      {"LevelUp.json", "[{\"Level\": \"one\"}]", "获取表格出错，生成的json有误 LevelUp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove_all(root / "Config");
    fs::create_directories(root / "Config");
    Write("Config", "Config.json", kConfig);
    Write("Config", c.file, c.text);
    engine::Log::ClearCaptured();
    TableManager::Init();
    EXPECT_TRUE(log.Contains(c.message, engine::LogLevel::Error));
    EXPECT_EQ(Config::Get<int>("A", 0), 1);
  }
}

TEST_F(TableLoading, EmptyFolderIsLogged) {
  TableManager::Init();
  EXPECT_TRUE(log.Contains("加载资源出错 请检查路径或者名字是否正确 :", engine::LogLevel::Error));
  EXPECT_EQ(TableManager::GetTable<ConfigTbl>(), nullptr);
  EXPECT_TRUE(log.Contains("没有该表格的数据 ConfigTbl", engine::LogLevel::Error));
}

TEST_F(TableLoading, StoredServerCopyWinsUnlessEmpty) {
  Write("Config", "Config.json", kConfig);
  store.SetString("Config", R"([{"key":"A","value":"5"}])");
  TableManager::Init();
  EXPECT_EQ(Config::Get<int>("A", 0), 5);
  store.SetString("Config", "");
  TableManager::Init();
  EXPECT_EQ(Config::Get<int>("A", 0), 1);
}

// A server copy that does not parse must not switch the table off for good: the shipped table
// serves and the copy is dropped, so the next start is clean.
TEST_F(TableLoading, StoredCopyThatDoesNotParseGivesWayToTheShippedTable) {
  for (const char* bad : {"{not json", R"([{"key": 5}])", "[1, 2]", R"({"key": "A", "value": "7"})"}) {
    SCOPED_TRACE(bad);
    Write("Config", "Config.json", kConfig);
    store.SetString("Config", bad);
    engine::Log::ClearCaptured();
    TableManager::Init();
    EXPECT_EQ(Config::Get<int>("A", 0), 1);
    EXPECT_TRUE(log.Contains("服务器下发的表格无法解析，已删除并改用包内表格 Config", engine::LogLevel::Error));
    EXPECT_FALSE(store.HasKey("Config"));
    engine::Log::ClearCaptured();
    TableManager::Init();
    EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
    EXPECT_EQ(Config::Get<int>("A", 0), 1);
  }
}

TEST_F(TableLoading, ByteOrderMarkIsNotPartOfTheTable) {
  const std::string marked = std::string("\xEF\xBB\xBF") + R"([{"key":"A","value":"3"}])";
  struct Case { const char* where; bool shipped; bool stored; bool refreshed; };
  for (const Case& c : {Case{"shipped file", true, false, false}, Case{"stored copy", false, true, false},
                        Case{"server refresh", false, false, true}}) {
    SCOPED_TRACE(c.where);
    store.DeleteKey("Config");
    Write("Config", "Config.json", c.shipped ? marked : std::string(kConfig));
    if (c.stored) store.SetString("Config", marked);
    engine::Log::ClearCaptured();
    TableManager::Init();
    if (c.refreshed) TableManager::RefreshTbl("Config", marked);
    EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
    EXPECT_EQ(Config::Get<int>("A", 0), 3);
  }
}

// A number that does not fit its member loses its row, never wraps into a different value; the
// other rows of the table stay.
TEST_F(TableLoading, RowsWithNumbersThatDoNotFitAreLeftOut) {
  struct Case { const char* exp; bool kept; };
  const Case cases[] = {{"3000000000", false}, {"-2147483649", false}, {"1.5", false}, {"1e30", false},
                        {"2147483647", true}, {"7.0", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exp);
    Write("Config", "LevelUp.json", std::string(R"([{"Level":1,"LevelUpExp":0},{"Level":2,"LevelUpExp":)") + c.exp +
                                        R"(},{"Level":3,"LevelUpExp":4},{"Level":4,"LevelUpExp":5}])");
    engine::Log::ClearCaptured();
    TableManager::Init();
    auto* levels = TableManager::GetTable<LevelUpTbl>();
    ASSERT_NE(levels, nullptr);
    std::vector<int> read;
    for (const LevelUpConfig& row : levels->list) read.push_back(row.Level);
    const std::vector<int> expected = c.kept ? std::vector<int>{1, 2, 3, 4} : std::vector<int>{1, 3, 4};
    EXPECT_EQ(read, expected);
    if (c.kept) {
      EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
    } else {
      ASSERT_EQ(log.Errors().size(), 1u);
      EXPECT_EQ(log.Errors()[0], std::string("表格数值超出范围，已舍弃该行 LevelUpTbl 第2行 LevelUpExp: ") +
                                     (c.exp == std::string("1e30") ? "1e+30" : c.exp) + " (int)");
    }
  }
}

// The start flow rebuilds the registry several times in a row; a rebuild may keep the tables it
// made last time only when it would make the very same ones. Each case changes one input between
// two rebuilds and says what the second must read.
TEST_F(TableLoading, ARebuildReadsWhateverChangedSinceTheLastOne) {
  struct Case {
    const char* change;
    std::function<void()> apply;
    int wanted;
  };
  const Case cases[] = {
      {"nothing", [] {}, 1},
      {"a refresh from the server", [] { ASSERT_TRUE(TableManager::RefreshTbl("Config", R"([{"key":"A","value":"90"}])")); }, 1},
      {"the shipped file", [this] { Write("Config", "Config.json", R"([{"key":"A","value":"4"}])"); }, 4},
      {"a stored server copy", [this] { store.SetString("Config", R"([{"key":"A","value":"6"}])"); }, 6},
      {"audit mode", [] { SDKManager::SetInAudit(true); }, 9},
      {"the resource folder", [this] {
         const fs::path other = root / "other";
         fs::create_directories(other / "Config");
         std::ofstream(other / "Config" / "Config.json") << R"([{"key":"A","value":"8"}])";
         engine::Resources::SetRoot(other.string());
       }, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    engine::Resources::SetRoot(root.string());
    SDKManager::SetInAudit(false);
    store.DeleteKey("Config");
    Write("Config", "Config.json", kConfig);
    Write("Config_Audit", "Config.json", R"([{"key":"A","value":"9"}])");
    TableManager::Init();
    ASSERT_EQ(Config::Get<int>("A", 0), 1);
    c.apply();
    TableManager::Init();
    EXPECT_EQ(Config::Get<int>("A", 0), c.wanted);
  }
}

// What a rebuild complains about, it complains about every time.
TEST_F(TableLoading, EveryRebuildLogsTheTablesItCannotTake) {
  Write("Config", "Config.json", kConfig);
  Write("Config", "Nonsense.json", "[]");
  for (int rebuild = 0; rebuild < 2; ++rebuild) {
    SCOPED_TRACE(rebuild);
    engine::Log::ClearCaptured();
    TableManager::Init();
    EXPECT_TRUE(log.Contains("请检查是否有该表格NonsenseTbl", engine::LogLevel::Error));
    EXPECT_EQ(Config::Get<int>("A", 0), 1);
  }
}

TEST_F(TableLoading, RefreshReplacesOnlyWithGoodText) {
  Write("Config", "Config.json", kConfig);
  TableManager::Init();
  const ConfigConfig* handedOut = TableManager::GetConfig<ConfigTbl, ConfigConfig>(std::string("A"));
  ASSERT_NE(handedOut, nullptr);

  EXPECT_TRUE(TableManager::RefreshTbl("Config", R"([{"key":"A","value":"90"}])"));
  EXPECT_EQ(Config::Get<int>("A", 0), 90);
  EXPECT_EQ(handedOut->value, "1");  // rows already handed out keep their old values

  EXPECT_FALSE(TableManager::RefreshTbl("Config", "{not json"));
  EXPECT_TRUE(log.Contains("获取表格出错，生成的json有误 {not json", engine::LogLevel::Error));
  EXPECT_EQ(Config::Get<int>("A", 0), 90);

  EXPECT_FALSE(TableManager::RefreshTbl("Nope", "[]"));
  EXPECT_TRUE(log.Contains("请检查是否有该表格NopeTbl", engine::LogLevel::Error));
  EXPECT_EQ(Config::Get<int>("A", 0), 90);
}

// A table file with a row nested deep: read as far as any JSON may nest (the file is read inside one
// object, which is a level of its own), refused beyond that with the reason, never a crash.
TEST_F(TableLoading, ATableNestedTooDeepIsRefusedWithTheReason) {
  const int cap = engine::JsonMaxDepth();
  const struct {
    const char* name;
    int depth;  // of the file as it is read
    bool read;
  } cases[] = {{"as deep as JSON may nest", cap, true}, {"one level deeper", cap + 1, false}, {"100,000 deep", 100000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The wrapping object, the list and the row are three levels.
    const auto levels = static_cast<size_t>(c.depth - 3);
    Write("Config", "Config.json",
          R"([{"key":"A","value":"7","more":)" + std::string(levels, '[') + std::string(levels, ']') + "}]");
    engine::Log::ClearCaptured();
    TableManager::Init();
    EXPECT_EQ(Config::Get<int>("A", 0), c.read ? 7 : 0);
    EXPECT_EQ(log.Contains("获取表格出错，生成的json有误 Config (nested deeper than " + std::to_string(cap) + " levels)",
                           engine::LogLevel::Error),
              !c.read);
  }
}

// The registry keeps the tables it has looked up and ConfigValue keeps what it has read, both
// until the tables change: every way they change at run time must reach the next read.
TEST_F(TableLoading, KeptLookupsFollowEveryChangeOfTheTables) {
  Write("Config", "Config.json", kConfig);
  Write("Config", "LevelUp.json", "[]");
  TableManager::Init();
  ConfigValue<int> a{"A", -1};
  ASSERT_EQ(a.Get(), 1);

  struct Step {
    const char* what;
    std::function<void()> change;
    int wanted;          // the value of A read through the kept value; -1 is its default
    bool tableThere;     // GetTable finds the settings table
  };
  const Step steps[] = {
      {"a table sent by the server", [] { TableManager::RefreshTbl("Config", R"([{"key":"A","value":"90"}])"); }, 90,
       true},
      {"a server text that does not parse keeps the table", [] { TableManager::RefreshTbl("Config", "{not json"); }, 90,
       true},
      {"another table replaced", [] { TableManager::RefreshTbl("LevelUp", R"([{"Level":1,"LevelUpExp":0}])"); }, 90,
       true},
      {"a new start reads the folder again", [] { TableManager::Init(); }, 1, true},
      {"a stored server copy at the next start",
       [this] {
         store.SetString("Config", R"([{"key":"A","value":"7"}])");
         TableManager::Init();
       },
       7, true},
      {"the key gone from the table", [] { TableManager::RefreshTbl("Config", R"([{"key":"B","value":"1"}])"); }, -1,
       true},
      {"the table gone at the next start",
       [this] {
         store.DeleteKey("Config");
         fs::remove(root / "Config" / "Config.json");
         TableManager::Init();
       },
       -1, false},
      {"the table back", [] { TableManager::RefreshTbl("Config", R"([{"key":"A","value":"3"}])"); }, 3, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(a.Get(), step.wanted);
    EXPECT_EQ(a.Get(), Config::Get<int>("A", -1));
    EXPECT_EQ(TableManager::GetTable<ConfigTbl>() != nullptr, step.tableThere);
    if (!step.tableThere) {
      // A missing table is never kept: each look says so.
      const size_t before = log.Errors().size();
      EXPECT_EQ(TableManager::GetTable<ConfigTbl>(), nullptr);
      EXPECT_EQ(TableManager::GetTable<ConfigTbl>(), nullptr);
      EXPECT_EQ(log.Errors().size(), before + 2);
    }
  }
}

// A kept value that does not convert gives the default and says so once per change of the tables,
// not at every read.
TEST_F(TableLoading, AKeptValueThatDoesNotConvertIsLoggedOncePerChange) {
  Write("Config", "Config.json", R"([{"key":"A","value":"abc"}])");
  TableManager::Init();
  ConfigValue<int> a{"A", 4};
  EXPECT_EQ(a.Get(), 4);
  EXPECT_EQ(a.Get(), 4);
  EXPECT_EQ(log.Errors().size(), 1u);
  TableManager::RefreshTbl("Config", R"([{"key":"A","value":"x5"}])");
  EXPECT_EQ(a.Get(), 4);
  EXPECT_EQ(log.Errors().size(), 2u);
}

TEST_F(TableLoading, LookupMessages) {
  Write("Config", "Config.json", "[]");
  Write("Config", "LevelUp.json", "[]");
  TableManager::Init();
  EXPECT_EQ((TableManager::GetConfig<ConfigTbl, ConfigConfig>(std::string("X"))), nullptr);
  EXPECT_TRUE(log.Contains("没有找到id为X的ConfigTbl数据", engine::LogLevel::Error));
  EXPECT_EQ((TableManager::GetConfig<ConfigTbl, ConfigConfig>([](const ConfigConfig&) { return true; })), nullptr);
  EXPECT_TRUE(log.Contains("没有找到匹配的ConfigTbl数据", engine::LogLevel::Error));
  // A table without its own lookup by id.
  EXPECT_EQ((TableManager::GetConfig<LevelUpTbl, LevelUpConfig>(1)), nullptr);
  EXPECT_TRUE(log.Contains("请在子类中实现查找方法", engine::LogLevel::Error));
}

TEST(TableNaming, ClassNamesFollowTheTableName) {
  EXPECT_EQ(TableManager::GetTblClassName("Decoration"), "DecorationTbl");
  EXPECT_EQ(TableManager::GetTblConfigClassName("Decoration"), "DecorationConfig");
  EXPECT_EQ(TableManager::Wrap("[]"), "{ \"list\": []}");
  EXPECT_EQ(TableManager::Wrap("[]").size(), 10u + 2u + 1u);
}

}  // namespace
