#include "features/roulette/roulette_data.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "core/services.h"
#include "core/tables/config.h"
#include "core/tables/table_manager.h"
#include "engine/clock.h"
#include "engine/log.h"
#include "engine/saturating.h"

DH_REGISTER_TABLE(RouletteTbl)

namespace {

constexpr const char* kCountKey = "RouletteCount";
constexpr const char* kAdCountListKey = "RouletteAdCountList";
constexpr const char* kDefaultAdCountList = "4,7,10";

// Keeps the parts that are whole integers: "4, 7,x" gives 4 and 7 and logs an error for x, while
// empty parts are skipped without a log.
std::vector<int> ParseIntList(const std::string& text) {
  std::vector<int> values;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string part = text.substr(start, comma - start);
    // For a blank part both searches give npos: this erase then clears the part, and npos + 1
    // below wraps to 0, which is still a valid position.
    part.erase(0, part.find_first_not_of(" \t"));
    part.erase(part.find_last_not_of(" \t") + 1);
    int value = 0;
    auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // from_chars stops at the first character it cannot use, so the comparison with the end is
    // what rejects a part such as "7a".
    if (!part.empty() && ec == std::errc() && ptr == part.data() + part.size())
      values.push_back(value);
    else if (!part.empty())
      engine::Log::Error(std::string("转盘广告次数配置格式错误: ") + text);
    start = comma + 1;
  }
  return values;
}

}  // namespace

RoulettePrize RoulettePrize::Of(const RouletteConfig& row) {
  RoulettePrize prize;
  prize.Due = true;
  prize.Index = row.index;
  prize.RewardType = row.rewardType;
  prize.Count = row.count;
  prize.Ad = row.ad;
  return prize;
}

RouletteConfig RoulettePrize::Row() const {
  RouletteConfig row;
  row.index = Index;
  row.rewardType = RewardType;
  row.count = Count;
  row.ad = Ad;
  return row;
}

const RouletteConfig* RouletteTbl::Random() {
  if (list.empty()) {
    engine::Log::Error("转盘表为空");
    return nullptr;
  }
  if (!_random) _random = std::make_unique<RandomByWeight<RouletteConfig>>(list);
  if (const RouletteConfig* pick = _random->Random()) return pick;
  engine::Log::Error("转盘权重总和为0，无法随机");
  return &_random->Items().front();
}

// With starts 6, 12 and 18, hour 13 gives 12 and hour 3 gives 18.
int RouletteData::PeriodStart(const std::vector<int>& hours, int hour) {
  if (hours.empty()) {
    engine::Log::Error("转盘刷新时间为空");
    return 0;
  }
  // The largest start at or before the hour, so an unsorted list still answers the running slot.
  const int* best = nullptr;
  for (const int& start : hours)
    if (start <= hour && (!best || start > *best)) best = &start;
  if (best) return *best;
  // Before the first start of the day the last slot of yesterday is still running.
  return *std::max_element(hours.begin(), hours.end());
}

int RouletteData::CurrentPeriodStart(const std::vector<int>& hours) {
  return PeriodStart(hours, engine::Clock::Now().Hour());
}

bool RouletteData::CheckReset(int hour) {
  const int start = PeriodStart(Hours, hour);
  if (start == LastResetHour) return false;
  TodayCount = 0;
  LastResetHour = start;
  return true;
}

void RouletteData::NewDay() {
  TodayCount = 0;
  LastResetHour = CurrentPeriodStart(Hours);
}

int RouletteData::LeaveCount() const {
  // A count lowered by the designers below today's spins shows 0 left, not a negative number.
  return std::max(0, engine::sat::Sub(Config::Get<int>(kCountKey, kDefaultCount), TodayCount));
}

bool RouletteData::IsAdRoulette() {
  // Filled from the config only while empty and then saved with the record, so a later config
  // value does not replace a list already stored.
  if (AdCountList.empty())
    AdCountList = ParseIntList(Config::Get<std::string>(kAdCountListKey, kDefaultAdCountList));
  // The ordinal of the next spin is TodayCount + 1: with three spins taken and the list 4, 7, 10,
  // the fourth needs an advert.
  return std::find(AdCountList.begin(), AdCountList.end(), engine::sat::Add(TodayCount, 1)) != AdCountList.end();
}

Verdict RouletteData::CanSpin() const {
  if (LeaveCount() > 0) return Verdict::Yes();
  return Verdict::No("roulette_nocount");
}

std::optional<RouletteConfig> RouletteData::StartRoulette(int hour) {
  // A new period noticed here is stored with the spin's own write below, or with the next save.
  CheckReset(hour);
  if (!CanSpin()) return std::nullopt;
  RouletteTbl* table = TableManager::GetTable<RouletteTbl>();
  if (!table || table->list.empty()) {
    // Nothing to win: the spin is not taken.
    engine::Log::Error("转盘表为空，无法开始转盘");
    return std::nullopt;
  }
  const RouletteConfig* result = table->Random();
  if (!result) return std::nullopt;
  // A prize still owed here was never offered on a screen (the wheel's go button offers it
  // first): it is said, and the new one takes its place.
  if (Prize.Due)
    engine::Log::Error("转盘上一次的奖励还没有领取就开始了新的转盘: 类型 " + std::to_string(Prize.RewardType) + " 数量 " +
                       std::to_string(Prize.Count));
  // The spin and its prize in one write, at once: a game killed before its next frame must not get
  // the spin back.
  TodayCount = engine::sat::Add(TodayCount, 1);
  Prize = RoulettePrize::Of(*result);
  SaveRequest::RequestNow();
  return *result;
}

void RouletteData::SettlePrize() {
  if (!Prize.Due) return;
  Prize = RoulettePrize{};
  SaveRequest::Request();
}

std::optional<FeatureRewardOffer> RouletteData::EndRewardOffer(const RouletteConfig& result) {
  const ERewardType type = Convert2RewardType(result.rewardType);
  if (type != ERewardType::Money && type != ERewardType::Gold) return std::nullopt;
  FeatureRewardOffer offer;
  offer.type = type;
  offer.count = result.count;
  offer.moneyType = EGetMoneyType::Roulette;
  offer.ad = result.Ad();
  offer.smallGet = !result.Ad();
  return offer;
}
