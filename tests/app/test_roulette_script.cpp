// The prize wheel from the command line: a headless player opens it from the main page, spins,
// takes the prize and checks the record, across a restart.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "engine/json.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using PlayResult = test_support::RunResult;

PlayResult Play(const std::string& script) {
  const test_support::TempDir dir("roulette-cli");
  const fs::path file = dir / "script.txt";
  std::ofstream(file) << script;
  return test_support::Run(DUMPLING_BIN, {"--headless", "--seed", "7", "--clock", "2026-05-04 10:00:00",
                                          "--host-adverts", "watch", "--script", file.string()});
}

// The first record "print record" wrote; null when there is none.
engine::OrderedJson PrintedRecord(const std::string& out) {
  const auto start = out.find("\n{\n");
  const auto end = start == std::string::npos ? std::string::npos : out.find("\n}\n", start);
  if (end == std::string::npos) return nullptr;
  return engine::OrderedJson::parse(out.substr(start + 1, end - start + 1), nullptr, false);
}

// A new game starts under the first-play guide, which covers the page: followed to its end first.
const std::string kFollowTheGuide = "frames 1\n"
                                    "tap Main/UI/Guide/Overlay/Step1/GuideTaskBtn\n"
                                    "tap Main/UI/Guide/Overlay/Step2/Panel/GotoBuy\n"
                                    "tap Main/UI/Guide/Overlay/Step3/Panel/BuyBtn\n"
                                    "tap Main/UI/Guide/Overlay/Step4/Panel/ReceiveBtn\n"
                                    "tap Main/UI/Guide/Overlay/Step5/WithDrawBtn\n"
                                    "tap Main/UI/Views/ui_withdraw/Panel/CloseButton\n";
const std::string kPopup = "Main/UI/Views/ui_getreward/Panel/";

// From the main page to the wheel at rest with its prize offered (the offer's buttons held for the
// feed advert's time).
const std::string kSpin = kFollowTheGuide +
                          "tap Main/UI/MainPage/Right/RouletteBtn\n"
                          "wait 1s\n"
                          "expect record.RouletteData.TodayCount == 0\n"
                          "tap Main/UI/Views/ui_roulette/Panel/GoBtn\n"
                          "expect record.RouletteData.TodayCount == 1\n"
                          "wait 8s\n"
                          "print node " + kPopup + "GetBtn\n"
                          "print node " + kPopup + "RewardNum\n"
                          "print record\n";

}  // namespace

TEST(RouletteScript, APlayerSpinsTakesThePrizeAndTheRecordKeepsIt) {
  // The run is the same to the bit for the same seed, clock and script, so a first run tells
  // which prize the wheel stops on and the second one takes it.
  const PlayResult look = Play(kSpin);
  ASSERT_EQ(look.code, 0) << look.out;
  const bool plain = look.out.find("node " + kPopup + "GetBtn: active true") != std::string::npos;
  const auto at = look.out.find("node " + kPopup + "RewardNum: active true, label \"+");
  ASSERT_NE(at, std::string::npos) << "no prize offered:\n" << look.out;
  const long long amount = std::atoll(look.out.c_str() + look.out.find('+', at) + 1);
  ASSERT_GT(amount, 0) << look.out;
  const engine::OrderedJson before = PrintedRecord(look.out);
  ASSERT_TRUE(before.is_object()) << look.out;
  int task = -1;
  const engine::OrderedJson& tasks = before["TaskData"]["Tasks"];
  for (size_t i = 0; i < tasks.size(); ++i)
    if (tasks[i]["TaskId"] == "d_roulette_1") task = static_cast<int>(i);
  ASSERT_GE(task, 0) << "no daily roulette task in the record";

  const std::string counted = "expect record.TaskData.Tasks." + std::to_string(task) + ".Count == 1\n";
  const PlayResult take = Play(kSpin + counted + "tap " + kPopup + (plain ? "GetBtn" : "AdGetBtn") + "\n" +
                        "wait 2s\n"
                        "expect record.RouletteData.TodayCount == 1\n" + counted +
                        "restart\n"
                        "expect record.RouletteData.TodayCount == 1\n" + counted +
                        "print record\n");
  ASSERT_EQ(take.code, 0) << take.out;
  const auto second = take.out.find("\n{\n", take.out.find("\n}\n", take.out.find("\n{\n")));
  ASSERT_NE(second, std::string::npos) << take.out;
  const engine::OrderedJson after = PrintedRecord(take.out.substr(second));
  ASSERT_TRUE(after.is_object()) << take.out;
  const long long gold = after["Gold"].get<long long>() - before["Gold"].get<long long>();
  const long long money = after["Money"].get<long long>() - before["Money"].get<long long>();
  EXPECT_TRUE((gold == amount && money == 0) || (gold == 0 && money > 0))
      << "prize +" << amount << ": coins " << gold << ", cash " << money;
}

namespace {

// Every record "print record" wrote, in order.
std::vector<engine::OrderedJson> PrintedRecords(const std::string& out) {
  std::vector<engine::OrderedJson> records;
  for (size_t from = 0;;) {
    const auto start = out.find("\n{\n", from);
    if (start == std::string::npos) break;
    const auto end = out.find("\n}\n", start);
    if (end == std::string::npos) break;
    records.push_back(engine::OrderedJson::parse(out.substr(start + 1, end - start + 1), nullptr, false));
    from = end + 2;
  }
  return records;
}

int TaskIndex(const engine::OrderedJson& record, const std::string& id) {
  const engine::OrderedJson& tasks = record["TaskData"]["Tasks"];
  for (size_t i = 0; i < tasks.size(); ++i)
    if (tasks[i]["TaskId"] == id) return static_cast<int>(i);
  return -1;
}

struct RestartCase {
  const char* what;
  int spins;  // the spin closed on is the period's spins-th; the fourth is paid with a video
};

void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.what; }

class RouletteRestart : public ::testing::TestWithParam<RestartCase> {};

// The game closed one second after the go tap, while the wheel turns: at the next start the
// prize is offered again, taken it is paid once, and a further restart offers nothing more.
TEST_P(RouletteRestart, ThePrizeOfASpinCutShortIsPaidOnceAcrossRestarts) {
  const RestartCase c = GetParam();
  const std::string go = "tap Main/UI/Views/ui_roulette/Panel/GoBtn\n";
  // The spins before the last are turned down, so the script needs to know none of their prizes.
  std::string spins = kFollowTheGuide + "tap Main/UI/MainPage/Right/RouletteBtn\nwait 1s\n";
  for (int i = 1; i < c.spins; ++i) spins += go + "wait 8s\ntap " + kPopup + "CloseBtn\nwait 1s\n";
  spins += go + "wait 1s\nexpect record.RouletteData.TodayCount == " + std::to_string(c.spins) + "\n";

  // The same run to the bit up to the cut: a run that lets the wheel stop tells the prize.
  const PlayResult look = Play(spins + "wait 8s\nprint node " + kPopup + "GetBtn\nprint node " + kPopup +
                               "RewardNum\nprint record\n");
  ASSERT_EQ(look.code, 0) << look.out;
  const bool plain = look.out.find("node " + kPopup + "GetBtn: active true") != std::string::npos;
  const auto at = look.out.find("node " + kPopup + "RewardNum: active true, label \"+");
  ASSERT_NE(at, std::string::npos) << "no prize offered:\n" << look.out;
  const std::string amount = look.out.substr(at, look.out.find('"', look.out.find('+', at)) - at);

  const std::string spent = "expect record.RouletteData.TodayCount == " + std::to_string(c.spins) + "\n";
  const PlayResult run = Play(spins + "restart\n" + spent +
                              "wait 5s\n"
                              "print node " + kPopup + "RewardNum\n"
                              "print record\n"
                              "tap " + kPopup + (plain ? "GetBtn" : "AdGetBtn") + "\n"
                              "wait 2s\n" + spent +
                              "print record\n"
                              "restart\n"
                              "wait 5s\n" + spent +
                              "print node " + kPopup + "RewardNum\n"
                              "print record\n");
  ASSERT_EQ(run.code, 0) << run.out;
  const auto offered = run.out.find(amount);
  ASSERT_NE(offered, std::string::npos) << "the prize (" << amount << ") is not offered after the restart:\n" << run.out;
  EXPECT_EQ(run.out.find(amount, offered + 1), std::string::npos) << "offered again after it was taken:\n" << run.out;
  const std::vector<engine::OrderedJson> records = PrintedRecords(run.out);
  ASSERT_EQ(records.size(), 3u) << run.out;
  const engine::OrderedJson &offer = records[0], &taken = records[1], &again = records[2];
  const long long prize = std::atoll(amount.c_str() + amount.find('+') + 1);
  const long long gold = taken["Gold"].get<long long>() - offer["Gold"].get<long long>();
  const long long money = taken["Money"].get<long long>() - offer["Money"].get<long long>();
  EXPECT_TRUE((gold == prize && money == 0) || (gold == 0 && money > 0)) << "prize +" << prize << ": coins " << gold
                                                                          << ", cash " << money;
  EXPECT_EQ(again["Gold"], taken["Gold"]);
  EXPECT_EQ(again["Money"], taken["Money"]);
  EXPECT_FALSE(taken["RouletteData"]["Prize"]["Due"].get<bool>());
  // As often as in the run the game was not closed in.
  const engine::OrderedJson uncut = PrintedRecord(look.out);
  ASSERT_TRUE(uncut.is_object()) << look.out;
  const int task = TaskIndex(uncut, "d_roulette_1");
  ASSERT_GE(task, 0) << "no daily roulette task in the record";
  for (const engine::OrderedJson* r : {&offer, &taken, &again})
    EXPECT_EQ((*r)["TaskData"]["Tasks"][task]["Count"], uncut["TaskData"]["Tasks"][task]["Count"])
        << "the spin counts for tasks once";
}

INSTANTIATE_TEST_SUITE_P(Spins, RouletteRestart,
                         ::testing::Values(RestartCase{"free_spin", 1}, RestartCase{"advert_spin", 4}),
                         [](const ::testing::TestParamInfo<RestartCase>& p) { return std::string(p.param.what); });

}  // namespace
