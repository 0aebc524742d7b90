// The headless player's --host-adverts option, from the command line as a player types it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/temp_dir.h"

namespace {

using GameRun = test_support::RunResult;
using test_support::Args;

// Standard output and standard error together.
GameRun Game(Args args) {
  args.insert(args.begin(), {"--headless", "--seed", "3", "--clock", "2026-05-04 10:00:00"});
  test_support::RunOptions both;
  both.errorsIntoOutput = true;
  return test_support::Run(DUMPLING_BIN, args, both);
}

// Runs `script` (one command a line) through --script.
GameRun Script(Args args, const std::string& script) {
  const test_support::TempDir dir("adverts");
  std::ofstream(dir / "script.txt") << script;
  args.insert(args.end(), {"--script", (dir / "script.txt").string()});
  return Game(args);
}

// A new game starts under the first-play guide, which covers the page: these lines take it to its
// end, as a player would.
constexpr const char* kFollowTheGuide = "frames 1\n"
                                        "tap Main/UI/Guide/Overlay/Step1/GuideTaskBtn\n"
                                        "tap Main/UI/Guide/Overlay/Step2/Panel/GotoBuy\n"
                                        "tap Main/UI/Guide/Overlay/Step3/Panel/BuyBtn\n"
                                        "tap Main/UI/Guide/Overlay/Step4/Panel/ReceiveBtn\n"
                                        "tap Main/UI/Guide/Overlay/Step5/WithDrawBtn\n"
                                        "tap Main/UI/Views/ui_withdraw/Panel/CloseButton\n";

}  // namespace

TEST(HeadlessAdverts, EveryModeRunsAndAnythingElseIsRefused) {
  for (const char* mode : {"watch", "abandon", "never"}) {
    SCOPED_TRACE(mode);
    const GameRun r = Game({"--for", "2s", "--host-adverts", mode});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("summary: game time 2.0 s"), std::string::npos) << r.out;
  }
  for (const Args& bad : {Args{"--host-adverts", "skip"}, Args{"--host-adverts"}}) {
    SCOPED_TRACE(::testing::PrintToString(bad));
    const GameRun r = Game(bad);
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(r.out.find("summary:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--host-adverts"), std::string::npos) << r.out;
  }
}

// A host that never answers a rewarded video: the mask holds the game for the time-out, then goes,
// with the failure toast and nothing paid, and the view under it takes taps again.
TEST(HeadlessAdverts, AVideoTheHostNeverAnswersGivesTheGameBackAfterTheTimeOut) {
  const GameRun r = Script({"--host-adverts", "never"}, std::string(kFollowTheGuide) +
                           "wait 5s\n"
                           "tap Main/UI/MainPage/Bottom/DoubleProfitBtn\n"
                           "wait 5s\n"
                           "tap Main/UI/Views/ui_doubleprofit/Panel/DoubleBtn\n"
                           "wait 59s\n"
                           "print node Main/Mask/MaskImage\n"
                           "wait 2s\n"
                           "print node Main/Mask/MaskImage\n"
                           "print node Main/UI/Tips/Text\n"
                           "expect record.DoubleProfitTime == 0\n"
                           "expect record.AdConut == 0\n"
                           "tap Main/UI/Views/ui_doubleprofit/Panel/CloseBtn\n"
                           "print node Main/UI/Views/ui_doubleprofit\n");
  ASSERT_EQ(r.code, 0) << r.out;
  const size_t held = r.out.find("node Main/Mask/MaskImage: active true");
  const size_t freed = r.out.find("node Main/Mask/MaskImage: active false");
  ASSERT_NE(held, std::string::npos) << "the mask holds the game while the host may answer\n" << r.out;
  ASSERT_NE(freed, std::string::npos) << "the mask is gone after the time-out\n" << r.out;
  EXPECT_LT(held, freed) << r.out;
  EXPECT_NE(r.out.find("label \"视频加载失败，请稍后再试\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("node Main/UI/Views/ui_doubleprofit: active false"), std::string::npos) << r.out;
}
