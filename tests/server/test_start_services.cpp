// The services the start flow reads before it connects: the version record, the table bundle, the
// package page and the region service, with their switches.
#include <fstream>
#include <sstream>

#include "server_fixture.h"

namespace {

using namespace server_test;

using StartServices = ServerFixture;

// The status is tested first, so a reply other than 200 is never parsed, and a bad reply stops
// here instead of giving a blank record to compare.
VersionJson ReadVersion(const Reply& r) {
  VersionJson v;
  Require(r.status == 200 && engine::ParseRecord(r.body, v), "the version record parses");
  return v;
}

// One server answers all the rows, and each row expects the effect of its own switches alone:
// after update_type 3 gives version 5, the audit row expects 4 again. So every SetFaults call has
// to replace the switches set before it.
TEST_F(StartServices, TheVersionRecordFollowsItsSwitches) {
  options.tableVersion = 4;
  options.appSecret = "real-name-secret";
  StartServer();
  const struct {
    const char* switches;
    // The configured 4, or one more when update_type is set. Type 1 is reported either way, so
    // only the version tells the first two rows apart.
    int version;
    int updateType;
    const char* urlEnd;
    int audit;
    int checkIds;
  } cases[] = {
      {R"({})", 4, 1, "/tables", 0, 0},
      {R"({"update_type": 1})", 5, 1, "/tables", 0, 0},
      {R"({"update_type": 2})", 5, 2, "/package", 0, 0},
      {R"({"update_type": 3})", 5, 3, "/tables", 0, 0},
      {R"({"audit": true})", 4, 1, "/tables", 1, 0},
      {R"({"check_ids": true})", 4, 1, "/tables", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.switches);
    // Wraps the row's object, for example {"switches": {"audit": true}}.
    SetFaults(std::string(R"({"switches": )") + c.switches + "}");
    const VersionJson v = ReadVersion(Get("/version"));
    EXPECT_EQ(v.Version, c.version);
    EXPECT_EQ(v.UpdateType, c.updateType);
    EXPECT_EQ(v.UpdateURL, "http://127.0.0.1:" + std::to_string(server->Port()) + c.urlEnd);
    EXPECT_EQ(v.Audit, c.audit);
    EXPECT_EQ(v.CheckIds, c.checkIds);
    // The secret travels enciphered under the text key. Decipher gives an optional, so a text that
    // does not decipher fails the comparison.
    EXPECT_EQ(Decipher(textKey, v.AppSecret), "real-name-secret");
  }
}

TEST_F(StartServices, ThePublicAddressSettingNamesTheUpdateAddresses) {
  // The setting ends in a slash and the expected address has just one before "tables". It is set
  // before StartServer, like the other options.
  options.publicUrl = "https://game.example/base/";
  StartServer();
  EXPECT_EQ(ReadVersion(Get("/version")).UpdateURL, "https://game.example/base/tables");
}

TEST_F(StartServices, TheBundleIsEveryTableOfTheFolderUnderTheTextKey) {
  StartServer();
  const Reply r = Get("/tables");
  ASSERT_EQ(r.status, 200);
  const auto plain = Decipher(textKey, r.body);
  ASSERT_TRUE(plain.has_value());
  TableJson bundle;
  ASSERT_TRUE(engine::ParseRecord(*plain, bundle));
  std::vector<std::string> names;
  for (const TableItem& t : bundle.TableList) names.push_back(t.TableName);
  EXPECT_NE(std::find(names.begin(), names.end(), "Clock"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "zhhans"), names.end()) << "the localized texts go too";
  // Whole names are compared, so the "zhhans" found above does not count as this one.
  EXPECT_EQ(std::find(names.begin(), names.end(), "zhhans_audit"), names.end());
  // Read as binary, so that the comparison is byte for byte.
  std::ifstream in(options.tablesDir + "/Clock.json", std::ios::binary);
  std::ostringstream clock;
  clock << in.rdbuf();
  // If Clock were missing this loop would compare nothing; the name check above catches that.
  for (const TableItem& t : bundle.TableList) {
    if (t.TableName == "Clock") {
      EXPECT_EQ(t.TableValue, clock.str());
    }
  }
}

TEST_F(StartServices, TheBundleComesFromTheGivenFolderAsItIs) {
  const std::string folder = DataDir() + "/tables";
  std::filesystem::create_directories(folder);
  // Each stream is a temporary that closes at the end of its statement, so the files are complete
  // before the server starts.
  std::ofstream(folder + "/Menu.json") << R"([{"id": 1, "price": 99}])";
  std::ofstream(folder + "/Broken.json") << "[{";
  std::ofstream(folder + "/notes.md") << "not a table";
  options.tablesDir = folder;
  StartServer();
  TableJson bundle;
  ASSERT_TRUE(engine::ParseRecord(*Decipher(textKey, Get("/tables").body), bundle));
  // notes.md is left out. The size is asserted because the lines below index the list, where
  // Broken comes before Menu although it was written later.
  ASSERT_EQ(bundle.TableList.size(), 2u);
  EXPECT_EQ(bundle.TableList[0].TableName, "Broken");
  EXPECT_EQ(bundle.TableList[0].TableValue, "[{") << "the client decides what parses";
  EXPECT_EQ(bundle.TableList[1].TableValue, R"([{"id": 1, "price": 99}])");
}

TEST_F(StartServices, AFolderWithNoTableRefusesTheStart) {
  options.tablesDir = DataDir() + "/nothing-here";
  // Built directly, since this start must fail and the test needs its error text.
  GameServer s(options);
  std::string error;
  EXPECT_FALSE(s.Start(error));
  EXPECT_NE(error.find("table folder"), std::string::npos) << error;
}

TEST_F(StartServices, TheRegionServiceFollowsItsSwitches) {
  StartServer();
  const struct {
    const char* switches;
    const char* country;
    // The country is matched by exact case, so "china" counts as outside China.
    bool inChina;
  } cases[] = {
      {R"({})", "China", true},
      {R"({"not_china": true})", "United States", false},
      {R"({"lower_case_country": true})", "china", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.switches);
    SetFaults(std::string(R"({"switches": )") + c.switches + "}");
    // The address must answer alike with and without its last slash.
    for (const char* path : {"/json/", "/json"}) {
      IPInfo info;
      const Reply r = Get(path);
      ASSERT_TRUE(engine::ParseRecord(r.body, info)) << path << " " << r.status;
      EXPECT_EQ(info.status, kIpStatusSuccess);
      EXPECT_EQ(info.country, c.country);
      EXPECT_EQ(IsInChina(info), c.inChina);
      EXPECT_EQ(info.query, "127.0.0.1");
    }
  }
}

TEST_F(StartServices, ThePackagePageIsAPage) {
  StartServer();
  const Reply r = Get("/package");
  EXPECT_EQ(r.status, 200);
  // The tag is left unclosed in the search, so it may carry attributes.
  EXPECT_NE(r.body.find("<html"), std::string::npos);
}

TEST_F(StartServices, AnUnknownGameRequestIsNotFound) {
  StartServer();
  EXPECT_EQ(Post("withdrawall", "{}").status, 404);
}

}  // namespace
