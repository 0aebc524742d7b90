// The wheel's tuning comes from its layout. A designer's slip there (a minimum speed of zero or
// less, a top speed under the minimum) must not leave the wheel short of its stop angle with the
// mask up for good: such values give way to the defaults, with an error line.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/resources.h"
#include "roulette_fixture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct TuningCase {
  const char* what;
  float minSpeed, maxSpeed, deceleration;
  bool logged;
  float usedMin, usedMax;
};

// The shipped assets with the wheel's layout tuned as the case says: everything else is linked to
// the real files.
class Tuning : public RouletteFixture, public ::testing::WithParamInterface<TuningCase> {
 protected:
  void SetUp() override {
    const TuningCase& c = GetParam();
    _shipped = engine::Resources::Root();
    const fs::path real(_shipped);
    LinkAllBut(real, _dir, "scenes");
    LinkAllBut(real / "scenes", _dir / "scenes", "views");
    LinkAllBut(real / "scenes" / "views", _dir / "scenes" / "views", "ui_roulette.json");
    std::ifstream in(real / "scenes" / "views" / "ui_roulette.json");
    engine::OrderedJson layout = engine::OrderedJson::parse(in);
    engine::OrderedJson& view = layout["components"][0];
    Require(view["type"] == "RouletteView", "the wheel's layout does not start with its view");
    view["MinSpeed"] = c.minSpeed;
    view["MaxSpeed"] = c.maxSpeed;
    view["Deceleration"] = c.deceleration;
    std::ofstream(_dir / "scenes" / "views" / "ui_roulette.json") << layout.dump(1);
    engine::Resources::SetRoot(_dir.string());
    RouletteFixture::SetUp();
  }
  void TearDown() override {
    RouletteFixture::TearDown();
    engine::Resources::SetRoot(_shipped);
  }

 private:
  static void LinkAllBut(const fs::path& from, const fs::path& to, const std::string& except) {
    fs::create_directories(to);
    for (const fs::directory_entry& e : fs::directory_iterator(from))
      if (e.path().filename() != except) fs::create_symlink(e.path(), to / e.path().filename());
  }

  std::string _shipped;
  test_support::TempDir _scratch{"roulette"};
  fs::path _dir = _scratch / "assets";
};

TEST_P(Tuning, TheWheelAlwaysReachesItsStopAngle) {
  const TuningCase& c = GetParam();
  OnlySegment(5);
  Start();
  OpenWheel();
  EXPECT_EQ(wheel->MinSpeed, c.usedMin);
  EXPECT_EQ(wheel->MaxSpeed, c.usedMax);
  EXPECT_EQ(log.Contains("转盘最小速度必须大于0", engine::LogLevel::Error) ||
                log.Contains("转盘最大速度小于最小速度", engine::LogLevel::Error),
            c.logged);
  Tap(wheel->GoBtn);
  ASSERT_TRUE(SpinToRest(30.0f)) << "the wheel never came to rest; it stands at " << Angle();
  EXPECT_EQ(Angle(), 5 * 45.0f + 1800.0f);
  EXPECT_FALSE(Masked());
  EXPECT_EQ(Current(), "ui_getreward");
}

// A hard brake takes a wheel without a minimum speed to a halt a few hundred degrees short.
INSTANTIATE_TEST_SUITE_P(
    Layouts, Tuning,
    ::testing::Values(TuningCase{"shipped", 90, 1080, 800, false, 90, 1080},
                      TuningCase{"slow_minimum_kept", 20, 1080, 800, false, 20, 1080},
                      TuningCase{"zero_minimum", 0, 1080, 5000, true, RouletteView::kDefaultMinSpeed, 1080},
                      TuningCase{"negative_minimum", -30, 1080, 5000, true, RouletteView::kDefaultMinSpeed, 1080},
                      TuningCase{"top_speed_under_minimum", 90, 10, 800, true, 90, RouletteView::kDefaultMaxSpeed}),
    [](const ::testing::TestParamInfo<TuningCase>& p) { return std::string(p.param.what); });

}  // namespace
