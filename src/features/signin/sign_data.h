#pragma once
// Daily sign-in: once per calendar day the player takes the next day of a monthly calendar.
// Taking it also counts for tasks and seven-day goals: PlayerData::OnSignRewardTaken.
#include <cstdint>
#include <optional>

#include "core/types/feature_reward_offer.h"
#include "engine/json.h"
#include "features/signin/sign_tables.h"

enum class ESignStatus { Signed = 0, TodayCanSign = 1, NextCanSign = 2 };

struct SignData {
  int SignCount = 0;         // sign-ins since the last reset; index of the next calendar row
  int64_t LastSignTime = 0;  // local ticks of the last sign-in

  void Init();
  // On the first refresh of the 1st of a month the calendar starts again.
  void CheckNewMonth();
  // Records today's sign-in; refuses (logged) a second one on the same calendar day.
  bool Sign();
  bool TodaySigned() const;

  // Status of a calendar day cell showing `day`.
  ESignStatus DayStatus(int day) const;
  // The calendar row of the next sign-in; nullptr once the calendar is used up.
  const SignConfig* NextSignConfig() const;
  // The sign button: the reward popup offer, or nothing (signed today, no next row, or a reward
  // kind that cannot be taken).
  std::optional<FeatureRewardOffer> SignOffer() const;
};
DH_RECORD(SignData, SignCount, LastSignTime)
