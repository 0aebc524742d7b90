// An hour of the real floor at 60 frames a second with a player who taps every pickup the moment
// it appears and cleans every table that asks for it, checked against the floor's invariants.
#include <map>
#include <set>

#include "floor_fixture.h"

TEST_F(FloorFixture, AnHourOfServiceKeepsEveryInvariant) {
  Open([](PlayerData& p) { OnlyTables(p, {0, 1, 2, 3, 4, 5}); });
  const int64_t startGold = Player().Gold;
  const int64_t startMoney = Player().Money;
  const int startExp = Player().TotalExp();
  int64_t expectedGold = 0;
  int64_t expectedMoney = 0;
  int meals = 0;
  int doubledMeals = 0;
  int cleanings = 0;
  int dirtAdded = 0;
  size_t characters = 0;
  size_t pickups = 0;
  std::vector<bool> wasDirty(floor->Tables.size());
  std::vector<int> lastDirt(floor->Tables.size());
  std::vector<Customer*> occupant(16, nullptr);

  const int frames = 60 * 60 * 60;
  for (int frame = 0; frame < frames; ++frame) {
    if (frame == 60 * 60 * 20) Player().AddDoubleProfit();  // ten doubled minutes in the middle
    for (size_t t = 0; t < floor->Tables.size(); ++t) {
      const TableData& record = Player().RestaurantData.TableList[t];
      wasDirty[t] = record.Dirty();
      lastDirt[t] = record.DirtyDegree;
    }
    engine_->Tick(kFrame);

    // Seats: one customer each, both sides agreeing, and nobody newly seated at a dirty table.
    std::set<Seat*> taken;
    for (Customer* c : Customers()) {
      if (c->CurrentSeat() == nullptr) continue;
      ASSERT_TRUE(taken.insert(c->CurrentSeat()).second) << "two customers on seat " << c->CurrentSeat()->Index();
      ASSERT_EQ(c->CurrentSeat()->GetCustomer(), c);
    }
    for (Table* table : floor->Tables) {
      for (Seat* seat : {table->Left, table->Right}) {
        Customer* now = seat->GetCustomer();
        if (now != nullptr && now != occupant[static_cast<size_t>(seat->Index())]) {
          ASSERT_FALSE(wasDirty[static_cast<size_t>(table->Index)]) << "seated at dirty table " << table->Index;
          ASSERT_TRUE(table->Unlock);
        }
        occupant[static_cast<size_t>(seat->Index())] = now;
      }
    }
    ASSERT_LE(static_cast<int>(floor->Waitings().size()), floor->MaxWaitNum());
    ASSERT_GE(floor->Characters().size(), characters) << "the figure pool shrank";
    ASSERT_GE(floor->EatingMoneys().size(), pickups) << "the pickup pool shrank";
    characters = floor->Characters().size();
    pickups = floor->EatingMoneys().size();
    for (size_t t = 0; t < floor->Tables.size(); ++t)
      dirtAdded += Player().RestaurantData.TableList[t].DirtyDegree - lastDirt[t];

    // Every pickup out there appeared this frame: its meal was saved and the save reads back.
    const std::vector<EatingMoney*> out = ActivePickups();
    if (!out.empty()) {
      const std::optional<std::string> text = data->decrypt(store.GetString(DataManager::kPlayerKey, ""));
      ASSERT_TRUE(text.has_value());
      const std::optional<PlayerData> loaded = DataManager::PlayerDataFromText(*text);
      ASSERT_TRUE(loaded.has_value());
      ASSERT_EQ(DataManager::PlayerDataToText(*loaded), DataManager::PlayerDataToText(Player()));
    }
    for (EatingMoney* m : out) {
      const int times = Player().DoubleProfitTimeLeft() > 0 ? 2 : 1;
      expectedGold += static_cast<int64_t>(m->Menu().gold) * times;
      expectedMoney += static_cast<int64_t>(m->Menu().money) * times;
      ++meals;
      doubledMeals += times - 1;
      ASSERT_TRUE(m->Btn->Click());
      // The player sits through any full-screen advert at once.
      sdk->PlayFullScreenCallBack("false");
    }

    // The player cleans a table as soon as it asks (what the cleaning popup does).
    for (Table* table : floor->Tables) {
      if (!Shown(table->CleanBtn)) continue;
      Player().RestaurantData.CleanTable(table->Index);
      floor->RefreshTable(table->Index);
      data->SavePlayerData();
      ++cleanings;
    }
  }

  RecordProperty("meals", meals);
  RecordProperty("cleanings", cleanings);
  RecordProperty("doubled", doubledMeals);
  EXPECT_GT(meals, 200) << "a busy hour";
  EXPECT_GT(doubledMeals, 20);
  EXPECT_GT(cleanings, 10);
  EXPECT_LE(floor->EatingMoneys().size(), 4u) << "collected pickups are reused";
  EXPECT_EQ(Player().Gold - startGold, expectedGold);
  EXPECT_EQ(Player().Money - startMoney, expectedMoney);
  EXPECT_EQ(Player().TotalExp() - startExp, meals) << "one experience point per customer served";
  EXPECT_EQ(dirtAdded, meals) << "one point of dirt per meal";
}
