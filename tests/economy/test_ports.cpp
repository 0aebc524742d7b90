// The economy on its own and in the main scene: the ports it reaches up through (customers to the
// floor, the offline offer to the views, a pickup's flight to the page) do the neutral thing with
// nobody installed, reach the real owners in the main scene, and let go of them with the scene.
#include <functional>
#include <string>
#include <vector>

#include "core/services.h"
#include "economy/customer_port.h"
#include "economy/economy.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "floor/flight_port.h"
#include "floor/restaurant_manager.h"
#include "support/game_fixture.h"
#include "ui/main_page.h"
#include "ui/views/ui_base.h"
#include "ui/views/ui_manager.h"

namespace {

class CountingFloor final : public CustomerPort {
 public:
  void AddCustomer(int num) override { granted.push_back(num); }
  std::vector<int> granted;
};

}  // namespace

class EconomyPorts : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // Nobody walks in unless a test asks.
    SetConfig("CustomerMinGenerateTime", "100000");
    SetConfig("CustomerMaxGenerateTime", "100000");
    SetConfig("EventGenerateTime", "100000");
  }
  void TearDown() override {
    CustomerPort::Install(nullptr);
    GameFixture::TearDown();
  }

  // The economy alone on the services node: no floor, no views, no page.
  Economy* Alone() {
    NewPlayer();
    auto* economy = services->AddComponent<Economy>();
    Require(economy == Economy::Instance(), "the economy did not take its slot");
    return economy;
  }
  std::string Stored() { return store.GetString(DataManager::kPlayerKey, ""); }
  // The save stamps the moment: a later moment makes every save visible in the store.
  static void Later() { engine::Clock::Set(engine::Clock::Now().AddSeconds(1)); }
};

// --- nothing installed ---------------------------------------------------------------------------

struct AloneCase {
  const char* what;
  std::function<void(Economy&, PlayerData&)> act;
  const char* error;
};

class NothingInstalled : public EconomyPorts, public ::testing::WithParamInterface<AloneCase> {};

TEST_P(NothingInstalled, IsLoggedAndTheRecordIsStillSaved) {
  const AloneCase& c = GetParam();
  Economy* economy = Alone();
  ASSERT_EQ(CustomerPort::Current(), nullptr);
  ASSERT_EQ(ViewRequests::Current(), nullptr);
  ASSERT_EQ(FlightPort::Current(), nullptr);
  const std::string before = Stored();
  Later();
  c.act(*economy, Player());
  EXPECT_TRUE(log.Contains(c.error, engine::LogLevel::Error)) << c.error;
  EXPECT_NE(Stored(), before) << "not saved";
}

INSTANTIATE_TEST_SUITE_P(
    Ports, NothingInstalled,
    ::testing::Values(
        AloneCase{"customers granted",
                  [](Economy& e, PlayerData&) { e.AddReward(static_cast<int>(ERewardType::Customer), 3, EGetMoneyType::Board); },
                  "customers granted with no restaurant floor to send them to"},
        AloneCase{"offline income at start",
                  [](Economy& e, PlayerData& p) {
                    p.OfflineTime = 600;
                    e.CheckOfflineIncome();
                    EXPECT_EQ(p.OfflineTime, 0) << "used up even with nothing to show it";
                  },
                  "no UIManager in the scene to open ui_offlineincome"},
        AloneCase{"a pickup's flight",
                  [](Economy& e, PlayerData&) {
                    int finished = 0;
                    e.AddReward(static_cast<int>(ERewardType::Gold), 30, EGetMoneyType::Board);
                    FlightPort::Fly({0, 0, 0}, ERewardType::Gold, [&finished] { ++finished; });
                    EXPECT_EQ(finished, 1) << "the flight's end runs at once";
                  },
                  "no main page to fly a reward to"}),
    [](const ::testing::TestParamInfo<AloneCase>& param) {
      std::string name = param.param.what;
      for (char& ch : name)
        if (ch == ' ' || ch == '\'') ch = '_';
      return name;
    });

TEST_F(EconomyPorts, TheFirstFrameChecksOfflineIncomeWithNoViewsToShowIt) {
  NewPlayer();
  Player().OfflineTime = 3600;
  services->AddComponent<Economy>();
  engine_->Tick(0.1f);
  EXPECT_TRUE(log.Contains("离线时间为: 60"));
  EXPECT_TRUE(log.Contains("no UIManager in the scene to open ui_offlineincome", engine::LogLevel::Error));
  EXPECT_EQ(Player().OfflineTime, 0);
}

TEST_F(EconomyPorts, CustomersGoToTheInstalledFloor) {
  Economy* economy = Alone();
  CountingFloor floor;
  CustomerPort::Install(&floor);
  economy->AddReward(static_cast<int>(ERewardType::Customer), 3, EGetMoneyType::Board);
  economy->AddReward(static_cast<int>(ERewardType::Gold), 5, EGetMoneyType::Board);
  EXPECT_EQ(floor.granted, std::vector<int>{3});
  EXPECT_TRUE(log.Errors().empty());
}

// --- the main scene ------------------------------------------------------------------------------

TEST_F(EconomyPorts, TheSceneOwnersServeThePortsAndLetGoWithTheScene) {
  NewPlayer();
  engine::Node* scene = engine::SceneLoader::Load("main");
  ASSERT_NE(scene, nullptr);
  RestaurantManager* floor = RestaurantManager::Instance();
  UIManager* ui = UIManager::Instance();
  MainPage* page = MainPage::Instance();
  Economy* economy = Economy::Instance();
  ASSERT_TRUE(floor && ui && page && economy);
  EXPECT_EQ(CustomerPort::Current(), static_cast<CustomerPort*>(floor));
  EXPECT_EQ(ViewRequests::Current(), static_cast<ViewRequests*>(ui));
  EXPECT_EQ(FlightPort::Current(), static_cast<FlightPort*>(page));
  engine_->Tick(0.1f);

  economy->AddReward(static_cast<int>(ERewardType::Customer), 2, EGetMoneyType::Board);
  EXPECT_EQ(floor->NeedAdd(), 2);
  EXPECT_TRUE(ViewRequests::Open("ui_offlineincome", {5}));
  ASSERT_NE(ui->CurrentUI(), nullptr);
  EXPECT_EQ(ui->CurrentUI()->node()->Name(), "ui_offlineincome");

  engine::Destroy(scene);
  engine_->Tick(0.1f);
  EXPECT_EQ(CustomerPort::Current(), nullptr);
  EXPECT_EQ(ViewRequests::Current(), nullptr);
  EXPECT_EQ(FlightPort::Current(), nullptr);
  // What is left of the game asks again: logged, never a freed floor or view manager.
  EXPECT_FALSE(ViewRequests::Open("ui_offlineincome", {5}));
  FlightPort::Fly({0, 0, 0}, ERewardType::Money, nullptr);
  EXPECT_TRUE(log.Contains("no main page to fly a reward to", engine::LogLevel::Error));
}
