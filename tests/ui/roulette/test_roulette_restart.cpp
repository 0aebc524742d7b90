// A game closed between the go tap and the prize: the spin's prize is kept in the record with the
// spin, offered again in the reward popup when the game opens, and paid once, however often the
// player closes and opens the game afterwards.
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "roulette_fixture.h"

namespace {

// The records written while it watches, as stored.
class StoredRecords : public DataManager::SaveWatcher {
 public:
  StoredRecords() { DataManager::SetSaveWatcher(this); }
  ~StoredRecords() override { DataManager::SetSaveWatcher(nullptr); }
  void Writing(std::string_view) override {}
  void Written(std::string_view stored, bool ok) override {
    if (ok) texts.emplace_back(stored);
  }
  std::vector<std::string> texts;
};

enum class When { Turning, Offered };
enum class Answer { Take, TakeWithVideo, TurnDown };

struct RestartCase {
  const char* what;
  int segment;
  int spinsBefore;  // 3: the spin is the period's fourth, paid with a video
  When closed;
  Answer answer;
};

void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.what; }

class PrizeAcrossARestart : public RouletteFixture, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(PrizeAcrossARestart, IsOfferedAgainAndPaidOnce) {
  const RestartCase c = GetParam();
  OnlySegment(c.segment);
  const RouletteConfig drawn = Segment(c.segment);
  Start([&](PlayerData& p) { p.RouletteData.TodayCount = c.spinsBefore; });
  const int64_t gold = Player().Gold;
  const int64_t money = Player().Money;
  OpenWheel();
  TapAndAnswer(wheel->GoBtn);
  ASSERT_EQ(wheel->state(), RouletteView::State::Start) << "the spin did not start";
  if (c.closed == When::Turning) {
    Seconds(1.0f);
  } else {
    ASSERT_TRUE(SpinToRest());
    ASSERT_EQ(Current(), "ui_getreward");
    EXPECT_EQ(RouletteTaskCount(), 1);
  }

  Restart();
  EXPECT_EQ(Record().TodayCount, c.spinsBefore + 1) << "the spin is spent, once";
  ASSERT_EQ(Current(), "ui_getreward") << "the prize is not offered again";
  auto* offer = Must(View<GetRewardView>("ui_getreward"));
  EXPECT_EQ(Must(offer->RewardNum)->text(), PlusAmount(drawn.count));
  EXPECT_EQ(Shown(offer->AdGetBtn), drawn.Ad());
  EXPECT_EQ(RouletteTaskCount(), 1) << "counted for tasks once";
  Seconds(5.0f);
  const bool coins = drawn.rewardType == static_cast<int>(ERewardType::Gold);
  auto gained = [&](const PlayerData& p) { return coins ? p.Gold - gold : p.Money - money; };
  StoredRecords stored;
  switch (c.answer) {
    case Answer::Take: TapAndAnswer(offer->GetBtn); break;
    case Answer::TakeWithVideo: TapAndAnswer(offer->AdGetBtn); break;
    case Answer::TurnDown: TapAndAnswer(offer->CloseBtn); break;
  }
  const bool paid = c.answer != Answer::TurnDown;
  if (paid) {
    EXPECT_GT(gained(Player()), 0);
    if (coins) {
      EXPECT_EQ(gained(Player()), drawn.count);
    }
  } else {
    EXPECT_EQ(gained(Player()), 0);
  }
  EXPECT_EQ(Record().DuePrize(), nullptr);
  // A game killed after any of these writes would find the prize either owed or paid, never both.
  ASSERT_FALSE(stored.texts.empty());
  for (const std::string& text : stored.texts) {
    std::optional<std::string> plain = data->decrypt(text);
    ASSERT_TRUE(plain.has_value());
    std::optional<PlayerData> record = DataManager::PlayerDataFromText(*plain);
    ASSERT_TRUE(record.has_value());
    EXPECT_FALSE(gained(*record) > 0 && record->RouletteData.DuePrize() != nullptr) << "paid and still owed: " << *plain;
  }

  // Closed and opened again once it was answered: nothing more.
  const int64_t goldAfter = Player().Gold;
  const int64_t moneyAfter = Player().Money;
  Frames(2);
  Restart();
  EXPECT_NE(Current(), "ui_getreward") << "offered twice";
  Seconds(1.0f);
  EXPECT_EQ(Player().Gold, goldAfter);
  EXPECT_EQ(Player().Money, moneyAfter);
  EXPECT_EQ(RouletteTaskCount(), 1);
  EXPECT_EQ(Record().TodayCount, c.spinsBefore + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrizeAcrossARestart,
    ::testing::Values(RestartCase{"coins_while_turning", 0, 0, When::Turning, Answer::Take},
                      RestartCase{"cash_while_turning", 1, 0, When::Turning, Answer::Take},
                      RestartCase{"coins_while_offered", 0, 0, When::Offered, Answer::Take},
                      RestartCase{"advert_spin_while_turning", 2, 3, When::Turning, Answer::Take},
                      RestartCase{"advert_prize_while_turning", 4, 0, When::Turning, Answer::TakeWithVideo},
                      RestartCase{"turned_down_after_the_restart", 0, 0, When::Turning, Answer::TurnDown}),
    [](const ::testing::TestParamInfo<RestartCase>& p) { return std::string(p.param.what); });

// A record stored before prizes were kept has no Prize: it loads, owes nothing, and the wheel
// turns as before.
TEST_F(RouletteFixture, ARecordWithoutAPrizeLoadsAndOwesNothing) {
  Start();
  std::string text = DataManager::PlayerDataToText(Player());
  const std::string prize = ",\"Prize\":" + engine::ToJsonText(RoulettePrize{});
  const size_t at = text.find(prize);
  ASSERT_NE(at, std::string::npos) << text;
  text.erase(at, prize.size());
  std::optional<PlayerData> old = DataManager::PlayerDataFromText(text);
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(old->RouletteData.DuePrize(), nullptr);
  EXPECT_EQ(old->RouletteData.TodayCount, Record().TodayCount);
}

}  // namespace
