// Money pickups: where they lie, what a tap pays, the adverts in front of it, and the pools of
// pickups, customers and flights.
#include "floor_fixture.h"

namespace {

MenuConfig Dish(int gold, int money, int fullAdPro = 0, int interAdPro = 0) {
  MenuConfig m;
  m.id = 99;
  m.name = "测试饺子";
  m.icon = "menu_zhurou_baicai";
  m.gold = gold;
  m.money = money;
  m.fullAdPro = fullAdPro;
  m.interAdPro = interAdPro;
  return m;
}

int ActiveFlights(const MainPage& page, ERewardType type) {
  const std::string sprite = type == ERewardType::Money ? "ui_icon_hb_2" : "ui_icon_cp_6";
  int n = 0;
  for (FlyReward* f : page.FlyRewards())
    if (f->Playing() && f->Items.front()->sprite() == sprite) ++n;
  return n;
}

}  // namespace

class Pickups : public FloorFixture {
 protected:
  void SetUp() override {
    FloorFixture::SetUp();
    Quiet();
    Open([](PlayerData& p) { OnlyTables(p, {0, 1, 2, 3, 4, 5, 6, 7}); });
  }
};

// Two anchors: left pickups on the first, right ones on the second, jittered a few units.
TEST_F(Pickups, LieOnTheirSidesAnchorAndComeBackToThePool) {
  for (int t = 0; t < 8; ++t) {
    for (bool left : {true, false}) {
      SCOPED_TRACE("table " + std::to_string(t) + (left ? " left" : " right"));
      const engine::Vec3 anchor = TableAt(t)->MoneyContents[left ? 0 : 1]->WorldPosition();
      for (int draw = 0; draw < 20; ++draw) {
        floor->AddEatingMoney(t, left, Dish(1, 0));
        ASSERT_EQ(floor->EatingMoneys().size(), 1u) << "a collected pickup is reused";
        EatingMoney* m = floor->EatingMoneys()[0];
        EXPECT_EQ(m->node()->Parent(), show->MoneyContent);
        const engine::Vec3 d = m->node()->WorldPosition() - anchor;
        EXPECT_GE(d.x, -3.0f);
        EXPECT_LE(d.x, 4.0f);
        EXPECT_GE(d.y, -10.0f);
        EXPECT_LE(d.y, 11.0f);
        m->OnClick();
        EXPECT_FALSE(m->node()->ActiveSelf());
      }
    }
  }
}

TEST_F(Pickups, PoolsAreSearchedFromTheFrontAndNeverShrink) {
  for (int i = 0; i < 3; ++i) floor->AddEatingMoney(i, true, Dish(1, 0));
  const std::vector<EatingMoney*> first = floor->EatingMoneys();
  ASSERT_EQ(first.size(), 3u);
  first[2]->OnClick();
  first[0]->OnClick();
  floor->AddEatingMoney(5, false, Dish(2, 0));
  EXPECT_TRUE(first[0]->node()->ActiveSelf()) << "the first free pickup is taken";
  EXPECT_EQ(first[0]->Menu().gold, 2);
  EXPECT_FALSE(first[2]->node()->ActiveSelf());
  floor->AddEatingMoney(5, false, Dish(3, 0));
  EXPECT_TRUE(first[2]->node()->ActiveSelf());
  floor->AddEatingMoney(5, false, Dish(4, 0));
  ASSERT_EQ(floor->EatingMoneys().size(), 4u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(floor->EatingMoneys()[i], first[i]);

  // Flights: a new copy while all play, the first one whose time is over after that, even with
  // an icon still on its way.
  const engine::Vec3 far{0, -6000, 0};
  Frames(120);
  ASSERT_NE(page->CheckFlyRed(), nullptr) << "the collected pickups' flights are over";
  while (page->CheckFlyRed() != nullptr) page->GenerateFlyRed(far, ERewardType::Gold, nullptr);
  const std::vector<FlyReward*> flights = page->FlyRewards();
  page->GenerateFlyRed(far, ERewardType::Gold, nullptr);
  ASSERT_EQ(page->FlyRewards().size(), flights.size() + 1) << "a new copy while all are playing";
  Frames(60 * 17 / 10);
  EXPECT_FALSE(flights[0]->Playing());
  EXPECT_TRUE(flights[0]->Flying()) << "the far icons have not arrived yet";
  EXPECT_EQ(page->CheckFlyRed(), flights[0]);
  page->GenerateFlyRed({0, 0, 0}, ERewardType::Money, nullptr);
  EXPECT_EQ(page->FlyRewards().size(), flights.size() + 1);
  EXPECT_TRUE(flights[0]->Playing());
  EXPECT_EQ(flights[0]->Items[0]->sprite(), "ui_icon_hb_2");
}

struct PayCase {
  const char* what;
  bool doubled;
  int gold;
  int money;
  int64_t goldGain;
  int64_t moneyGain;
  int goldFlights;
  int moneyFlights;
};

class PickupPay : public Pickups, public ::testing::WithParamInterface<PayCase> {};

TEST_P(PickupPay, PaysTheDishDoubledDuringDoubleProfit) {
  const PayCase c = GetParam();
  if (c.doubled) Player().AddDoubleProfit();
  const int64_t gold = Player().Gold;
  const int64_t money = Player().Money;
  floor->AddEatingMoney(3, true, Dish(c.gold, c.money));
  EatingMoney* m = ActivePickups().at(0);
  EXPECT_TRUE(m->Btn->Click());
  EXPECT_EQ(Player().Gold - gold, c.goldGain);
  EXPECT_EQ(Player().Money - money, c.moneyGain);
  EXPECT_EQ(ActiveFlights(*page, ERewardType::Gold), c.goldFlights);
  EXPECT_EQ(ActiveFlights(*page, ERewardType::Money), c.moneyFlights);
  EXPECT_FALSE(m->node()->ActiveSelf());
  EXPECT_FALSE(m->Btn->Click()) << "a collected pickup cannot pay twice";
  EXPECT_EQ(Player().Gold - gold, c.goldGain);
}

INSTANTIATE_TEST_SUITE_P(Dishes, PickupPay,
                         ::testing::Values(PayCase{"plain", false, 30, 5, 30, 5, 1, 1},
                                           PayCase{"doubled", true, 30, 5, 60, 10, 1, 1},
                                           PayCase{"no coins", false, 0, 5, 0, 5, 0, 1},
                                           PayCase{"no cash doubled", true, 12, 0, 24, 0, 1, 0}),
                         [](const ::testing::TestParamInfo<PayCase>& param) {
                           std::string name = param.param.what;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

// A full-screen advert pays only once it reports back, with what was tapped, even when the pickup
// has meanwhile been reused for another dish.
TEST_F(Pickups, FullScreenAdvertPaysWhenItIsOver) {
  const int64_t gold = Player().Gold;
  floor->AddEatingMoney(0, true, Dish(30, 0, 200, 0));
  EatingMoney* m = ActivePickups().at(0);
  host.Clear();
  m->OnClick();
  EXPECT_EQ(host.CallsOf("playFullScreen").size(), 1u);
  EXPECT_FALSE(m->node()->ActiveSelf());
  EXPECT_EQ(Player().Gold, gold) << "nothing before the advert is over";
  floor->AddEatingMoney(1, false, Dish(500, 0));
  ASSERT_EQ(ActivePickups().at(0), m);
  sdk->PlayFullScreenCallBack("true");
  EXPECT_EQ(Player().Gold, gold + 30);
  EXPECT_EQ(ActiveFlights(*page, ERewardType::Gold), 1);
}

// A host that never ends the full-screen advert must not keep the dish's payment: after the
// time-out the pickup pays as if the advert had been skipped, once.
TEST_F(Pickups, AFullScreenAdvertTheHostNeverEndsStillPays) {
  const int64_t gold = Player().Gold;
  floor->AddEatingMoney(0, true, Dish(30, 0, 200, 0));
  ActivePickups().at(0)->OnClick();
  Frames(29 * 60);
  EXPECT_EQ(Player().Gold, gold) << "the host may still end it";
  Frames(2 * 60);
  EXPECT_EQ(Player().Gold, gold + 30);
  sdk->PlayFullScreenCallBack("false");  // the host, far too late
  EXPECT_EQ(Player().Gold, gold + 30);
}

struct AdChance {
  int fullAdPro;
  int interAdPro;
  int fullLow, fullHigh;    // full-screen adverts in 400 taps
  int interLow, interHigh;  // interstitials in 400 taps
};

class PickupAdverts : public Pickups, public ::testing::WithParamInterface<AdChance> {};

// The chances are half the dish's percentages, in whole percent.
TEST_P(PickupAdverts, ChancesAreHalfTheDishPercentages) {
  const AdChance c = GetParam();
  host.Clear();
  for (int i = 0; i < 400; ++i) {
    floor->AddEatingMoney(i % 8, i % 2 == 0, Dish(1, 0, c.fullAdPro, c.interAdPro));
    ActivePickups().at(0)->OnClick();
    sdk->PlayFullScreenCallBack("false");
  }
  const int full = static_cast<int>(host.CallsOf("playFullScreen").size());
  const int inter = static_cast<int>(host.CallsOf("showInteractionAd").size());
  EXPECT_GE(full, c.fullLow);
  EXPECT_LE(full, c.fullHigh);
  EXPECT_GE(inter, c.interLow);
  EXPECT_LE(inter, c.interHigh);
  EXPECT_EQ(floor->EatingMoneys().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Percentages, PickupAdverts,
                         ::testing::Values(AdChance{1, 1, 0, 0, 0, 0},          // 1 / 2 = 0 percent
                                           AdChance{100, 0, 160, 240, 0, 0},    // 50 percent
                                           AdChance{0, 100, 0, 0, 160, 240},
                                           AdChance{200, 200, 400, 400, 0, 0}));  // the advert replaces the interstitial

// Customers: a finished customer waits inactive and the first one in creation order comes back.
TEST_F(FloorFixture, FinishedCustomersAreReusedFromTheFront) {
  Quiet();
  SetConfig("CustomerMoveSpeed", "900");
  OneDishMenu(1, 1, 0);
  Open([](PlayerData& p) { OnlyTables(p, {0, 1}); });
  floor->AddCustomer(4);
  ASSERT_TRUE(RunUntil(
      [&] {
        if (Customers().size() < 4) return false;
        for (Customer* c : Customers())
          if (c->State() != CharacterState::Reset) return false;
        return true;
      },
      60));
  const std::vector<Character*> before = floor->Characters();
  ASSERT_EQ(before.size(), 4u);
  // From here on nobody is seated, so every figure handed out stays in the queue.
  OnlyTables(Player(), {});
  floor->RefreshTable(-1);
  floor->AddCustomer(5);
  ASSERT_TRUE(RunUntil([&] { return floor->Waitings().size() == 5; }, 6));
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(static_cast<Character*>(floor->Waitings()[i]), before[i]) << "reused in creation order";
    EXPECT_NE(floor->Waitings()[i]->State(), CharacterState::Reset);
  }
  ASSERT_EQ(floor->Characters().size(), 5u) << "a new figure only once none is free";
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(floor->Characters()[i], before[i]);
}
