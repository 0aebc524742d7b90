// The headless player as a player of the command line uses it: the built binary, run twice.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/json.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using test_support::RunResult;

// `errors`: stderr is read too.
RunResult RunGame(std::vector<std::string> args, const std::string& script = {}, bool errors = false) {
  const test_support::TempDir dir("cli");
  args.insert(args.begin(), {"--headless", "--seed", "7", "--clock", "2026-05-04 10:00:00"});
  if (!script.empty()) {
    const fs::path file = dir / "script.txt";
    std::ofstream(file) << script;
    args.insert(args.end(), {"--script", file.string()});
  }
  test_support::RunOptions options;
  options.errorsIntoOutput = errors;
  return test_support::Run(DUMPLING_BIN, args, options);
}

TEST(HeadlessPlayer, SameSeedClockAndScriptGiveTheSameOutput) {
  const RunResult a = RunGame({"--for", "5m", "--bot", "collect"});
  const RunResult b = RunGame({"--for", "5m", "--bot", "collect"});
  ASSERT_EQ(a.code, 0) << a.out;
  EXPECT_EQ(a.out, b.out);
  EXPECT_NE(a.out.find("summary: game time 300.0 s, frames 18000"), std::string::npos) << a.out;
  EXPECT_EQ(a.out.find("customers served 0,"), std::string::npos) << a.out;
}

TEST(HeadlessPlayer, ScriptsDriveAndCheckTheGame) {
  const RunResult r = RunGame({}, "wait 3m\n"
                              "expect record.PlayerLevel >= 1\n"
                              "expect record.NickName != nobody\n"
                              "tap-all EatingMoney\n"
                              "expect record.Gold > 0\n"
                              "expect record.LoginDateTime == \"2026-05-04 10:00:00\"\n"
                              "print node Main\n"
                              "restart\n"
                              "expect record.IsNewPlayer == false\n");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("node Main: active true"), std::string::npos) << r.out;
}

TEST(HeadlessPlayer, FailuresSayWhatWasFound) {
  struct Case { const char* script; const char* says; };
  for (const Case& c : {Case{"expect record.Gold > 99999999\n", "expectation failed: record.Gold is "},
                        Case{"expect record.NoSuchField == 1\n", "does not exist"},
                        Case{"tap Main/No/Such/Button\n", "no node Main/No/Such/Button"},
                        Case{"wait soon\n", "wait wants a duration"},
                        Case{"dance\n", "unknown command"}}) {
    SCOPED_TRACE(c.script);
    const RunResult r = RunGame({}, c.script);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

// The number in "customers served N," of the summary line; -1 when there is none.
long long Served(const std::string& out) {
  const auto at = out.find("customers served ");
  return at == std::string::npos ? -1 : std::atoll(out.c_str() + at + 17);
}

// The starting table gets dirty after ten meals and takes nobody until it is cleaned: the
// cleaning player keeps it serving, through the cleaning view and its video.
TEST(HeadlessPlayer, TheCleaningPlayerKeepsTheTableServing) {
  const RunResult collect = RunGame({"--for", "30m", "--bot", "collect"});
  const RunResult clean = RunGame({"--for", "30m", "--bot", "collect,clean"},
                                  "expect record.RestaurantData.TableList.0.DirtyDegree < 10\n");
  ASSERT_EQ(collect.code, 0) << collect.out;
  ASSERT_EQ(clean.code, 0) << clean.out;
  EXPECT_LE(Served(collect.out), 12) << collect.out;
  EXPECT_GT(Served(clean.out), 5 * Served(collect.out)) << clean.out;
  // Cleaning is a habit of its own.
  const RunResult alone = RunGame({"--for", "30m", "--bot", "clean"});
  ASSERT_EQ(alone.code, 0) << alone.out;
  EXPECT_GT(Served(alone.out), 5 * Served(collect.out)) << alone.out;
}

TEST(HeadlessPlayer, TheBotTakesOnlyHabitsItKnows) {
  for (const char* bad : {"dance", "collect,dance", "", ","}) {
    SCOPED_TRACE(bad);
    const RunResult r = RunGame({"--for", "1s", "--bot", bad}, {}, true);
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find("--bot wants collect, clean or both as collect,clean"), std::string::npos) << r.out;
  }
}

// The report comes after the summary, with what the kernel counted for the process.
TEST(HeadlessPlayer, TheIoReportFollowsTheSummary) {
  const RunResult r = RunGame({"--for", "1m", "--bot", "collect,clean", "--report-io"});
  ASSERT_EQ(r.code, 0) << r.out;
  const auto summary = r.out.find("summary:");
  const auto report = r.out.find("report: wchar ");
  ASSERT_NE(summary, std::string::npos) << r.out;
  ASSERT_NE(report, std::string::npos) << r.out;
  EXPECT_LT(summary, report);
  long long wchar = 0, written = 0, rchar = 0, read = 0, rss = 0;
  ASSERT_EQ(std::sscanf(r.out.c_str() + report,
                        "report: wchar %lld B, write_bytes %lld B, rchar %lld B, read_bytes %lld B, peak RSS %lld KB",
                        &wchar, &written, &rchar, &read, &rss),
            5)
      << r.out;
  EXPECT_GT(wchar, 0);   // every meal is saved
  EXPECT_GT(rss, 1000);  // the game and its scene take megabytes
  EXPECT_EQ(RunGame({"--for", "1m"}).out.find("report:"), std::string::npos);
}

// A new game starts under the first-play guide, which covers the page: these lines follow it to
// its end, as a player would.
const std::string kFollowTheGuide = "frames 1\n"
                                    "tap Main/UI/Guide/Overlay/Step1/GuideTaskBtn\n"
                                    "tap Main/UI/Guide/Overlay/Step2/Panel/GotoBuy\n"
                                    "tap Main/UI/Guide/Overlay/Step3/Panel/BuyBtn\n"
                                    "tap Main/UI/Guide/Overlay/Step4/Panel/ReceiveBtn\n"
                                    "tap Main/UI/Guide/Overlay/Step5/WithDrawBtn\n"
                                    "tap Main/UI/Views/ui_withdraw/Panel/CloseButton\n";

}  // namespace

// A tap lands where a finger would: what lies on top takes it; a toggle flips; a path reaches the
// n-th of several same-named nodes.
TEST(HeadlessPlayer, TapsAndPathsAsAPlayerSeesTheScreen) {
  struct Case {
    const char* what;
    std::string script;
    bool passes;
    const char* says;
  };
  const Case cases[] = {
      {"the guide covers the page", "frames 1\ntap Main/UI/MainPage/Bottom/ManageBtn\n", false,
       "Main/UI/MainPage/Bottom/ManageBtn is covered by a blocker"},
      {"a popup's shade covers the page",
       kFollowTheGuide + "tap Main/UI/MainPage/Right/ChargeIncomBtn\ntap Main/UI/MainPage/Left/TaskBtn\n", false,
       "Main/UI/MainPage/Left/TaskBtn is covered by a blocker"},
      {"the guide followed frees the page",
       kFollowTheGuide + "tap Main/UI/MainPage/Right/ChargeIncomBtn\nexpect record.InGuide == false\n", true, ""},
      {"a toggle flips",
       kFollowTheGuide + "tap Main/UI/MainPage/Top/HeadBtn\nwait 1s\n"
                         "tap Main/UI/Views/ui_usercenter/Panel/MusicRow/MusicToggle\n"
                         "print node Main/UI/Views/ui_usercenter/Panel/MusicRow/MusicToggle\n",
       true, "MusicToggle: active true, toggle off"},
      {"the n-th of same-named nodes", "wait 60s\nprint node Main/Floor/Sort/CustomerObj(Clone)#2\n", true,
       "node Main/Floor/Sort/CustomerObj(Clone)#2: active true"},
      {"past the last of them", "wait 60s\nprint node Main/Floor/Sort/CustomerObj(Clone)#99\n", false,
       "no node Main/Floor/Sort/CustomerObj(Clone)#99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = RunGame({}, c.script);
    EXPECT_EQ(r.code == 0, c.passes) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

namespace {

// The shop's layout, read for the paths a player's taps take through it: the fields its components bind,
// whatever its nodes are called. Nothing when the layout does not parse or lacks a field the taps need.
struct ShopPaths {
  std::string decorationItem;  // the first item of the strip of row `row`
  std::string buyBtn;          // the embedded item popup's buy button
};

const engine::OrderedJson* FindComponent(const engine::OrderedJson& node, const std::string& type) {
  if (auto components = node.find("components"); components != node.end() && components->is_array())
    for (const auto& c : *components)
      if (c.is_object() && c.contains("type") && c["type"] == type) return &c;
  if (auto children = node.find("children"); children != node.end() && children->is_array())
    for (const auto& child : *children)
      if (const engine::OrderedJson* found = FindComponent(child, type)) return found;
  return nullptr;
}

std::string Text(const engine::OrderedJson* c, const char* member) {
  return c != nullptr && c->contains(member) && (*c)[member].is_string() ? (*c)[member].get<std::string>() : "";
}

std::string Last(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// `path` below `parent`, or the whole of it when it is not under it.
std::string Below(const std::string& path, const std::string& parent) {
  if (path == parent) return "";
  if (path.rfind(parent + "/", 0) == 0) return path.substr(parent.size());
  return "/" + path;
}

std::optional<ShopPaths> Shop(int stripNumber) {
  std::ifstream in(std::string(DUMPLING_ASSETS_DIR) + "/scenes/views/ui_manage.json");
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  const engine::OrderedJson view = engine::OrderedJson::parse(text.str(), nullptr, false);
  if (view.is_discarded()) return std::nullopt;
  const auto name = view.find("name");
  const std::string base =
      "Main/UI/Views/" + (name != view.end() && name->is_string() ? name->get<std::string>() : "ui_manage") + "/";
  const engine::OrderedJson* decorations = FindComponent(view, "DecorationView");
  const engine::OrderedJson* strip = FindComponent(view, "DecorationScroll");
  const engine::OrderedJson* item = FindComponent(view, "DecorationItem");
  const engine::OrderedJson* manage = FindComponent(view, "ManageView");
  const engine::OrderedJson* show = FindComponent(view, "ManageShowView");
  const std::string stripTemplate = Text(decorations, "DecorationScrollObj");
  const std::string itemTemplate = Text(strip, "ItemObj");
  const std::string content = Text(strip, "Content");
  if (stripTemplate.empty() || itemTemplate.empty() || content.empty() || Text(show, "BuyBtn").empty()) return std::nullopt;
  ShopPaths paths;
  paths.decorationItem = base + Text(decorations, "DecorationContent") + "/" + Last(stripTemplate) + "(Clone)#" +
                         std::to_string(stripNumber) + Below(content, stripTemplate) + "/" + Last(itemTemplate) +
                         "(Clone)#1" + Below(Text(item, "Btn"), itemTemplate);
  const std::string showAt = Text(manage, "ManageShowView");
  paths.buyBtn = base + (Text(show, "BuyBtn").rfind(showAt, 0) == 0 || showAt.empty() ? Text(show, "BuyBtn")
                                                                                       : showAt + "/" + Text(show, "BuyBtn"));
  return paths;
}

}  // namespace

// The first quarter of an hour of a new player: the guide, the floor earning (tables cleaned and
// the till emptied as they fill), then the second table bought in the shop, and both tables
// serving.
TEST(HeadlessPlayer, ANewPlayerFollowsTheGuideAndOpensASecondTable) {
  const std::optional<ShopPaths> shop = Shop(3);  // the second dining table is decoration row 3
  ASSERT_TRUE(shop) << "the shop's layout (scenes/views/ui_manage.json) does not parse or lacks the fields its "
                       "components bind: nothing to buy the second table with";
  std::string script = kFollowTheGuide;
  for (int i = 0; i < 4; ++i) {
    script += "wait 3m\n"
              "tap Main/Floor/Tables/Table1/Content/CleanBtn\n"
              "wait 3s\n"
              "tap Main/UI/Views/ui_cleantable/Panel/CleanObj/CleanBtn\n"
              "wait 5s\n"
              "tap Main/UI/Views/ui_cleantable/Panel/RewardObj/GetBtn\n"
              "tap Main/UI/MainPage/Right/ChargeIncomBtn\n"
              "wait 3s\n"
              "tap Main/UI/Views/ui_charge/Panel/GetBtn\n";
  }
  script += "expect record.Gold >= 1600\n"
            "tap Main/UI/MainPage/Bottom/ManageBtn\n"
            "wait 1s\n"
            "tap " + shop->decorationItem + "\n"
            "wait 1s\n"
            "tap " + shop->buyBtn + "\n"
            "expect record.RestaurantData.TableList.1.Unlock == true\n"
            "expect record.Gold >= 0\n"
            "wait 2m\n"
            "expect record.RestaurantData.TableList.0.Unlock == true\n"
            "expect record.RestaurantData.TableList.1.DirtyDegree > 0\n";
  const RunResult r = RunGame({"--bot", "collect"}, script);
  EXPECT_EQ(r.code, 0) << script << r.out;
}

// The task screen from the main page: double profit once (a watched video), then that daily task's
// reward from its row, taken without the video; the chain's next link and the daily-task counter
// move on, and the record says so.
TEST(HeadlessPlayer, ATaskRewardIsTakenFromTheTaskScreen) {
  const std::string script = kFollowTheGuide +
                             "tap Main/UI/MainPage/Bottom/DoubleProfitBtn\n"
                             "wait 3s\n"
                             "tap Main/UI/Views/ui_doubleprofit/Panel/DoubleBtn\n"
                             "wait 2s\n"
                             "tap Main/UI/Views/ui_doubleprofit/Panel/CloseBtn\n"
                             "tap Main/UI/MainPage/Left/TaskBtn\n"
                             "wait 1s\n"
                             // The finished task stands first.
                             "tap Main/UI/Views/ui_task/Panel/Scroll/Content/Item(Clone)#1/GetBtn\n"
                             "wait 3s\n"
                             "tap Main/UI/Views/ui_getreward/Panel/SmallGetBtn\n"
                             "expect record.TaskData.Tasks.0.TaskId == d_double_1\n"
                             "expect record.TaskData.Tasks.0.Rewarded == true\n"
                             "expect record.TaskData.Tasks.13.TaskId == d_daily_1\n"
                             "expect record.TaskData.Tasks.13.Count == 1\n"
                             "wait 3s\n"
                             "tap Main/UI/Views/ui_reward/Panel/SureButton\n"
                             "restart\n"
                             "expect record.TaskData.Tasks.0.Rewarded == true\n";
  const RunResult r = RunGame({}, script);
  EXPECT_EQ(r.code, 0) << script << r.out;
}

// The level-up rewards from the main page after a quarter of an hour at the till: level 2's reward
// is taken from the first row, and the record keeps it.
TEST(HeadlessPlayer, ALevelRewardIsTakenFromTheLevelUpScreen) {
  const std::string script = kFollowTheGuide +
                             "wait 12m\n"
                             "expect record.PlayerLevel >= 2\n"
                             "tap Main/UI/MainPage/Left/LevelUpBtn\n"
                             "wait 1s\n"
                             "tap Main/UI/Views/ui_levelupreward/Panel/Scroll/Content/Item(Clone)#1/GetBtn\n"
                             "wait 3s\n"
                             "tap Main/UI/Views/ui_getreward/Panel/GetBtn\n"
                             "expect record.LevelUpRewardData.RewardRecords.0 == 2\n"
                             "wait 3s\n"
                             "tap Main/UI/Views/ui_reward/Panel/SureButton\n"
                             "restart\n"
                             "expect record.LevelUpRewardData.RewardRecords.0 == 2\n";
  const RunResult r = RunGame({"--bot", "collect,clean"}, script);
  EXPECT_EQ(r.code, 0) << script << r.out;
}

// The sign-in screen from the main page: the first day's reward taken through the popup, the day
// signed and stored; the same day offers nothing more.
TEST(HeadlessPlayer, APlayerSignsInFromTheMainPage) {
  const std::string script = kFollowTheGuide +
                             "expect record.SignData.SignCount == 0\n"
                             "tap Main/UI/MainPage/Left/SignBtn\n"
                             "wait 1s\n"
                             "tap Main/UI/Views/ui_sign/Panel/SignBtn\n"
                             "wait 3s\n"
                             "tap Main/UI/Views/ui_getreward/Panel/GetBtn\n"
                             "expect record.SignData.SignCount == 1\n"
                             "expect record.SignData.LastSignTime > 0\n"
                             "wait 3s\n"
                             "tap Main/UI/Views/ui_reward/Panel/SureButton\n"
                             "wait 1s\n"
                             "print node Main/UI/Views/ui_sign/Panel/Calendar/Content/Day(Clone)#2/SelectBg\n"
                             "restart\n"
                             "expect record.SignData.SignCount == 1\n";
  const RunResult r = RunGame({}, script);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("Day(Clone)#2/SelectBg: active false"), std::string::npos) << r.out;
}

// The clock-in screen from the main page: two watched videos clock the day in, and the one-day
// milestone is taken once and stored.
TEST(HeadlessPlayer, APlayerClocksInAndTakesTheFirstMilestone) {
  const std::string script = kFollowTheGuide +
                             "tap Main/UI/MainPage/Bottom/DoubleProfitBtn\n"
                             "wait 3s\n"
                             "tap Main/UI/Views/ui_doubleprofit/Panel/DoubleBtn\n"
                             "wait 5s\n"
                             "tap Main/UI/Views/ui_doubleprofit/Panel/DoubleBtn\n"
                             "wait 5s\n"
                             "tap Main/UI/Views/ui_doubleprofit/Panel/CloseBtn\n"
                             "wait 2s\n"
                             "expect record.ClockData.ClockCount == 1\n"
                             "tap Main/UI/MainPage/Left/ClockBtn\n"
                             "wait 1s\n"
                             "tap Main/UI/Views/ui_clock/Panel/Rows/Content/Row(Clone)#1/GetBtn\n"
                             "wait 3s\n"
                             "tap Main/UI/Views/ui_getreward/Panel/GetBtn\n"
                             "expect record.ClockData.Rewarded.0 == 1\n"
                             "wait 3s\n"
                             "tap Main/UI/Views/ui_reward/Panel/SureButton\n"
                             "wait 1s\n"
                             "print node Main/UI/Views/ui_clock/Panel/Rows/Content/Row(Clone)#1/GotObj\n"
                             "restart\n"
                             "expect record.ClockData.Rewarded.0 == 1\n";
  const RunResult r = RunGame({}, script);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("Row(Clone)#1/GotObj: active true"), std::string::npos) << r.out;
}
