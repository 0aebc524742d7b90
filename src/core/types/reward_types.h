#pragma once
// The reward vocabulary the whole game shares. Tables store reward kinds as plain numbers.

enum class ERewardType { Unknow = -1, Money = 1, Gold = 2, TimeGold = 3, Customer = 4, RMB = 5 };

// The source recorded with every cash gain.
enum class EGetMoneyType {
  LevelUp = 1,
  Task = 2,
  Roulette = 3,
  Sign = 4,
  Board = 6,
  Clock = 7,
  Seven = 8,
  WithDraw = 10,
  WithDrawNewPlayer = 13,
  DailyBenifit = 14,
  Eating = 15,
  Event = 16,
};

class ERewardTypeExtensions {
 public:
  // 1 to 5 give that kind; anything else is logged and gives Unknow.
  static ERewardType Convert2RewardType(int type);
};

inline ERewardType Convert2RewardType(int type) { return ERewardTypeExtensions::Convert2RewardType(type); }
