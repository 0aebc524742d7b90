#pragma once
// The player's whole saved progress. Field order is the stored JSON's member order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cashout/withdraw_data.h"
#include "core/types/verdict.h"
#include "engine/clock.h"
#include "engine/json.h"
#include "features/benefits/withdraw_video_data.h"
#include "features/clockin/clock_data.h"
#include "features/levelup/level_up_reward_data.h"
#include "features/roulette/roulette_data.h"
#include "features/sevenday/seven_goal_data.h"
#include "features/signin/sign_data.h"
#include "features/tasks/task_data.h"
#include "management/manage_data.h"
#include "core/types/red_pocket_record.h"
#include "player/restaurant_data.h"
#include "core/types/reward_types.h"

struct DecorationConfig;
struct GuideTaskConfig;
struct MenuConfig;
struct WithDrawConfig;
struct WithDrawNewPlayerConfig;

// Nested records are named like their types; the types are spelled with :: inside the class.
class PlayerData {
 public:
  bool IsNewPlayer = true;
  int Exp = 0;                       // progress within the current level, never the total
  int PlayerLevel = 1;
  std::string Id;                    // nine-digit display id
  std::string NickName;
  std::string HeadName;              // sprite of the head picture
  int64_t Money = 0;                 // cash, ten-thousandths of a yuan (10000 = 1 yuan)
  int64_t Gold = 0;                  // coins
  float DailyGoldCountDown = 0;      // seconds
  int DailyGoldCount = 0;
  float TodayOnlineTime = 0;         // seconds
  float TotalOnlineTime = 0;         // seconds
  int OfflineIncomDoubleCount = 0;
  int64_t OfflineTime = 0;           // seconds between the last save and the latest load
  int64_t DoubleProfitTime = 0;      // end of double profit, local ticks; 0 = never started
  int DoubleProfitCount = 0;
  int PublicityLeaveCount = 0;
  int PublicityAdCount = 0;
  int EventCount = 0;
  std::string LoginDateTime;         // "yyyy-MM-dd HH:mm:ss" of the latest daily refresh
  std::vector<WithDrawVideoData> WithDrawVideoDataList;
  ::SevenGoalData SevenGoalDatas;
  ::TaskData TaskData;
  ::RouletteData RouletteData;
  ::LevelUpRewardData LevelUpRewardData;
  ::SignData SignData;
  ::WithDrawData WithDrawData;
  ::RestaurantData RestaurantData;
  ::ManageData ManageData;
  ::ClockData ClockData;
  bool InGuide = true;
  int GuideStep = 1;
  int GuideTaskId = 0;
  std::string GUID;                  // identity towards the game server
  bool BindWeChat = false;
  int TotalADCount = 0;
  int DailyAdCoin = 0;               // advert coins earned today, at most 50
  std::string OpenId;
  std::string UserId;
  int64_t EndTime = 0;               // moment of the last save, local ticks
  int AdCoin = 0;
  int AdConut = 0;                   // spelled so in every stored record
  std::vector<RedPocketRecord> RedRecordList;  // the cash log, oldest first (see red_pocket_log.h)
  // Raised by every save, whatever the clock says: of two stored copies of one player's record the
  // higher count is the later one. 0 in records saved before the count existed.
  int64_t SaveCount = 0;

  // A new record with its creation defaults; registers the player with the host.
  static PlayerData CreatePlayerData();
  // Set-up of a freshly created record (not of a loaded one).
  void Init();
  // Runs at every load; resets the daily counters on the first load of a calendar day.
  void DailyRefresh();
  void UpdateTime(float deltaTime);

  engine::DateTime getLoginDataTime() const;
  void setLoginDataTime(engine::DateTime moment);

  int64_t AddMoney(int64_t addMoney, EGetMoneyType type);
  float UseMoney(float useMoney, EGetMoneyType type);
  void AddGold(int64_t gold);
  void UseGold(int64_t gold);
  void AddAdCount();
  int AddExp(int exp);
  int TotalExp() const;
  void AddDoubleProfit();
  int64_t DoubleProfitTimeLeft() const;
  void AddPublicityCount(int count);
  bool InterAd() const;
  bool FullAd() const;
  bool CheckGuideTaskComplete(const GuideTaskConfig& config) const;
  bool ShowSevenDayRedPoint(int day) const;

  // Rules of one feature that reach into the rest of the record (player_rules.cpp).

  // The player took the sign-in reward: sign, count it for tasks and seven-day goals, save.
  // False (and nothing counted) when today was already signed.
  bool OnSignRewardTaken();
  // The wheel stopped on `result`: counts the spin for tasks and gives the popup offer for
  // money or gold (nothing for other kinds).
  std::optional<FeatureRewardOffer> GetEndReward(const RouletteConfig& result);
  // The owed prize of the last spin (RouletteData.Prize): counted for tasks the first time only
  // (GetEndReward), then its popup offer, which stays owed until the player takes or turns it down
  // (RouletteData.SettlePrize). A prize with nothing to offer is settled here. Nothing when no
  // prize is owed; saves.
  std::optional<FeatureRewardOffer> GrantRoulettePrize();
  // Whether the count-th (1-based) withdrawal of tier `id` may go ahead with this player's
  // balances; a refusal carries the reason the player is told.
  Verdict isCanWithDraw(int id, int count) const;
  // The server confirmed payout `withdrawId` of `tier`: takes the money, counts the tier, records
  // the payout and saves. Only the id of the tier's next withdrawal is applied: a second
  // confirmation of one payout (a double tap, a repeated answer) finds the tier counted on and is
  // ignored (logged), so the money is taken once. False when ignored.
  bool OnWithDrawConfirmed(const WithDrawConfig& tier, int withdrawId);
  // New-player tiers, each once: the rule with this player's balances, and the confirmed payout
  // (ignored, false, unless `withdrawId` is the tier's and it was not taken yet).
  Verdict isCanNewPlayerWithDraw(const WithDrawNewPlayerConfig& tier) const;
  bool OnNewPlayerWithDrawConfirmed(const WithDrawNewPlayerConfig& tier, int withdrawId);
  // Buys a decoration; one that carries a dining table opens that table of the restaurant.
  void UnlockDecoration(const DecorationConfig& config);

 private:
  const MenuConfig* LastUnlockedMenu() const;
  // Opens the dining table the decoration carries, if any.
  void OpenTableOf(const DecorationConfig& config);
};

DH_RECORD(PlayerData, IsNewPlayer, Exp, PlayerLevel, Id, NickName, HeadName, Money, Gold,
          DailyGoldCountDown, DailyGoldCount, TodayOnlineTime, TotalOnlineTime,
          OfflineIncomDoubleCount, OfflineTime, DoubleProfitTime, DoubleProfitCount,
          PublicityLeaveCount, PublicityAdCount, EventCount, LoginDateTime, WithDrawVideoDataList,
          SevenGoalDatas, TaskData, RouletteData, LevelUpRewardData, SignData, WithDrawData,
          RestaurantData, ManageData, ClockData, InGuide, GuideStep, GuideTaskId, GUID, BindWeChat,
          TotalADCount, DailyAdCoin, OpenId, UserId, EndTime, AdCoin, AdConut, RedRecordList, SaveCount)
