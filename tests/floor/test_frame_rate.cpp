// The floor keeps game time whatever the frame rate: the same seeded game played at a slow window's
// longest frame and at 10 to 120 frames a second serves the same customers, and every meal lasts its
// dish's eating time to within one frame.
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "floor_fixture.h"

namespace {

struct Served {
  int at120 = 0;
  int at150 = 0;
};

}  // namespace

class FrameRates : public FloorFixture {
 protected:
  // What one meal should last: the dish's eating time, shortened by the staff in use.
  double MealTime(const Customer& c) {
    return (1.0 - static_cast<double>(Player().ManageData.StaffData.StaffEffectValue())) *
           c.OrderedMenu().eatTime;
  }

  // A fresh game from the same seed and clock, played for 150 s at `fps` by a player who taps every
  // pickup the moment it appears (and nothing else, like the headless collecting bot).
  void Play(int fps, Served& served) {
    TearDown();
    SetUp();
    engine::PrefsStore::SetCurrent(&_stores.emplace_back());
    ASSERT_NO_FATAL_FAILURE(Open([](PlayerData& p) {
      // A staff level whose effect makes the meal a fraction of the 0.05 s eating step.
      p.ManageData.StaffData.StaffLevelDataList = {StaffLevelData{1, 4}};
      p.ManageData.StaffData.NowStaffType = 1;
    }));
    ASSERT_GT(Player().ManageData.StaffData.StaffEffectValue(), 0.0f);

    const float dt = 1.0f / static_cast<float>(fps);
    std::map<Customer*, double> eatingSince;
    int meals = 0;
    int paid = 0;
    double earliest = 1e9;  // smallest meal length minus its dish's time
    double latest = -1e9;   // largest
    for (int frame = 1; frame <= 150 * fps; ++frame) {
      engine_->Tick(dt);
      for (Customer* c : Customers()) {
        const bool eating = Shown(c->EatingProgress);
        auto since = eatingSince.find(c);
        if (eating && since == eatingSince.end()) {
          eatingSince[c] = engine_->Time();
        } else if (!eating && since != eatingSince.end()) {
          const double lasted = engine_->Time() - since->second - MealTime(*c);
          earliest = std::min(earliest, lasted);
          latest = std::max(latest, lasted);
          ++meals;
          eatingSince.erase(since);
        }
      }
      for (EatingMoney* m : ActivePickups()) {
        ASSERT_TRUE(m->Btn->Click());
        sdk->PlayFullScreenCallBack("false");
        ++paid;
      }
      if (frame == 120 * fps) served.at120 = paid;
    }
    served.at150 = paid;

    EXPECT_GE(meals, 5) << "too few meals to judge";
    // The meal starts in one frame's update and ends in the routine phase of the frame that
    // covers its time: never early, and late by less than one frame.
    EXPECT_GE(earliest, -1e-3) << "a meal ended before its dish's time";
    EXPECT_LT(latest, dt + 1e-3) << "a meal outlasted its dish's time by a frame or more";
  }

 private:
  std::deque<engine::MemoryPrefsStore> _stores;  // one per game; a deque keeps their addresses
};

TEST_F(FrameRates, ServeTheSameCustomersAndEatForTheDishTime) {
  // 4 fps is the longest frame the window hands in (0.25 s).
  const std::vector<int> rates = {4, 10, 30, 60, 120};
  std::map<int, Served> served;
  for (int fps : rates) {
    SCOPED_TRACE(std::to_string(fps) + " fps");
    ASSERT_NO_FATAL_FAILURE(Play(fps, served[fps]));
  }
  auto spread = [&](int Served::*at) {
    int low = 1 << 30;
    int high = 0;
    for (const auto& [fps, s] : served) {
      low = std::min(low, s.*at);
      high = std::max(high, s.*at);
    }
    return std::make_pair(low, high);
  };
  for (const auto& [fps, s] : served) RecordProperty("served_" + std::to_string(fps), s.at150);
  const auto [low120, high120] = spread(&Served::at120);
  const auto [low150, high150] = spread(&Served::at150);
  EXPECT_GT(low150, 3) << "the game served hardly anyone";
  EXPECT_LE(high120 - low120, 1) << "customers served at 120 s differ by frame rate";
  EXPECT_LE(high150 - low150, 1) << "customers served at 150 s differ by frame rate";
}
