// The prize wheel from the command line: a headless player opens it from the main page, spins,
// takes the prize and checks the record, across a restart.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/json.h"

namespace {

namespace fs = std::filesystem;

struct PlayResult {
  int code = -1;
  std::string out;
};

PlayResult Play(const std::string& script) {
  const fs::path dir = fs::temp_directory_path() / ("dumpling-roulette-cli-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "script.txt";
  std::ofstream(file) << script;
  const std::string cmd = std::string(DUMPLING_BIN) + " --headless --seed 7 --clock \"2026-05-04 10:00:00\"" +
                          " --host-adverts watch --script " + file.string() + " 2>/dev/null";
  PlayResult r;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::remove_all(dir);
  return r;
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
