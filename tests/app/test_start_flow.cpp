// The start flow end to end: the built game, headless, against the game server it embeds (or, for
// a server that is down, an address where nothing listens), with the server's fault switches
// spoiling one answer or another. Every run must reach the main scene, or stop at the tip that
// says why, and the server's advert counts must be the record's.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "engine/crypto.h"
#include "engine/json.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using test_support::RunResult;
using Folder = test_support::TempDir;
using test_support::Args;
using test_support::operator+;

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The game, headless, seeded and on a set clock, in `data`; extra arguments and a script.
RunResult RunGame(const Folder& data, const Args& args, const std::string& script = {}) {
  Args all = Args{"--headless", "--seed", "7", "--clock", "2026-05-04 10:00:00", "--data-dir", data.string()} + args;
  if (!script.empty()) {
    Write(data / "script.txt", script);
    all = all + Args{"--script", data / "script.txt"};
  }
  return test_support::Run(DUMPLING_BIN, all);
}

// A fault-switch file for the embedded server, as the setting that hands it over.
Args Faults(const Folder& folder, const std::string& json) {
  const std::string path = folder / "faults.json";
  Write(path, json);
  return {"--set", "server.faults=" + path};
}

// A copy of the shipped tables with the first dish paying `gold` a meal and, when `breakStaff`,
// a staff table that does not parse: the folder the server's bundle is built from.
Args Tables(const Folder& folder, int gold, bool breakStaff) {
  const std::string dir = folder / "tables";
  fs::create_directories(dir);
  for (const auto& entry : fs::directory_iterator(std::string(DUMPLING_ASSETS_DIR) + "/Config"))
    fs::copy_file(entry.path(), fs::path(dir) / entry.path().filename(), fs::copy_options::overwrite_existing);
  engine::Json menu = engine::Json::parse(Read(dir + "/Menu.json"));
  menu[0]["gold"] = gold;
  Write(dir + "/Menu.json", menu.dump());
  if (breakStaff) Write(dir + "/Staff.json", "[{\"id\": 101, \"price\": ");
  return {"--set", "server.tables=" + dir, "--set", "server.table_version=2"};
}

int ClosedPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(s);
  return ntohs(addr.sin_port);
}

struct ServerPlayer {
  std::string id;
  int adCoin = -1;
  int adCount = -1;
};

// The players the embedded server keeps in `data`.
std::vector<ServerPlayer> ServerPlayers(const Folder& data) {
  std::vector<ServerPlayer> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((data / "server/server.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT player_id, ad_coin, ad_count FROM players", -1, &s, nullptr) == SQLITE_OK) {
      while (sqlite3_step(s) == SQLITE_ROW)
        out.push_back({reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), sqlite3_column_int(s, 1),
                       sqlite3_column_int(s, 2)});
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return out;
}

// A number or text member of the last "print record" in the output.
std::string RecordField(const std::string& out, const std::string& name) {
  std::string pattern = "\"";
  pattern.append(name).append("\": (\"[^\"]*\"|-?[0-9]+)");
  const std::regex member(pattern);
  std::string found;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), member); it != std::sregex_iterator(); ++it)
    found = (*it)[1].str();
  if (found.size() >= 2 && found.front() == '"') found = found.substr(1, found.size() - 2);
  return found;
}

int Lines(const std::string& text, const std::string& fragment) {
  int n = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) n += line.find(fragment) != std::string::npos;
  return n;
}

constexpr const char* kInMain = "node Main: active true";

TEST(StartFlow, AFreshInstallReachesTheMainSceneAsAPlayerTheServerKnows) {
  Folder data("fresh");
  const RunResult r = RunGame(data, {}, "print node Main\nprint record\n");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find(kInMain), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("start:"), std::string::npos) << "the start scene never stopped: " << r.out;
  const auto players = ServerPlayers(data);
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(players[0].id, RecordField(r.out, "GUID"));
  const std::string log = Read(data / "server/server.log");
  for (const char* endpoint : {"\"version\"", "\"region\"", "\"connect\""})
    EXPECT_EQ(Lines(log, std::string("\"endpoint\":") + endpoint), 1) << endpoint << "\n" << log;
  EXPECT_EQ(Lines(log, "\"endpoint\":\"tables\""), 0) << "the shipped tables are the server's";
}

// Every watched video reaches the server, so its counts are the record's; the next start's
// connect hands them back unchanged. A second run prints the same bytes.
TEST(StartFlow, TheServersAdvertCountsAreTheRecords) {
  Folder data("adverts");
  const RunResult r = RunGame(data, {"--bot", "collect,clean"}, "wait 10m\nprint record\nrestart\nprint record\n");
  ASSERT_EQ(r.code, 0) << r.out;
  const auto players = ServerPlayers(data);
  ASSERT_EQ(players.size(), 1u);
  EXPECT_GE(players[0].adCount, 2) << "the cleaning player watched videos";
  EXPECT_EQ(std::to_string(players[0].adCoin), RecordField(r.out, "AdCoin"));
  EXPECT_EQ(std::to_string(players[0].adCount), RecordField(r.out, "TotalADCount"));
  EXPECT_EQ(Lines(Read(data / "server/server.log"), "\"endpoint\":\"addadcount\""), players[0].adCount);
  // The server's answers come in the frame after each request however fast it is: the same run.
  Folder again("adverts-again");
  EXPECT_EQ(RunGame(again, {"--bot", "collect,clean"}, "wait 10m\nprint record\nrestart\nprint record\n").out, r.out);
}

// The bundle changes what the first dish pays; the floor pays that from the first meal on, and
// the stored copy serves the next start, which fetches no bundle.
TEST(StartFlow, ANewTableBundleChangesWhatTheFloorPays) {
  Folder plain("bundle-none");
  const RunResult before = RunGame(plain, {"--bot", "collect", "--for", "3m"});
  Folder data("bundle");
  const RunResult after =
      RunGame(data, Tables(data, 3000, false) + Args{"--bot", "collect,clean"}, "wait 3m\nexpect record.Gold >= 30000\nrestart\n"
                                                                   "wait 3m\nexpect record.Gold >= 60000\n");
  ASSERT_EQ(before.code, 0) << before.out;
  EXPECT_NE(before.out.find("coins +330,"), std::string::npos) << before.out;
  ASSERT_EQ(after.code, 0) << after.out;
  EXPECT_EQ(Lines(Read(data / "server/server.log"), "\"endpoint\":\"tables\""), 1);
}

// Audit mode from the version record, or from a region outside China (the country's name compared
// exactly): the audit tables are in use (dishes pay no cash), and the audit report goes out.
TEST(StartFlow, AuditModeComesFromTheRecordOrTheRegion) {
  struct Case {
    const char* name;
    const char* switches;
    bool audit;
  };
  const Case cases[] = {
      {"China", "{}", false},
      {"audit on", R"({"switches": {"audit": true}})", true},
      {"not China", R"({"switches": {"not_china": true}})", true},
      {"the country in lower case", R"({"switches": {"lower_case_country": true}})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder data("audit");
    const RunResult r = RunGame(data, Faults(data, c.switches) + Args{"--bot", "collect"},
                                std::string("wait 3m\nexpect record.Money ") + (c.audit ? "== 0" : "> 0") + "\n");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(Lines(Read(data / "server/server.log"), "\"endpoint\":\"checkaudit\""), c.audit ? 1 : 0);
  }
}

// Nothing listens at the server's address: the tip says so, its button retries, and the tip comes
// back; a server that refuses once lets the retry into the game.
TEST(StartFlow, AServerThatIsDownGetsARetryFromTheTip) {
  const std::string tip = "start: the start scene waits for the player: 连接服务器失败，请检查网络后重试";
  const std::string retry = "print node Start/Tips\ntap Start/Tips/Panel/SureBtn\nframes 3\nprint node Start/Tips\n";
  {
    Folder data("down");
    const Args down = {"--set", "server.url=http://127.0.0.1:" + std::to_string(ClosedPort()) + "/"};
    const RunResult r = RunGame(data, down, retry);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find(tip), std::string::npos) << r.out;
    EXPECT_EQ(Lines(r.out, "node Start/Tips: active true"), 2) << "the tip again after the retry: " << r.out;
    EXPECT_FALSE(fs::exists(data / "server")) << "nothing embedded";
  }
  {
    Folder data("refused-once");
    const RunResult r = RunGame(data, Faults(data, R"({"endpoints": {"connect": {"fault": "http_500", "times": 1}}})"),
                                "tap Start/Tips/Panel/SureBtn\nwait 3s\nprint node Main\n");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find(tip), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(kInMain), std::string::npos) << r.out;
  }
}

// Each answer that cannot be used is logged and the start goes on to the main scene.
TEST(StartFlow, MalformedAnswersStillLeadIntoTheGame) {
  struct Case {
    const char* name;
    std::string faults;  // the switch file
    bool bundle;         // a newer table version with a bundle of which the staff table is bad
    const char* logged;
  };
  const Case cases[] = {
      {"a garbled version record", R"({"endpoints": {"version": {"fault": "garbled"}}})", false,
       "the version record does not parse"},
      {"an empty version record", R"({"endpoints": {"version": {"fault": "empty_body"}}})", false, "更新失败"},
      {"an update of type 3", R"({"switches": {"update_type": 3}})", false, "unknown type 3"},
      {"a garbled bundle", R"({"endpoints": {"tables": {"fault": "garbled"}}})", true, "does not decipher"},
      {"an empty bundle", R"({"endpoints": {"tables": {"fault": "empty_body"}}})", true, "更新失败"},
      {"a bundle with one bad table", "{}", true, "the bundle's table Staff does not parse"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder data("malformed");
    Args args = Faults(data, c.faults);
    if (c.bundle) args = args + Tables(data, 3000, true);
    const RunResult r = RunGame(data, args, "print log\nprint node Main\n");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find(kInMain), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.logged), std::string::npos) << r.out;
  }
}

// The good tables of a bundle with a bad one are in use; the table version is not stored, so the
// next start fetches the bundle again.
TEST(StartFlow, ABundleWithABadTableIsFetchedAgainNextTime) {
  Folder data("bad-table");
  const RunResult r =
      RunGame(data, Tables(data, 3000, true) + Args{"--bot", "collect"}, "wait 3m\nexpect record.Gold >= 30000\nrestart\n");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(Lines(Read(data / "server/server.log"), "\"endpoint\":\"tables\""), 2);
}

TEST(StartFlow, ANewPackageStopsAtTheDownloadTip) {
  Folder data("package");
  const RunResult r = RunGame(data, Faults(data, R"({"switches": {"update_type": 2}})"),
                              "tap Start/Tips/Panel/SureBtn\nwait 5s\nprint node Start/Tips\n");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("start: the start scene waits for the player: 发现新版本，请下载安装后再进入游戏"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("node Start/Tips: active true"), std::string::npos) << r.out;
  EXPECT_EQ(Lines(Read(data / "server/server.log"), "\"endpoint\":\"connect\""), 0);
}

// Verification asked for by the version record: the start stops at the form, a typed adult passes,
// the main scene loads, the service keeps the result (never the number) and the login is reported;
// the next start trusts the stored result and shows no form.
TEST(StartFlow, WithVerificationOnATypedAdultPassesIntoTheMainScene) {
  Folder data("realname");
  const std::string number = "110105199003071239";
  const RunResult r = RunGame(data, Faults(data, R"({"switches": {"check_ids": true}})"),
                              "print node Start/IdPanel\n"
                              "type Start/IdPanel/Panel/NameField 李四\n"
                              "type Start/IdPanel/Panel/IdField " + number + "\n"
                              "tap Start/IdPanel/Panel/SureBtn\n"
                              "wait 3s\n"
                              "print node Main\n"
                              "restart\n"
                              "print node Main\n");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("start: the start scene waits for the player: the real-name form"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("node Start/IdPanel: active true"), std::string::npos) << r.out;
  EXPECT_EQ(Lines(r.out, kInMain), 2) << r.out;
  EXPECT_EQ(Lines(r.out, "start:"), 1) << "the second start shows no form: " << r.out;
  const std::string log = Read(data / "server/server.log");
  EXPECT_EQ(Lines(log, "\"endpoint\":\"realNameAuth\""), 1) << log;
  EXPECT_EQ(Lines(log, "\"endpoint\":\"queryRealName\""), 1) << "asked once, before the form: " << log;
  EXPECT_EQ(Lines(log, "\"endpoint\":\"loginReport\",\"player\"") , 2) << log;
  EXPECT_EQ(Lines(log, "\"outcome\":\"not_verified\""), 1) << "the first query only: " << log;
  EXPECT_EQ(log.find(number.substr(0, 14)), std::string::npos);
  EXPECT_EQ(Read(data / "server/server.db").find(number.substr(0, 14)), std::string::npos);
  EXPECT_EQ(Read(data / "server/server.db").find(engine::Md5Hex(number)), std::string::npos)
      << "no unkeyed digest to try numbers against";
  EXPECT_EQ(Read(data / "dumpling.log").find(number.substr(0, 14)), std::string::npos);
}

}  // namespace
