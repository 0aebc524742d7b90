#include <gtest/gtest.h>

#include "support/game_fixture.h"

namespace {

// A deciphered record whose numbers do not fit their members is damaged, not converted: wrapping
// would hand the player a different balance, and reading 1e30 into an int64 is undefined.
struct BadNumber {
  const char* name;
  const char* pointer;  // where in the record
  const char* number;   // the JSON number written there
  const char* member;   // the member the log names
};

void PrintTo(const BadNumber& c, std::ostream* os) { *os << c.pointer << " = " << c.number; }

class RecordNumbers : public GameFixture, public ::testing::WithParamInterface<BadNumber> {
 protected:
  // The current record's text with one member replaced by a raw JSON number.
  std::string Damaged() {
    auto j = engine::OrderedJson::parse(DataManager::PlayerDataToText(Player()));
    j[engine::OrderedJson::json_pointer(GetParam().pointer)] = engine::OrderedJson::parse(GetParam().number);
    return j.dump();
  }
};

TEST_P(RecordNumbers, TheRecordIsUnreadableAndNamesTheMember) {
  NewPlayer();
  engine::Log::ClearCaptured();
  EXPECT_FALSE(DataManager::PlayerDataFromText(Damaged()).has_value());
  EXPECT_TRUE(log.Contains(std::string(GetParam().member) + ": ", engine::LogLevel::Error))
      << testing::PrintToString(log.Errors());
}

TEST_P(RecordNumbers, TheLastGoodCopyIsLoaded) {
  PlayerData& p = NewPlayer();
  p.Gold = 777;
  data->SavePlayerData();
  data->Init();  // a good load: this copy becomes the recovery copy
  store.SetString(DataManager::kPlayerKey, data->encrypt(Damaged()));

  data->Init();
  EXPECT_EQ(Player().Gold, 777);
  EXPECT_FALSE(Player().IsNewPlayer);
  EXPECT_TRUE(log.Contains("玩家存档损坏", engine::LogLevel::Error));
}

INSTANTIATE_TEST_SUITE_P(
    Members, RecordNumbers,
    ::testing::Values(BadNumber{"GoldHuge", "/Gold", "1e30", "Gold"},
                      BadNumber{"MoneyPastInt64", "/Money", "9223372036854775808", "Money"},
                      BadNumber{"LevelPastInt", "/PlayerLevel", "2147483648", "PlayerLevel"},
                      BadNumber{"ExpNegativePastInt", "/Exp", "-2147483649", "Exp"},
                      BadNumber{"ExpFraction", "/Exp", "1.5", "Exp"},
                      BadNumber{"NestedTable", "/RestaurantData/TableList/0/DirtyDegree", "3000000000",
                                "RestaurantData.TableList[0].DirtyDegree"}),
    [](const auto& p) { return std::string(p.param.name); });

class RecordLimits : public GameFixture {};

TEST_F(RecordLimits, NumbersAtTheEdgeOfTheirMemberStillRead) {
  auto j = engine::OrderedJson::parse(DataManager::PlayerDataToText(NewPlayer()));
  j["Gold"] = engine::OrderedJson::parse("9223372036854775807");
  j["PlayerLevel"] = engine::OrderedJson::parse("2147483647");
  j["Exp"] = engine::OrderedJson::parse("5.0");
  const auto read = DataManager::PlayerDataFromText(j.dump());
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->Gold, INT64_MAX);
  EXPECT_EQ(read->PlayerLevel, INT32_MAX);
  EXPECT_EQ(read->Exp, 5);
}

}  // namespace
