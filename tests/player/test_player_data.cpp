/*
 * Checks the player record through the shared game fixture: what creation puts in it, what a new
 * day resets, how experience, balances and timers move, and how it survives a save and a load.
 * Tests set config, tables or the clock first, then call NewPlayer and work on the reference it
 * returns. Going through the store takes SavePlayerData and then data->Init, which replaces the
 * record object, so a reference taken earlier must not be used afterwards and Player() has to be
 * asked again. Calls recorded by the host and captured log lines show the effects outside the
 * record.
 */
#include <gtest/gtest.h>

#include <regex>

#include "features/guide/guide_task.h"
#include "support/game_fixture.h"

namespace {

class PlayerRecord : public GameFixture {};

// LevelUpExp is the price of reaching the row's own level, so going from level 1 to level 3 costs
// 3 + 4 = 7. Level 5 is the last row and therefore the top level.
const char* kLevels = R"([{"Level":1,"LevelUpExp":0},{"Level":2,"LevelUpExp":3},{"Level":3,"LevelUpExp":4},
                          {"Level":4,"LevelUpExp":5},{"Level":5,"LevelUpExp":6}])";

TEST_F(PlayerRecord, ANewRecordHasItsCreationDefaults) {
  SetConfig("InitMoney", "1234");
  SetConfig("InitGold", "321");
  // Drops the calls recorded so far, so that the single SDKRegister counted below can only come
  // from this creation.
  host.Clear();
  PlayerData& p = NewPlayer();
  EXPECT_TRUE(p.IsNewPlayer);
  EXPECT_EQ(p.Money, 1234);
  EXPECT_EQ(p.Gold, 321);
  EXPECT_EQ(p.PlayerLevel, 1);
  EXPECT_EQ(p.Exp, 0);
  EXPECT_TRUE(p.InGuide);
  EXPECT_EQ(p.GuideStep, 1);
  EXPECT_EQ(p.GuideTaskId, Must(TableManager::GetTable<GuideTaskTbl>())->list.front().id);
  EXPECT_TRUE(std::regex_match(p.NickName, std::regex("游客[0-9]{5}")));
  EXPECT_TRUE(std::regex_match(p.Id, std::regex("[1-9][0-9]{8}")));
  // An ASSERT, because the number is cut out by position next: "icon_head_" is 10 characters long,
  // and std::stoi throws when no digits follow.
  ASSERT_TRUE(std::regex_match(p.HeadName, std::regex("icon_head_([0-9]+)")));
  const int head = std::stoi(p.HeadName.substr(10));
  EXPECT_GE(head, 1);
  EXPECT_LE(head, 15);
  EXPECT_EQ(p.PublicityLeaveCount, Config::Get<int>("PublicityInitCount", 10));
  EXPECT_EQ(p.DailyGoldCount, Config::Get<int>("DailyGoldCount", 50));
  EXPECT_EQ(p.LoginDateTime, "2026-05-04 10:00:00");
  // The host hears of the player under the first GUID; the server gets a second one.
  auto reg = host.CallsOf("SDKRegister");
  ASSERT_EQ(reg.size(), 1u);
  const std::string hostGuid = std::get<std::string>(reg[0].args[0]);
  EXPECT_EQ(hostGuid.size(), 32u);
  EXPECT_EQ(p.GUID.size(), 32u);
  EXPECT_NE(p.GUID, hostGuid);
}

TEST_F(PlayerRecord, ALongDeviceIdentifierBecomesTheServerIdentity) {
  // 70 characters, six more than the identity keeps. The identifier has to be set before
  // NewPlayer, as the GUID is chosen during creation.
  const std::string device(70, 'd');
  engine::Device::SetUniqueIdentifier(device);
  EXPECT_EQ(NewPlayer().GUID, device.substr(0, 64));
}

TEST_F(PlayerRecord, TheDailyRefreshRunsOnTheFirstLoadOfADay) {
  SetConfig("PublicityInitCount", "7");
  // One minute before midnight: the second load comes only two minutes later, so the reset must
  // follow the calendar date and not the time elapsed.
  SetNow("2026-05-04 23:59:00");
  PlayerData& p = NewPlayer();
  p.EventCount = 3;
  p.DoubleProfitCount = 2;
  p.OfflineIncomDoubleCount = 1;
  p.PublicityLeaveCount = 0;
  p.PublicityAdCount = 4;
  p.DailyAdCoin = 9;
  p.TodayOnlineTime = 100;
  // Init reads the record back from the store, so the counters set above have to be saved first or
  // the load would not see them.
  data->SavePlayerData();

  data->Init();  // same day: nothing resets
  EXPECT_EQ(Player().EventCount, 3);
  EXPECT_EQ(Player().DailyAdCoin, 9);

  SetNow("2026-05-05 00:01:00");
  data->Init();
  const PlayerData& q = Player();
  EXPECT_EQ(q.EventCount, 0);
  EXPECT_EQ(q.DoubleProfitCount, 0);
  EXPECT_EQ(q.OfflineIncomDoubleCount, 0);
  // This counter goes back to its configured start of 7, while the other counters go to zero.
  EXPECT_EQ(q.PublicityLeaveCount, 7);
  EXPECT_EQ(q.PublicityAdCount, 0);
  EXPECT_EQ(q.DailyAdCoin, 0);
  EXPECT_EQ(q.TodayOnlineTime, 0.0f);
  EXPECT_EQ(q.LoginDateTime, "2026-05-05 00:01:00");
}

TEST_F(PlayerRecord, AnUnreadableLoginDateCountsAsANewDay) {
  PlayerData& p = NewPlayer();
  // The clock stays on the day of creation, so only the unreadable text can cause the reset
  // expected below.
  p.LoginDateTime = "yesterday-ish";
  p.EventCount = 2;
  data->SavePlayerData();
  data->Init();
  EXPECT_EQ(Player().EventCount, 0);
  EXPECT_EQ(Player().LoginDateTime, "2026-05-04 10:00:00");
  EXPECT_TRUE(log.Contains("LoginDateTime", engine::LogLevel::Error));
}

TEST_F(PlayerRecord, ExperienceRaisesSeveralLevelsAndReportsEachOnce) {
  SetTable("LevelUp", kLevels);
  PlayerData& p = NewPlayer();
  host.Clear();
  // 3 + 4 + 5 = 12 takes three levels; two more stay in Exp.
  EXPECT_EQ(p.AddExp(14), 2);
  EXPECT_EQ(p.PlayerLevel, 4);
  auto ups = host.CallsOf("levelUp");
  ASSERT_EQ(ups.size(), 3u);
  EXPECT_EQ(std::get<int>(ups[0].args[0]), 2);
  EXPECT_EQ(std::get<int>(ups[2].args[0]), 4);
  // The total is the 2 left in Exp plus the 12 already spent on levels 2 to 4.
  EXPECT_EQ(p.TotalExp(), 2 + 12);
  // Zero and negative amounts return the current Exp and change nothing.
  for (int bad : {0, -5}) {
    EXPECT_EQ(p.AddExp(bad), 2);
    EXPECT_EQ(p.PlayerLevel, 4);
  }
  // At the top level experience is kept but no level follows.
  p.AddExp(100);
  EXPECT_EQ(p.PlayerLevel, 5);
  // 2 + 100 = 102, less the 6 that level 5 costs, leaves 96.
  EXPECT_EQ(p.Exp, 96);
  EXPECT_EQ(host.CallsOf("levelUp").size(), 4u);
}

TEST_F(PlayerRecord, DoubleProfitExtendsAndIsCappedAtAnHour) {
  SetConfig("DoubleProfitTime", "600");
  PlayerData& p = NewPlayer();
  EXPECT_LT(p.DoubleProfitTimeLeft(), 0);
  p.AddDoubleProfit();
  EXPECT_EQ(p.DoubleProfitTimeLeft(), 600);
  SetNow("2026-05-04 10:05:00");  // five minutes left
  p.AddDoubleProfit();
  // The 300 seconds left plus a new 600.
  EXPECT_EQ(p.DoubleProfitTimeLeft(), 900);
  for (int i = 0; i < 10; ++i) p.AddDoubleProfit();
  // Ten more periods would make 900 + 6000 = 6900 seconds; the cap holds it at 3600.
  EXPECT_EQ(p.DoubleProfitTimeLeft(), 3600);
  // 1 + 1 + 10 calls: those that hit the cap are counted too.
  EXPECT_EQ(p.DoubleProfitCount, 12);
  // Expired: a new period starts from now.
  SetNow("2026-05-04 12:00:00");
  p.AddDoubleProfit();
  EXPECT_EQ(p.DoubleProfitTimeLeft(), 600);
}

TEST_F(PlayerRecord, BalancesAndCounters) {
  SetConfig("PublicityMax", "10");
  PlayerData& p = NewPlayer();
  const int64_t start = p.Money;
  host.Clear();
  p.RedRecordList.clear();

  // A negative amount is refused: the balance comes back unchanged, with no entry and no host
  // call. Zero, just below, is still recorded and reported.
  EXPECT_EQ(p.AddMoney(-1, EGetMoneyType::Board), start);
  EXPECT_TRUE(p.RedRecordList.empty());
  EXPECT_TRUE(host.CallsOf("getRedPocket").empty());
  p.AddMoney(0, EGetMoneyType::Task);
  ASSERT_EQ(p.RedRecordList.size(), 1u);
  EXPECT_EQ(p.RedRecordList[0].RedPocketType, static_cast<int>(EGetMoneyType::Task));
  EXPECT_EQ(p.RedRecordList[0].Time, "2026-05-04");
  EXPECT_EQ(host.CallsOf("getRedPocket").size(), 1u);

  p.AddMoney(1000, EGetMoneyType::Eating);
  // The balance drops by 250 only, start + 1000 - 250, while the entry in RedRecordList keeps the
  // full -250.7.
  EXPECT_FLOAT_EQ(p.UseMoney(250.7f, EGetMoneyType::WithDraw), static_cast<float>(start + 750));
  EXPECT_FLOAT_EQ(p.RedRecordList.back().Rmb, -250.7f);

  p.PublicityLeaveCount = 8;
  p.AddPublicityCount(5);
  EXPECT_EQ(p.PublicityLeaveCount, 10);

  p.DailyAdCoin = 49;
  const int coin = p.AdCoin;
  p.AddAdCount();
  EXPECT_EQ(p.DailyAdCoin, 50);
  EXPECT_EQ(p.AdCoin, coin + 1);
  // At 50 for the day an advert earns no more coin, yet both advert totals still go up.
  p.AddAdCount();
  EXPECT_EQ(p.DailyAdCoin, 50);
  EXPECT_EQ(p.AdCoin, coin + 1);
  EXPECT_EQ(p.AdConut, 2);
  EXPECT_EQ(p.TotalADCount, 2);

  p.Gold = 0;  // past the starting coins
  p.AddGold(50);
  p.UseGold(80);
  EXPECT_EQ(p.Gold, -30);  // callers check the balance, not the record
}

TEST_F(PlayerRecord, AdvertChancesNeedAnUnlockedMenu) {
  SetTable("Menu", R"([{"id":1,"name":"a","init":1,"fullAdPro":100,"interAdPro":100}])");
  PlayerData& p = NewPlayer();
  EXPECT_TRUE(p.InterAd());
  EXPECT_TRUE(p.FullAd());
  // The chances stay at 100, so the refusals that follow can only come from the emptied list.
  p.ManageData.MenuData.Unlocked.clear();
  EXPECT_FALSE(p.InterAd());
  EXPECT_FALSE(p.FullAd());
}

TEST_F(PlayerRecord, GuideTaskChecksByKind) {
  PlayerData& p = NewPlayer();
  const int menu = p.ManageData.MenuData.Unlocked.front();
  GuideTaskConfig row;
  row.taskType = static_cast<int>(EGuideTaskType::Menu);
  row.targetId = menu;
  EXPECT_TRUE(p.CheckGuideTaskComplete(row));
  row.targetId = -1;
  EXPECT_FALSE(p.CheckGuideTaskComplete(row));
  // A kind the check does not know counts as not complete and is logged as an error.
  row.taskType = 9;
  EXPECT_FALSE(p.CheckGuideTaskComplete(row));
  EXPECT_TRUE(log.Contains("未知的引导类型: 9", engine::LogLevel::Error));
}

TEST_F(PlayerRecord, TimeOnlyMovesTheTimers) {
  PlayerData& p = NewPlayer();
  p.DailyGoldCountDown = 1.0f;
  // Steps of 0.5 add up to 1.5 on both online times, while the countdown goes 1.0, 0.5, 0 and the
  // last step leaves it alone.
  Tick(1.5f, 0.5f);
  EXPECT_NEAR(p.TodayOnlineTime, 1.5f, 1e-5);
  EXPECT_NEAR(p.TotalOnlineTime, 1.5f, 1e-5);
  EXPECT_NEAR(p.DailyGoldCountDown, 0.0f, 1e-5);  // stops once it is no longer above 0
}

// Everything the record holds survives a save and a load, and is stored in declaration order.
TEST_F(PlayerRecord, RoundTripKeepsEveryMember) {
  PlayerData& p = NewPlayer();
  p.AddExp(7);
  p.AddGold(4321);
  p.AddMoney(77, EGetMoneyType::Sign);
  p.UseMoney(10.5f, EGetMoneyType::WithDraw);
  p.AddAdCount();
  p.AddDoubleProfit();
  p.AddPublicityCount(-3);
  p.DailyGoldCountDown = 12.25f;
  // A quote here and non-ASCII text in UserId make the round trip cover escaping and encoding as
  // well.
  p.OpenId = "open\"id";
  p.UserId = "用户";
  p.BindWeChat = true;
  p.InGuide = false;
  p.GuideStep = 4;
  p.RestaurantData.AddDirty(0, 3);
  p.ManageData.ChargeIncome = 55;
  p.TaskData.AddTaskCount(ETaskType::Customer, 2);
  p.SevenGoalDatas.AddTaskProgress(SevenGoalType::Customer, 2);
  data->SavePlayerData();
  const std::string before = DataManager::PlayerDataToText(Player());
  // Copied out now because `p` does not outlive the Init below.
  const int64_t savedAt = p.EndTime;
  const int64_t saves = p.SaveCount;

  data->Init();  // replaces the record object: `p` is gone from here on
  PlayerData& q = Player();
  q.IsNewPlayer = true;  // the only member a load changes on purpose
  q.EndTime = savedAt;   // and the two its save moves on
  q.SaveCount = saves;
  const std::string after = DataManager::PlayerDataToText(q);

  const auto a = engine::OrderedJson::parse(before);
  const auto b = engine::OrderedJson::parse(after);
  // Member by member first, so that a failure names the key; the comparison of the whole text then
  // covers order and extra members too.
  for (auto it = a.begin(); it != a.end(); ++it) EXPECT_EQ(it.value(), b.at(it.key())) << it.key();
  EXPECT_EQ(before, after);

  // Member order is declaration order, the stored format.
  std::vector<std::string> keys;
  for (auto it = a.begin(); it != a.end(); ++it) keys.push_back(it.key());
  // Stops here on a wrong count, since the fixed positions below reach up to keys[43]. Adding or
  // moving a member means updating the count and these positions.
  ASSERT_EQ(keys.size(), 44u);
  EXPECT_EQ(keys.front(), "IsNewPlayer");
  EXPECT_EQ(keys[20], "WithDrawVideoDataList");
  EXPECT_EQ(keys[21], "SevenGoalDatas");
  EXPECT_EQ(keys[42], "RedRecordList");
  EXPECT_EQ(keys[41], "AdConut");
  EXPECT_EQ(keys[43], "SaveCount");
}

TEST_F(PlayerRecord, AStoredRecordMissingMembersKeepsTheirDefaults) {
  PlayerData loaded;
  // A key the record does not have is ignored and does not fail the parse.
  ASSERT_TRUE(engine::ParseRecord(R"({"Gold": 12, "Unknown": true})", loaded));
  EXPECT_EQ(loaded.Gold, 12);
  EXPECT_EQ(loaded.PlayerLevel, 1);
  EXPECT_TRUE(loaded.InGuide);
  EXPECT_EQ(loaded.GuideStep, 1);
}

}  // namespace
