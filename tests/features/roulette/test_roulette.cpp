#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/services.h"
#include "core/tables/table_manager.h"
#include "core/text/localization_manager.h"
#include "core/util/toast.h"
#include "engine/clock.h"
#include "features/roulette/roulette_data.h"
#include "support/game_fixture.h"

namespace {

constexpr const char* kWheel = R"([
  {"index":0,"rewardType":1,"count":100,"rewardName":"a","icon":"i0","weight":1,"ad":1},
  {"index":1,"rewardType":2,"count":200,"rewardName":"b","icon":"i1","weight":3,"ad":0},
  {"index":2,"rewardType":4,"count":1,"rewardName":"c","icon":"i2","weight":0,"ad":0}
])";
constexpr const char* kRouletteTasks = R"([
  {"taskId":"r","preTaskId":"","tabType":1,"taskType":5,"needCount":10,"rewardType":2,"rewardCount":1,"sort":1}
])";

class RouletteTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    SetTable("Roulette", kWheel);
    SetTable("Task", kRouletteTasks);
    NewPlayer();
    Toast::SetSink([this](const std::string& text) { toasts.push_back(text); });
  }
  void TearDown() override {
    Toast::SetSink(nullptr);
    GameFixture::TearDown();
  }
  RouletteData& Wheel() { return Player().RouletteData; }
  // What the wheel's screen does before it shows the spins left: notice a new period, save it.
  int Left() {
    if (Wheel().CheckReset(engine::Clock::Now().Hour())) SaveRequest::Request();
    return Wheel().LeaveCount();
  }
  std::optional<RouletteConfig> Spin() { return Wheel().StartRoulette(engine::Clock::Now().Hour()); }
  RouletteData& Reloaded() {
    data->LoadPlayerData();
    return Player().RouletteData;
  }
  static const RouletteConfig& Row(int i) {
    return Must(TableManager::GetTable<RouletteTbl>())->list[static_cast<size_t>(i)];
  }

  std::vector<std::string> toasts;
};

TEST_F(RouletteTest, PeriodStartIsTheLastStartAtOrBeforeTheHour) {
  struct Case {
    std::vector<int> hours;
    int hour, expected;
  };
  const Case cases[] = {
      {{0, 12, 18}, 0, 0},   {{0, 12, 18}, 11, 0},  {{0, 12, 18}, 12, 12},
      {{0, 12, 18}, 17, 12}, {{0, 12, 18}, 18, 18}, {{0, 12, 18}, 23, 18},
      {{18, 0, 12}, 13, 12},  // order of the list does not matter
      {{6, 12}, 3, 12},       // before the first start, yesterday's last slot still runs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("hour " + std::to_string(c.hour));
    EXPECT_EQ(RouletteData::PeriodStart(c.hours, c.hour), c.expected);
  }
  EXPECT_EQ(RouletteData::PeriodStart({}, 9), 0);
  EXPECT_TRUE(log.Contains("转盘刷新时间为空", engine::LogLevel::Error));
}

TEST_F(RouletteTest, ANewRecordBelongsToThePeriodItWasMadeIn) {
  EXPECT_EQ(Wheel().LastResetHour, 0);  // 10:00
  EXPECT_EQ(Wheel().Hours, (std::vector<int>{0, 12, 18}));
  SetNow("2026-05-04 19:30:00");
  RouletteData fresh;
  EXPECT_EQ(fresh.LastResetHour, 18);
  EXPECT_EQ(fresh.TodayCount, 0);
  EXPECT_TRUE(fresh.AdCountList.empty());
}

TEST_F(RouletteTest, SpinsReturnAtTheNextPeriodStartOnly) {
  SetNow("2026-05-04 11:59:00");
  ASSERT_TRUE(Spin().has_value());
  EXPECT_EQ(Left(), 4);

  SetNow("2026-05-04 12:00:00");
  EXPECT_EQ(Left(), 5);
  EXPECT_EQ(Wheel().LastResetHour, 12);
  EXPECT_EQ(Reloaded().TodayCount, 0);

  SetNow("2026-05-04 13:00:00");
  ASSERT_TRUE(Spin().has_value());
  // The same slot a day later is not noticed as a new period...
  SetNow("2026-05-05 13:00:00");
  EXPECT_EQ(Left(), 4);
  // ...but the day's first start is.
  Reloaded();
  EXPECT_EQ(Left(), 5);
  EXPECT_EQ(Wheel().LastResetHour, 12);
}

TEST_F(RouletteTest, TheFourthOfFiveSpinsNeedsAnAdvertAndASixthIsRefused) {
  const bool needsAd[] = {false, false, false, true, false};
  for (int spin = 1; spin <= 5; ++spin) {
    SCOPED_TRACE("spin " + std::to_string(spin));
    ASSERT_EQ(Left(), 6 - spin);
    EXPECT_EQ(Wheel().IsAdRoulette(), needsAd[spin - 1]);
    ASSERT_TRUE(static_cast<bool>(Wheel().CanSpin()));
    ASSERT_TRUE(Spin().has_value());
  }
  EXPECT_EQ(Left(), 0);
  const Verdict sixth = Wheel().CanSpin();
  EXPECT_FALSE(sixth);
  ASSERT_TRUE(sixth.Reason().has_value());
  EXPECT_EQ(sixth.Reason()->key, "roulette_nocount");
  EXPECT_FALSE(Spin().has_value());
  EXPECT_EQ(Wheel().TodayCount, 5);
  EXPECT_TRUE(toasts.empty());  // the rule tells the screen, never the player
  EXPECT_EQ(Reloaded().TodayCount, 5);
}

TEST_F(RouletteTest, SettingsChooseTheCountAndTheAdvertSpins) {
  SetConfig("RouletteCount", "3");
  SetConfig("RouletteAdCountList", "1, 3");
  EXPECT_EQ(Left(), 3);
  EXPECT_TRUE(Wheel().IsAdRoulette());
  EXPECT_EQ(Wheel().AdCountList, (std::vector<int>{1, 3}));
  Wheel().TodayCount = 1;
  EXPECT_FALSE(Wheel().IsAdRoulette());

  // The list is filled once and kept with the record.
  SetConfig("RouletteAdCountList", "2");
  EXPECT_FALSE(Wheel().IsAdRoulette());

  // Lowering the count below the spins already taken leaves none, not a negative number.
  Wheel().TodayCount = 4;
  EXPECT_EQ(Left(), 0);
}

TEST_F(RouletteTest, DrawsFollowTheWeights) {
  auto* table = TableManager::GetTable<RouletteTbl>();
  std::map<int, int> hits;
  const int draws = 4000;
  for (int i = 0; i < draws; ++i) {
    const RouletteConfig* pick = table->Random();
    ASSERT_NE(pick, nullptr);
    ++hits[pick->index];
  }
  EXPECT_EQ(hits[2], 0);  // weight 0 never comes up
  EXPECT_NEAR(hits[0], draws / 4, 150);
  EXPECT_NEAR(hits[1], draws * 3 / 4, 150);
}

TEST_F(RouletteTest, WeightsThatAllowNoPickAnswerTheFirstRow) {
  SetTable("Roulette", R"([{"index":0,"rewardType":2,"count":5,"weight":0},
                           {"index":1,"rewardType":2,"count":6,"weight":0}])");
  const RouletteConfig* pick = Must(TableManager::GetTable<RouletteTbl>())->Random();
  ASSERT_NE(pick, nullptr);
  EXPECT_EQ(pick->index, 0);
  EXPECT_TRUE(log.Contains("转盘权重总和为0", engine::LogLevel::Error));
}

TEST_F(RouletteTest, AnEmptyWheelTakesNoSpin) {
  SetTable("Roulette", "[]");
  EXPECT_EQ(Must(TableManager::GetTable<RouletteTbl>())->Random(), nullptr);
  EXPECT_FALSE(Spin().has_value());
  EXPECT_EQ(Wheel().TodayCount, 0);
}

TEST_F(RouletteTest, TheResultIsOfferedByItsKindAndAlwaysCountsForTasks) {
  struct Case {
    int row;
    bool offered;
    ERewardType type;
    int64_t count;
    bool ad;
  };
  const Case cases[] = {
      {0, true, ERewardType::Money, 100, true},
      {1, true, ERewardType::Gold, 200, false},
      {2, false, ERewardType::Unknow, 0, false},  // customers: nothing to take
  };
  int spins = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row));
    auto offer = Player().GetEndReward(Row(c.row));
    EXPECT_EQ(Player().TaskData.GetTask("r").Count, ++spins);
    ASSERT_EQ(offer.has_value(), c.offered);
    if (!offer) continue;
    EXPECT_EQ(offer->type, c.type);
    EXPECT_EQ(offer->count, c.count);
    EXPECT_EQ(offer->ad, c.ad);
    EXPECT_EQ(offer->smallGet, !c.ad);
    EXPECT_EQ(offer->moneyType, EGetMoneyType::Roulette);
  }
}

}  // namespace

namespace {

// The prize a spin draws is kept with the spin until the player has had it. Granted, it counts for
// tasks the first time only (a grant after a restart does not count the spin again); a prize with
// nothing to offer is settled at once; one a damaged record holds below nothing is never paid.
TEST_F(RouletteTest, TheOwedPrizeCountsOnceAndIsSettledWhenThereIsNothingToTake) {
  struct Case {
    const char* what;
    int row;
    int count;       // the owed prize's amount as stored
    int grants;      // how often it is granted before it is settled
    bool offered;    // each grant gives an offer
    bool stillOwed;  // after the grants
    int tasks;       // the spin's task count after the grants
  };
  const Case cases[] = {
      {"cash, granted at the stop and again after a restart", 0, 100, 2, true, true, 1},
      {"coins, granted once", 1, 200, 1, true, true, 1},
      {"customers: nothing to offer", 2, 1, 2, false, false, 1},
      {"a negative amount from a damaged record", 1, -5, 1, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewPlayer();
    Player().TaskData.Tasks.clear();
    RoulettePrize prize = RoulettePrize::Of(Row(c.row));
    prize.Count = c.count;
    Wheel().Prize = prize;
    for (int i = 0; i < c.grants; ++i) {
      std::optional<FeatureRewardOffer> offer = Player().GrantRoulettePrize();
      ASSERT_EQ(offer.has_value(), c.offered);
      if (offer) {
        EXPECT_EQ(offer->count, c.count);
      }
    }
    EXPECT_EQ(Wheel().DuePrize() != nullptr, c.stillOwed);
    EXPECT_EQ(Player().TaskData.GetTask("r").Count, c.tasks);
    EXPECT_EQ(Reloaded().DuePrize() != nullptr, c.stillOwed) << "not as stored";
    Wheel().SettlePrize();
    EXPECT_EQ(Player().GrantRoulettePrize(), std::nullopt) << "settled, and still granted";
  }
}

class RouletteSpin : public RouletteTest, public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(BeforeAndBetweenFrames, RouletteSpin, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "BetweenFrames" : "BeforeTheFirstFrame"; });

// The spin and the prize it draws are stored together, before the wheel turns: also when the
// spin is tapped between two frames of a running game, where other taps wait for the next frame.
TEST_P(RouletteSpin, ASpinStoresItsPrizeWithIt) {
  if (GetParam()) engine_->Tick(0.1f);
  std::optional<RouletteConfig> drawn = Spin();
  ASSERT_TRUE(drawn.has_value());
  EXPECT_FALSE(data->SavePending());
  const RouletteData& stored = Reloaded();
  EXPECT_EQ(stored.TodayCount, 1);
  ASSERT_NE(stored.DuePrize(), nullptr);
  EXPECT_EQ(stored.Prize.Index, drawn->index);
  EXPECT_EQ(stored.Prize.RewardType, drawn->rewardType);
  EXPECT_EQ(stored.Prize.Count, drawn->count);
  EXPECT_EQ(stored.Prize.Ad, drawn->ad);
  EXPECT_FALSE(stored.Prize.Counted);
}

}  // namespace
