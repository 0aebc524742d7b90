#pragma once
// The cash tiers (one row per fixed amount, opened in increasing id) and the new-player tier table.
#include <string>
#include <vector>

#include "core/tables/table_class.h"
#include "engine/json.h"

struct WithDrawData;

struct WithDrawConfig {
  int id = 0;              // below 10: the screen encodes withdrawals as id * 100 + n
  float amount = 0;        // yuan paid out
  std::string costAdCoin;  // advert coins for the 1st, 2nd, ... withdrawal, comma-separated
  std::string songCount;   // player level for the 1st, 2nd, ... withdrawal, comma-separated
  int maxCount = 0;        // 0 disables the tier; -1: taken once at the single cost

  // `costAdCoin` and `songCount` as numbers, parsed once. A list with a part that is not a whole
  // number is logged and comes out empty, which refuses every withdrawal of the tier.
  const std::vector<int>& CostList() const;
  const std::vector<int>& SongList() const;

  // The 1-based number of the tier's next withdrawal, after the history in `data` (the player
  // record's withdrawal record).
  int GetWithDrawTimes(const WithDrawData& data) const;
  // Advert coins the tier's next withdrawal needs, after the history in `data`.
  int GetCostAdCoin(const WithDrawData& data) const;

 private:
  mutable bool _parsed = false;
  mutable std::vector<int> _costList;
  mutable std::vector<int> _songList;
  void ParseLists() const;
};
DH_RECORD(WithDrawConfig, id, amount, costAdCoin, songCount, maxCount)
inline void VisitLimits(const WithDrawConfig& row, RowLimits& limits) {
  limits.AtLeast("amount", row.amount, 0);
  limits.AtLeast("maxCount", row.maxCount, -1);
}

class WithDrawTbl : public TableClass<WithDrawConfig> {
  DH_TABLE_CLASS(WithDrawTbl)
  using TableClass::GetConfig;
  const WithDrawConfig* GetConfig(int id) const override { return GetDrawItemById(id); }
  const WithDrawConfig* GetDrawItemById(int id) const { return FindBy(&WithDrawConfig::id, id); }
  // The row's maxCount, or 0 when no row has the id.
  int GetMaxCountById(int id) const;
  // A uniformly random row; nullptr for an empty table.
  const WithDrawConfig* GetRandomConfig() const;
};

struct WithDrawNewPlayerConfig {
  int id = 0;
  int unlockLevel = 0;
  float amount = 0;
  float randomRatioMin = 0;
  float randomRatioMax = 0;
  int withDrawCoin = 0;

  // Uniform in [randomRatioMin, randomRatioMax].
  float RandomResult() const;
};
DH_RECORD(WithDrawNewPlayerConfig, id, unlockLevel, amount, randomRatioMin, randomRatioMax, withDrawCoin)
inline void VisitLimits(const WithDrawNewPlayerConfig& row, RowLimits& limits) {
  limits.AtLeast("unlockLevel", row.unlockLevel, 0);
  limits.AtLeast("amount", row.amount, 0);
  limits.AtLeast("withDrawCoin", row.withDrawCoin, 0);
}

class WithDrawNewPlayerTbl : public TableClass<WithDrawNewPlayerConfig> {
  DH_TABLE_CLASS(WithDrawNewPlayerTbl)
  using TableClass::GetConfig;
  const WithDrawNewPlayerConfig* GetConfig(int id) const override {
    return FindBy(&WithDrawNewPlayerConfig::id, id);
  }
};
