/*
 * Keeps two values, the number of sign-ins and the ticks of the last one, and works out everything
 * else from them. The count doubles as the zero-based index of the next calendar row, so
 * SignOffer() has to read its row before Sign() moves the count on.
 */
#include "features/signin/sign_data.h"

#include "core/tables/table_manager.h"
#include "engine/clock.h"
#include "engine/log.h"
#include "engine/saturating.h"

void SignData::Init() { SignCount = 0; }

void SignData::CheckNewMonth() {
  if (engine::Clock::Now().Day() == 1) SignCount = 0;
}

bool SignData::TodaySigned() const {
  return engine::Clock::Now().Date() == engine::DateTime::FromTicks(LastSignTime).Date();
}

bool SignData::Sign() {
  if (TodaySigned()) {
    engine::Log::Error("重复签到");
    return false;
  }
  SignCount = engine::sat::Add(SignCount, 1);
  LastSignTime = engine::Clock::Now().Ticks();
  return true;
}

ESignStatus SignData::DayStatus(int day) const {
  // With SignCount 3 and no sign-in today, days 1 to 3 are Signed, day 4 is TodayCanSign and day 5
  // is NextCanSign. After today's sign-in the count is 4, and day 5 stays NextCanSign until the
  // date changes.
  if (day <= SignCount) return ESignStatus::Signed;
  if (day == engine::sat::Add(SignCount, 1) && !TodaySigned()) return ESignStatus::TodayCanSign;
  return ESignStatus::NextCanSign;
}

const SignConfig* SignData::NextSignConfig() const {
  const SignTbl* table = TableManager::GetTable<SignTbl>();
  if (!table) return nullptr;
  if (SignCount < 0 || static_cast<size_t>(SignCount) >= table->list.size()) return nullptr;
  return &table->list[static_cast<size_t>(SignCount)];
}

std::optional<FeatureRewardOffer> SignData::SignOffer() const {
  if (TodaySigned()) return std::nullopt;
  const SignConfig* row = NextSignConfig();
  if (!row) return std::nullopt;
  const ERewardType type = Convert2RewardType(row->rewardType);
  if (type != ERewardType::Money && type != ERewardType::Gold) return std::nullopt;
  FeatureRewardOffer offer;
  offer.type = type;
  offer.count = row->rewardCount;
  offer.moneyType = EGetMoneyType::Sign;
  offer.ad = row->ad == 1;
  offer.smallGet = false;
  return offer;
}
