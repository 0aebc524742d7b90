// The start page's state machine over the fake HTTP client: the first state the host chooses, what
// each kind of version record leads to (audit mode, the update, the region check), the bundle
// applied table by table, the region, the connect with its retry, the bar, and the record loaded
// once.
#include <fstream>
#include <sstream>

#include "engine/label.h"
#include "management/manage_tables.h"
#include "ui/startup/start_fixture.h"
#include "support/control_text.h"

namespace {

constexpr const char* kInAuditKey = "InAudit_KEPA";

int MenuPrice(int id) {
  const MenuConfig* row = TableManager::GetConfig<MenuTbl, MenuConfig>(id);
  return row != nullptr ? row->price : -1;
}

std::string ShippedTable(const std::string& name) {
  std::ifstream in(std::string(DUMPLING_ASSETS_DIR) + "/Config/" + name + ".json");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The shipped menu with the second dish's price set to `price`.
std::string MenuWithPrice(int price) {
  engine::Json rows = engine::Json::parse(ShippedTable("Menu"));
  rows[1]["price"] = price;
  return rows.dump();
}

using State = StartPage::State;

class StartPageTest : public StartFixture {};

// With the host's update check off no version record is fetched and no region check runs.
TEST_F(StartPageTest, TheHostChoosesTheFirstState) {
  struct Case {
    const char* name;
    bool checkUpdate;
    bool checkId;
    const char* firstRequest;
  };
  const Case cases[] = {
      {"update check on", true, false, "version"},
      {"update check off", false, false, "connect"},
      {"update check off, real-name check asked for", false, true, "api/open/queryRealName"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.bools["checkUpdate"] = c.checkUpdate;
    host.bools["getCheckID"] = c.checkId;
    Boot();
    Frame(2);
    ASSERT_FALSE(http->Started().empty());
    const std::string first = http->Started().front()->request().url;
    EXPECT_TRUE(first.ends_with(c.firstRequest)) << first;
    if (!c.checkUpdate) {
      EXPECT_EQ(CountOf("version"), 0);
      EXPECT_EQ(CountOf("json/"), 0);
      EXPECT_EQ(page->NeedCheckID(), c.checkId);
    }
  }
}

// The version record and the region service are the game server's unless named on their own.
TEST_F(StartPageTest, TheServicesAreTheGameServersUnlessNamed) {
  Boot();
  Answer("version", 200, VersionText(1, 1, 0));
  ASSERT_TRUE(FramesUntil([&] { return Open("json/").has_value(); }, 5));
  EXPECT_EQ(http->Started()[0]->request().url, "http://127.0.0.1:9/version");
  EXPECT_EQ(http->Started()[1]->request().url, "http://127.0.0.1:9/json/");

  host.strings["getVersionURL"] = "http://127.0.0.1:9/v2/record";
  engine::Settings::Set("region.url", "http://127.0.0.1:9/geo");
  Boot();
  Answer("v2/record", 200, VersionText(1, 1, 0));
  ASSERT_TRUE(FramesUntil([&] { return Open("geo/json/").has_value(); }, 5));
}

// Each version record: where the flow goes next, audit mode and what is stored.
TEST_F(StartPageTest, TheVersionRecordDecidesAuditModeAndTheUpdate) {
  struct Case {
    const char* name;
    bool reviewDateAhead;  // the host's audit check switched audit mode on at start
    long code;
    std::string body;
    const char* next;  // the request the flow sends next
    bool audit;        // audit mode afterwards
    int stored;        // "InAudit_KEPA" afterwards; -1: none
  };
  const Case cases[] = {
      {"same version, Audit 1: no update, audit mode on", false, 200, VersionText(1, 1, 1), "checkaudit", true, 1},
      {"Audit 0 switches off what the review date switched on", true, 200, VersionText(1, 1, 0), "json/", false, 0},
      {"newer version of an unknown update type: on to the region", false, 200, VersionText(2, 3, 0), "json/", false,
       0},
      {"newer table version: the bundle", false, 200, VersionText(2, 1, 0), "tables", false, 0},
      {"a record that does not parse: on, audit left alone", true, 200, "%%garbled%%", "checkaudit", true, -1},
      {"an empty answer: on, audit left alone", false, 200, "", "json/", false, -1},
      {"HTTP 500: on, audit left alone", false, 500, "", "json/", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.DeleteKey(kInAuditKey);
    host.bools["checkAudit"] = c.reviewDateAhead;
    host.strings["auditTime"] = c.reviewDateAhead ? "2031-01-01" : "2000-01-01";
    Boot();
    Frame();
    EXPECT_EQ(SDKManager::InAudit(), c.reviewDateAhead) << "at start";
    Answer("version", c.code, c.body);
    ASSERT_TRUE(FramesUntil([&] { return Open(c.next).has_value(); }, 5)) << "no request to " << c.next;
    EXPECT_EQ(SDKManager::InAudit(), c.audit);
    EXPECT_EQ(store.HasKey(kInAuditKey) ? store.GetInt(kInAuditKey) : -1, c.stored);
    EXPECT_EQ(CountOf("package"), 0);
    EXPECT_EQ(data->Version(), 1) << "nothing applied yet";
  }
  EXPECT_TRUE(log.Contains("unknown type 3"));
}

// The bundle: every table parsed first; only the ones that parse are stored and used; the version
// only when all of them did.
TEST_F(StartPageTest, TheBundleIsAppliedTableByTable) {
  struct Case {
    const char* name;
    std::string body;
    int price;          // the second dish's price afterwards
    bool menuStored;
    bool badStored;     // the bad table's text reached the store
    int version;        // the stored table version afterwards
  };
  const int shipped = [] {
    TableManager::Init();
    return MenuPrice(2);
  }();
  const TableItem menu{"Menu", MenuWithPrice(4321)};
  const TableItem badStaff{"Staff", "[{\"id\": 101, \"price\": \"not a number\""};
  const TableItem texts{LocalizationManager::kTextName, "connect_fail = 连不上\n"};
  const Case cases[] = {
      {"every table parses", BundleText(TableJson{{menu, texts}}), 4321, true, false, 2},
      {"one table does not parse", BundleText(TableJson{{menu, badStaff}}), 4321, true, false, 1},
      {"a bundle that does not decipher", "%%garbled%%", shipped, false, false, 1},
      {"a bundle that is not a TableJson", AES::Encrypt("[1, 2"), shipped, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.DeleteKey("Menu");
    store.DeleteKey("Staff");
    store.DeleteKey(DataManager::kVersionKey);
    Boot();
    Answer("version", 200, VersionText(2, 1, 0));
    Answer("tables", 200, c.body);
    ASSERT_TRUE(FramesUntil([&] { return Open("json/").has_value(); }, 5)) << "on to the region check";
    EXPECT_EQ(MenuPrice(2), c.price);
    EXPECT_EQ(store.HasKey("Menu"), c.menuStored);
    EXPECT_EQ(store.HasKey("Staff"), c.badStored);
    EXPECT_EQ(data->Version(), c.version);
    EXPECT_NE(TableManager::GetTable<StaffTbl>(), nullptr) << "the shipped staff table stays in use";
  }
}

// A stored copy that made it is the table of the next run too; a bad one never reaches the store.
TEST_F(StartPageTest, WhatTheBundleStoredServesTheNextRun) {
  Boot();
  Answer("version", 200, VersionText(2, 1, 0));
  Answer("tables", 200, BundleText(TableJson{{{"Menu", MenuWithPrice(777)}, {"Staff", "{broken"}}}));
  ASSERT_TRUE(FramesUntil([&] { return Open("json/").has_value(); }, 5));
  Boot();
  Frame();
  EXPECT_EQ(MenuPrice(2), 777);
  EXPECT_NE(TableManager::GetTable<StaffTbl>(), nullptr);
  EXPECT_FALSE(log.Contains("服务器下发的表格无法解析")) << "nothing bad was stored to be thrown out";
}

TEST_F(StartPageTest, TheRegionDecidesAuditModeOutsideChina) {
  struct Case {
    const char* name;
    long code;
    std::string body;
    bool audit;
  };
  const Case cases[] = {
      {"China", 200, RegionText("China"), false},
      {"outside China", 200, RegionText("United States"), true},
      {"the country in lower case", 200, RegionText("china"), true},
      {"an answer that does not parse", 200, "<html>", false},
      {"no answer", 500, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.DeleteKey(kInAuditKey);
    store.DeleteKey(IdAuthentic::kIdKey);
    Boot();
    Answer("version", 200, VersionText(1, 1, 0, 1));
    ASSERT_TRUE(FramesUntil([&] { return Open("json/").has_value(); }, 5));
    EXPECT_TRUE(page->NeedCheckID());
    Answer("json/", c.code, c.body);
    if (!c.audit) PassRealName();
    // In audit mode the audit report goes out and the connect succeeds at once.
    ASSERT_TRUE(FramesUntil([&] { return Open(c.audit ? "checkaudit" : "connect").has_value(); }, 5));
    EXPECT_EQ(SDKManager::InAudit(), c.audit);
    if (c.audit) {
      EXPECT_FALSE(page->NeedCheckID()) << "no real-name check outside China";
    }
  }
}

// The region service's answer goes into the log as it came, so whoever answers it could write
// lines of their own into dumpling.log or drive the terminal that shows it: its control
// characters are escaped.
TEST_F(StartPageTest, TheRegionAnswerIsLoggedWithItsControlCharactersEscaped) {
  for (const ControlChar& c : ControlChars()) {
    SCOPED_TRACE(c.name);
    LogFileInFolder file;
    Boot();
    Answer("version", 200, VersionText(1, 1, 0));
    Answer("json/", 200, R"({"status":"success","country":"China","query":"127.0.0.1","as":"A)" + c.raw + R"(B"})");
    ASSERT_TRUE(FramesUntil([&] { return Open("connect").has_value() || Open("checkaudit").has_value(); }, 5));
    const std::string text = file.Text();
    EXPECT_NE(text.find("\"as\":\"A" + c.shown + "B\"}"), std::string::npos) << text;
    EXPECT_EQ(text.find("A" + c.raw + "B"), std::string::npos) << text;
  }
}

TEST_F(StartPageTest, AFailedConnectOffersARetryThatConnectsAgain) {
  Boot();
  Answer("version", 200, VersionText(1, 1, 0));
  Answer("json/", 200, RegionText("China"));
  FailNetwork("connect");
  ASSERT_TRUE(FramesUntil([&] { return page->TipShowing(); }, 5));
  EXPECT_EQ(page->Tips->text(), Localize("connect_fail"));
  EXPECT_EQ(page->GetState(), State::Wait);
  page->SureTipBtn->Click();
  EXPECT_FALSE(page->TipShowing());
  FailNetwork("connect");
  ASSERT_TRUE(FramesUntil([&] { return page->TipShowing(); }, 5)) << "the second failure shows the tip again";
  page->SureTipBtn->Click();
  Answer("connect", 200, ConnectAnswer(7, 9));
  ASSERT_TRUE(FramesUntil([&] { return loader->InMain(); }));
  EXPECT_EQ(CountOf("connect"), 3);
  EXPECT_EQ(data->PlayerData()->AdCoin, 7);
  EXPECT_EQ(data->PlayerData()->TotalADCount, 9);
}

TEST_F(StartPageTest, ANewPackageEndsTheStartAtTheDownloadPage) {
  Boot();
  Answer("version", 200, VersionText(2, 2, 0, 0, "http://127.0.0.1:9/package"));
  ASSERT_TRUE(FramesUntil([&] { return page->TipShowing(); }, 5));
  EXPECT_EQ(page->Tips->text(), Localize("start_updatepackage"));
  page->SureTipBtn->Click();
  page->SureTipBtn->Click();
  const auto opened = host.CallsOf("openURL");
  ASSERT_EQ(opened.size(), 2u) << "every press opens the page";
  EXPECT_EQ(std::get<std::string>(opened[0].args.at(0)), "http://127.0.0.1:9/package");
  Frame(200);
  EXPECT_EQ(CountOf("json/") + CountOf("connect"), 0) << "the start goes no further";
  EXPECT_FALSE(loader->InMain());
}

// One hundredth a frame up to each target and no further; the main scene on the first frame that
// begins with the bar full.
TEST_F(StartPageTest, TheBarStepsAHundredthAFrameAndAFullBarLoadsTheMainScene) {
  Boot();
  Frame(60);  // the version record is never answered: the bar stops at its target
  EXPECT_FLOAT_EQ(page->CurrentPro(), 0.3f);
  EXPECT_EQ(page->Progress(), 0.3f);
  http->Answer(*Open("version"), 200, VersionText(1, 1, 0));
  RegionAndConnect();
  ASSERT_TRUE(FramesUntil([&] { return page->Progress() == 1.0f; }, 5));
  int frames = 0;
  float last = page->CurrentPro();
  while (page->CurrentPro() < 1.0f && frames < 200) {
    Frame();
    ++frames;
    EXPECT_NEAR(page->CurrentPro() - last, 0.01f, 1e-5f);
    last = page->CurrentPro();
  }
  EXPECT_EQ(page->CurrentPro(), 1.0f) << "exactly full";
  EXPECT_FALSE(loader->InMain()) << "not in the frame that filled the bar";
  Frame();
  EXPECT_TRUE(loader->InMain());
  Frame();
  EXPECT_NE(engine_->Find("Main"), nullptr);
  EXPECT_EQ(engine_->Find("Start"), nullptr) << "the start scene has gone";
}

// The real-name step loads the record; the connect after it must not load it again, or the
// seconds between the two become the time the player was away.
TEST_F(StartPageTest, TheRecordIsLoadedOnceSoTheOfflineTimeStays) {
  Boot(false);
  data->Init();
  Shutdown();
  engine::Clock::Set(*engine::ParseDateTime("2026-05-04 14:00:00"));
  Boot();
  Answer("version", 200, VersionText(1, 1, 0, 1));
  Answer("json/", 200, RegionText("China"));
  PassRealName();
  ASSERT_TRUE(FramesUntil([&] { return Open("connect").has_value(); }, 5)) << "through the real-name step";
  ASSERT_NE(data->PlayerData(), nullptr) << "loaded by the real-name step";
  EXPECT_EQ(data->PlayerData()->OfflineTime, 4 * 3600);
  engine::Clock::Advance(40);  // the player takes a while with the real-name form
  Answer("connect", 200, ConnectAnswer());
  ASSERT_TRUE(FramesUntil([&] { return page->Progress() == 1.0f; }, 5)) << "connected";
  EXPECT_EQ(data->PlayerData()->OfflineTime, 4 * 3600);
}

}  // namespace
