// Cash-out end to end: the built game, headless, against the game server it embeds. A new player
// plays up to the first withdrawal tier the way a player does (the first-play guide, the day's
// sign-in, the guide-task chain, the level and clock-in rewards, with the bot collecting pickups
// and cleaning tables), opens the withdrawal screen, binds WeChat through the host's login and
// withdraws. Whatever the server's fault switches spoil, the record and the server's ledger must
// agree in the end: one payout, one debit, the server's advert coins in the record.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/json.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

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

// The host's answer to a WeChat login in these runs.
constexpr const char* kOpenId = "e2e-open";
constexpr const char* kUserId = "e2e-user";

// The first day starts at ten; a later session an hour after it, once the first day's play is over.
constexpr const char* kFirstDay = "2026-05-04 10:00:00";
constexpr const char* kLater = "2026-05-04 10:40:00";

struct Played {
  int code = -1;
  std::string out;
  std::vector<engine::OrderedJson> records;  // every "print record", in order
  std::vector<std::string> toasts;           // the toasts printed after the first record
};

// A printed record starts with a line "{" (perhaps the output's first) and ends with a line "}".
std::vector<engine::OrderedJson> PrintedRecords(const std::string& out) {
  std::vector<engine::OrderedJson> records;
  for (size_t at = out.find("\n{\n"); at != std::string::npos; at = out.find("\n{\n", at + 1)) {
    const size_t end = out.find("\n}\n", at);
    if (end == std::string::npos) break;
    records.push_back(engine::OrderedJson::parse(out.substr(at + 1, end - at + 1), nullptr, false));
    at = end;
  }
  return records;
}

std::vector<std::string> ToastsAfter(const std::string& out, size_t from) {
  std::vector<std::string> toasts;
  std::istringstream in(from == std::string::npos ? std::string() : out.substr(from));
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("toast: ")) toasts.push_back(line.substr(7));
  return toasts;
}

// The game, headless, seeded, with the cash-out player's habits and host, in `data`.
Played Play(const Folder& data, const char* clock, const Args& args, const std::string& script) {
  Write(data / "script.txt", script);
  const test_support::RunResult r = test_support::Run(
      DUMPLING_BIN, Args{"--headless", "--seed", "7", "--clock", clock, "--data-dir", data.string(), "--bot",
                         "collect,clean", "--set", std::string("host.wechat=") + kOpenId + ":" + kUserId} +
                        args + Args{"--script", (data / "script.txt").string()});
  Played p;
  p.code = r.code;
  p.out = "\n" + r.out;
  p.records = PrintedRecords(p.out);
  p.toasts = ToastsAfter(p.out, p.out.find("\n{\n"));
  return p;
}

// How long the game waits for a game-server answer where a test makes it give up: short, so the
// runs stay fast, and far above what the loopback server takes when nothing delays it.
const Args kShortWait = {"--set", "server.timeoutSeconds=2"};

// A fault-switch file for the embedded server, as the setting that hands it over.
Args Faults(const Folder& folder, const std::string& json) {
  if (json.empty()) return {};
  const std::string path = folder / "faults.json";
  Write(path, json);
  return {"--set", "server.faults=" + path};
}

// The game's own text for a key, as the toast shows it.
std::string Text(const std::string& key) {
  std::istringstream in(Read(std::string(DUMPLING_ASSETS_DIR) + "/Config/zhhans.txt"));
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(key + " = ")) return line.substr(key.size() + 3);
  ADD_FAILURE() << "no text " << key;
  return key;
}

struct LedgerRow {
  std::string withdrawId, amount, adCoin, outcome;
};

// The ledger as the server's operator prints it.
std::vector<LedgerRow> Ledger(const Folder& data, const std::string& player) {
  test_support::RunOptions both;
  both.errorsIntoOutput = true;
  const test_support::RunResult ran =
      test_support::Run(DUMPLING_SERVER_BIN, {"ledger", "--player", player, "--data-dir", data / "server"}, both);
  const std::string& out = ran.out;
  EXPECT_EQ(ran.code, 0) << out;
  std::vector<LedgerRow> rows;
  std::istringstream in(out);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) f.push_back(cell);
    if (f.size() == 5) rows.push_back({f[0], f[1], f[2], f[4]});
  }
  return rows;
}

struct ServerPlayer {
  int adCoin = -1;
  std::string wechatOpen, wechatUser;
};

ServerPlayer FindServerPlayer(const Folder& data, const std::string& player) {
  ServerPlayer found;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((data / "server/server.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT ad_coin, wechat_open, wechat_user FROM players WHERE player_id = ?", -1, &s,
                           nullptr) == SQLITE_OK) {
      sqlite3_bind_text(s, 1, player.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(s) == SQLITE_ROW)
        found = {sqlite3_column_int(s, 0), reinterpret_cast<const char*>(sqlite3_column_text(s, 1)),
                 reinterpret_cast<const char*>(sqlite3_column_text(s, 2))};
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return found;
}

// The server's decisions on `endpoint`, in the order its log has them.
std::vector<std::string> Outcomes(const Folder& data, const std::string& endpoint) {
  std::vector<std::string> out;
  const std::regex line("\"endpoint\":\"" + endpoint + "\",.*\"outcome\":\"([^\"]*)\"");
  std::istringstream in(Read(data / "server/server.log"));
  std::smatch m;
  for (std::string l; std::getline(in, l);)
    if (std::regex_search(l, m, line)) out.push_back(m[1].str());
  return out;
}

// The payout ids the game asked for, from its own log.
std::set<std::string> AskedIds(const Folder& data) {
  std::set<std::string> ids;
  const std::regex line(R"(\] withdraw ([0-9]+) \()");
  std::istringstream in(Read(data / "dumpling.log"));
  std::smatch m;
  for (std::string l; std::getline(in, l);)
    if (std::regex_search(l, m, line)) ids.insert(m[1].str());
  return ids;
}

std::string Str(const engine::OrderedJson& j, const char* key) {
  return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

// What the cash log says between two records: what came in and what was spent, in ten-thousandths.
struct CashLog {
  double credits = 0;
  std::vector<std::pair<double, int>> spends;  // (amount, source)
};

CashLog CashLogOf(const engine::OrderedJson& record) {
  CashLog log;
  if (!record.is_object() || !record.contains("RedRecordList")) return log;
  for (const auto& entry : record["RedRecordList"]) {
    const double rmb = entry.value("Rmb", 0.0);
    if (rmb >= 0) log.credits += rmb;
    else log.spends.emplace_back(rmb, entry.value("RedPocketType", -1));
  }
  return log;
}

double MoneyOf(const engine::OrderedJson& record) { return record.is_object() ? record.value("Money", 0.0) : 0; }

// How much money left the record between `before` and `after`, apart from what came in meanwhile.
double Debited(const engine::OrderedJson& before, const engine::OrderedJson& after) {
  return (CashLogOf(after).credits - CashLogOf(before).credits) - (MoneyOf(after) - MoneyOf(before));
}

// The source a withdrawal's spend carries in the cash log (EGetMoneyType::WithDraw).
constexpr int kWithDrawSource = 10;
constexpr double kTierOne = 3000;  // 0.3 yuan, the first tier
constexpr int kTierOneAdCoin = 3;

// From a new game to the main page with the first tier's cash, level and advert coins, about
// 21 minutes of play: the guide, the sign-in, the guide-task chain to the second table, the
// rewards of levels 2 and 3 and the first clock-in; the bot collects and cleans meanwhile.
const std::string kPlayToTierOne =
    "frames 1\n"
    "tap Main/UI/Guide/Overlay/Step1/GuideTaskBtn\n"
    "tap Main/UI/Guide/Overlay/Step2/Panel/GotoBuy\n"
    "tap Main/UI/Guide/Overlay/Step3/Panel/BuyBtn\n"
    "tap Main/UI/Guide/Overlay/Step4/Panel/ReceiveBtn\n"
    "tap Main/UI/Guide/Overlay/Step5/WithDrawBtn\n"
    "tap Main/UI/Views/ui_withdraw/Panel/CloseButton\n"
    // the day's sign-in pays cash
    "tap Main/UI/MainPage/Left/SignBtn\n"
    "wait 1s\n"
    "tap Main/UI/Views/ui_sign/Panel/SignBtn\n"
    "wait 5s\n"
    "tap Main/UI/Views/ui_getreward/Panel/GetBtn\n"
    "wait 3s\n"
    "tap Main/UI/Views/ui_reward/Panel/SureButton\n"
    "frames 1\n"
    "tap Main/UI/Views/ui_sign/Panel/CloseBtn\n"
    // the guide-task chain: the second dish (cash), the staff's second level, the second table (cash)
    "wait 90s\n"
    "tap Main/UI/MainPage/GuideTaskBtn\n"
    "wait 1s\n"
    "tap Main/UI/Views/ui_guidetask/Panel/GotoBtn\n"
    "wait 1s\n"
    "tap Main/UI/Views/ui_manageshow/Panel/Btns/Buy/BuyBtn\n"
    "wait 1s\n"
    "tap Main/UI/Views/ui_guidetask/Panel/ReceiveBtn\n"
    "wait 2m\n"
    "tap Main/UI/MainPage/GuideTaskBtn\n"
    "wait 1s\n"
    "tap Main/UI/Views/ui_guidetask/Panel/GotoBtn\n"
    "wait 1s\n"
    "tap Main/UI/Views/ui_manage/Panel/Pages/Staff/Upgrade\n"
    "wait 1s\n"
    "tap Main/UI/Views/ui_manage/Panel/CloseBtn\n"
    "wait 1s\n"
    "tap Main/UI/Views/ui_guidetask/Panel/ReceiveBtn\n"
    "wait 8m\n"
    "tap Main/UI/MainPage/GuideTaskBtn\n"
    "wait 1s\n"
    "tap Main/UI/Views/ui_guidetask/Panel/GotoBtn\n"
    "wait 1s\n"
    "tap Main/UI/Views/ui_manageshow/Panel/Btns/Buy/BuyBtn\n"
    "wait 1s\n"
    "tap Main/UI/Views/ui_manageshow/Panel/CloseBtn\n"
    "wait 1s\n"
    "tap Main/UI/Views/ui_guidetask/Panel/ReceiveBtn\n"
    "wait 1s\n"
    // level 2's reward (cash)
    "tap Main/UI/MainPage/Left/LevelUpBtn\n"
    "wait 1s\n"
    "tap Main/UI/Views/ui_levelupreward/Panel/Scroll/Content/Item(Clone)#1/GetBtn\n"
    "wait 5s\n"
    "tap Main/UI/Views/ui_getreward/Panel/GetBtn\n"
    "wait 3s\n"
    "tap Main/UI/Views/ui_reward/Panel/SureButton\n"
    "wait 1s\n"
    "tap Main/UI/Views/ui_levelupreward/Panel/CloseBtn\n"
    "wait 1s\n"
    // ten more minutes: level 4; then level 3's reward (cash) and the first clock-in (cash)
    "wait 10m\n"
    "tap Main/UI/MainPage/Left/LevelUpBtn\n"
    "wait 1s\n"
    "tap Main/UI/Views/ui_levelupreward/Panel/Scroll/Content/Item(Clone)#2/GetBtn\n"
    "wait 5s\n"
    "tap Main/UI/Views/ui_getreward/Panel/GetBtn\n"
    "wait 3s\n"
    "tap Main/UI/Views/ui_reward/Panel/SureButton\n"
    "wait 1s\n"
    "tap Main/UI/Views/ui_levelupreward/Panel/CloseBtn\n"
    "wait 1s\n"
    "tap Main/UI/MainPage/Left/ClockBtn\n"
    "wait 1s\n"
    "tap Main/UI/Views/ui_clock/Panel/Rows/Content/Row(Clone)#1/GetBtn\n"
    "wait 5s\n"
    "tap Main/UI/Views/ui_getreward/Panel/GetBtn\n"
    "wait 3s\n"
    "tap Main/UI/Views/ui_reward/Panel/SureButton\n"
    "wait 1s\n"
    "tap Main/UI/Views/ui_clock/Panel/CloseBtn\n"
    "wait 1s\n"
    "expect record.PlayerLevel >= 4\n"
    "expect record.Money >= 3000\n"
    "expect record.AdCoin >= 3\n";

// Back on a later session: the offline income is closed once its button shows.
const std::string kComeBack = "wait 5s\n"
                              "tap Main/UI/Views/ui_offlineincome/Panel/CloseBtn\n"
                              "wait 1s\n";

// The withdrawal screen from the main page; what the toasts said so far is read and put aside, and
// the record before the cash-out printed.
const std::string kOpenTheScreen = "tap Main/UI/MainPage/Top/WithDrawBtn\n"
                                   "wait 1s\n"
                                   "print toasts\n"
                                   "print record\n";

// The screen's button with the first choice (the first tier) selected, and the frames the
// answers take. Unbound, the press starts the binding instead.
const std::string kPress = "tap Main/UI/Views/ui_withdraw/Panel/GetMoneyBtn\n"
                           "frames 2\n";
const std::string kDone = "print toasts\n"
                          "print record\n";

std::string Guid(const Played& p) { return p.records.empty() ? std::string() : Str(p.records.back(), "GUID"); }

// One payout of the first tier, once, and the record and the server at one.
void ExpectPaidOnce(const Folder& data, const Played& p, const engine::OrderedJson& before) {
  ASSERT_FALSE(p.records.empty()) << p.out;
  const engine::OrderedJson& after = p.records.back();
  const std::string player = Guid(p);
  EXPECT_EQ(Debited(before, after), kTierOne) << "the money is debited once, by the tier's amount";
  const CashLog log = CashLogOf(after);
  ASSERT_EQ(log.spends.size(), 1u) << after.dump();
  EXPECT_EQ(log.spends[0], std::make_pair(-kTierOne, kWithDrawSource));
  const engine::OrderedJson& withdrawals = after["WithDrawData"];
  EXPECT_EQ(withdrawals["WithDrawList"].dump(), R"([{"id":1,"count":1}])");
  EXPECT_EQ(withdrawals["WithDrawRecordList"].size(), 1u);

  const std::vector<LedgerRow> ledger = Ledger(data, player);
  ASSERT_EQ(ledger.size(), 1u);
  EXPECT_EQ(ledger[0].withdrawId, "101");
  EXPECT_EQ(ledger[0].amount, "0.30");
  EXPECT_EQ(ledger[0].adCoin, std::to_string(kTierOneAdCoin));
  EXPECT_EQ(ledger[0].outcome, "paid");
  EXPECT_EQ(after.value("AdCoin", -1), FindServerPlayer(data, player).adCoin) << "the server's advert coins";
  EXPECT_EQ(AskedIds(data), std::set<std::string>{"101"}) << "only the first tier's first withdrawal was asked for";
}

// Nothing left the record between `before` and `after`.
void ExpectNotDebited(const engine::OrderedJson& before, const engine::OrderedJson& after) {
  EXPECT_EQ(Debited(before, after), 0);
  EXPECT_TRUE(CashLogOf(after).spends.empty()) << after.dump();
  EXPECT_TRUE(after["WithDrawData"]["WithDrawList"].empty());
  EXPECT_TRUE(after["WithDrawData"]["WithDrawRecordList"].empty());
}

TEST(CashOutFlow, ANewPlayerBindsWithdrawsTheFirstTierAndTheLedgerAgrees) {
  Folder data("first-tier");
  const Played p = Play(data, kFirstDay, {}, kPlayToTierOne + kOpenTheScreen + kPress +
                                                 "expect record.BindWeChat == true\n" + kPress + kDone);
  ASSERT_EQ(p.code, 0) << p.out;
  ASSERT_EQ(p.records.size(), 2u) << p.out;
  const engine::OrderedJson& before = p.records[0];
  EXPECT_GE(MoneyOf(before), kTierOne);
  EXPECT_EQ(before.value("BindWeChat", true), false) << "a new player is not bound";
  // One toast for the binding and one for the payout: the screen and WeChatUtil do not both cheer.
  EXPECT_EQ(p.toasts, (std::vector<std::string>{Text("BindedWeChat_Success"), Text("withdraw_success")}));
  ExpectPaidOnce(data, p, before);
  const engine::OrderedJson& after = p.records[1];
  EXPECT_EQ(after.value("AdCoin", -1), before.value("AdCoin", -1) - kTierOneAdCoin) << "the server took the coins";
  EXPECT_EQ(Str(after, "OpenId"), kOpenId);
  EXPECT_EQ(Str(after, "UserId"), kUserId);
  const ServerPlayer server = FindServerPlayer(data, Guid(p));
  EXPECT_EQ(server.wechatOpen, kOpenId);
  EXPECT_EQ(server.wechatUser, kUserId);
  EXPECT_EQ(Outcomes(data, "withdraw"), std::vector<std::string>{"paid"});
}

// A fault switch spoils the first answer of one request. The session it happens in ends with the
// failure toast, nothing debited and the ledger as the server left it; a later session's retry pays
// once, the first answer replayed where the server had already paid. A binding the server made
// though its answer was lost reaches the record with the later session's connect.
struct FaultCase {
  const char* name;
  std::string faults;      // the switch file of the first session
  Args args = {};          // more options of the first session
  bool bind = false;       // the binding fails, not the payout
  bool committed = false;  // the server paid (or bound) before the answer was spoiled
};

TEST(CashOutFlow, EveryFaultSwitchFailsVisiblyDebitsNothingAndALaterRetryPaysOnce) {
  const auto withdraw = [](const char* fault) {
    return std::string(R"({"endpoints": {"withdraw": {"fault": ")") + fault + R"(", "times": 1}}})";
  };
  const auto bind = [](const char* fault) {
    return std::string(R"({"endpoints": {"bindwechat": {"fault": ")") + fault + R"(", "times": 1}}})";
  };
  const FaultCase cases[] = {
      {"withdraw: HTTP 500", withdraw("http_500")},
      {"withdraw: refused", withdraw("refuse")},
      {"withdraw: an empty answer", withdraw("empty_body"), {}, false, true},
      {"withdraw: a garbled answer", withdraw("garbled"), {}, false, true},
      {"withdraw: the answer under another key", withdraw("wrong_key"), {}, false, true},
      {"withdraw: the connection dropped after the payout", withdraw("drop_after_commit"), {}, false, true},
      // The server pays once its delay is over, after the client has given up waiting.
      {"withdraw: an answer later than the client waits", R"({"endpoints": {"withdraw": {"delay_ms": 5000, "times": 1}}})",
       kShortWait, false, true},
      {"bindwechat: HTTP 500", bind("http_500"), {}, true},
      {"bindwechat: refused", bind("refuse"), {}, true},
      {"bindwechat: an empty answer", bind("empty_body"), {}, true, true},
      {"bindwechat: a garbled answer", bind("garbled"), {}, true, true},
      {"bindwechat: the answer under another key", bind("wrong_key"), {}, true, true},
      {"bindwechat: the connection dropped after the binding", bind("drop_after_commit"), {}, true, true},
      {"the host's login answer without its colon", "", {"--set", "host.wechat=e2e-open-e2e-user"}, true},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    Folder data("fault");
    // The first session: play, bind, withdraw; the fault spoils one of the two.
    const std::string firstTry = c.bind ? kPress : kPress + kPress;
    const Played first =
        Play(data, kFirstDay, Faults(data, c.faults) + c.args, kPlayToTierOne + kOpenTheScreen + firstTry + kDone);
    ASSERT_EQ(first.code, 0) << first.out;
    ASSERT_EQ(first.records.size(), 2u) << first.out;
    const std::string player = Guid(first);
    if (c.bind) {
      EXPECT_EQ(first.toasts, std::vector<std::string>{Text("BindedWeChat_Fail")});
      EXPECT_EQ(first.records[1].value("BindWeChat", true), false);
    } else {
      EXPECT_EQ(first.toasts, (std::vector<std::string>{Text("BindedWeChat_Success"), Text("withdraw_fail")}));
    }
    ExpectNotDebited(first.records[0], first.records[1]);
    EXPECT_EQ(Ledger(data, player).size(), c.committed && !c.bind ? 1u : 0u);
    if (c.bind) {
      EXPECT_EQ(FindServerPlayer(data, player).wechatOpen, c.committed ? kOpenId : "");
    }

    // Later, with the server well again: one press for the payout, after one for the binding where
    // the server does not know it yet.
    const bool bindFirst = c.bind && !c.committed;
    const std::string retry = bindFirst ? kPress + kPress : kPress;
    const Played later = Play(data, kLater, {}, kComeBack + kOpenTheScreen + retry + kDone);
    ASSERT_EQ(later.code, 0) << later.out;
    ASSERT_EQ(later.records.size(), 2u) << later.out;
    EXPECT_EQ(later.records[0].value("BindWeChat", false), !bindFirst);
    std::vector<std::string> toasts;
    if (bindFirst) toasts.push_back(Text("BindedWeChat_Success"));
    toasts.push_back(Text("withdraw_success"));
    EXPECT_EQ(later.toasts, toasts);
    ExpectPaidOnce(data, later, first.records[0]);
    const std::vector<std::string> outcomes = Outcomes(data, "withdraw");
    ASSERT_FALSE(outcomes.empty());
    EXPECT_EQ(outcomes.back(), c.committed && !c.bind ? "replayed" : "paid") << "the retry asks for the same id";
  }
}

// The reply is lost after the server paid (the connection closes mid-answer; the client gives up on
// it at once, and would after the short wait at the latest): the player sees the failure, presses
// again in the same session, the same id goes out, the server replays its yes and the record is
// debited once.
TEST(CashOutFlow, AReplyLostAfterThePayoutIsRetriedWithTheSameIdAndDebitedOnce) {
  Folder data("dropped");
  const Played p = Play(data, kFirstDay,
                        Faults(data, R"({"endpoints": {"withdraw": {"fault": "drop_after_commit", "times": 1}}})") +
                            kShortWait,
                        kPlayToTierOne + kOpenTheScreen + kPress + kPress + "print record\n" + kPress + kDone);
  ASSERT_EQ(p.code, 0) << p.out;
  ASSERT_EQ(p.records.size(), 3u) << p.out;
  EXPECT_EQ(p.toasts,
            (std::vector<std::string>{Text("BindedWeChat_Success"), Text("withdraw_fail"), Text("withdraw_success")}));
  ExpectNotDebited(p.records[0], p.records[1]);
  ExpectPaidOnce(data, p, p.records[0]);
  EXPECT_EQ(Outcomes(data, "withdraw"), (std::vector<std::string>{"paid fault:drop_after_commit", "replayed"}));
}

// Two taps before the answer: the first disables the button, so one request goes out and one debit
// is made, with one toast.
TEST(CashOutFlow, ADoubleTapSendsOneRequestAndDebitsOnce) {
  Folder data("double-tap");
  const Played p = Play(data, kFirstDay, {},
                        kPlayToTierOne + kOpenTheScreen + kPress +
                            "double-tap Main/UI/Views/ui_withdraw/Panel/GetMoneyBtn\nframes 2\n" + kDone);
  ASSERT_EQ(p.code, 0) << p.out;
  ASSERT_EQ(p.records.size(), 2u) << p.out;
  EXPECT_EQ(p.toasts, (std::vector<std::string>{Text("BindedWeChat_Success"), Text("withdraw_success")}));
  ExpectPaidOnce(data, p, p.records[0]);
  EXPECT_EQ(Outcomes(data, "withdraw"), std::vector<std::string>{"paid"});
}

}  // namespace
