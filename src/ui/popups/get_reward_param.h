#pragma once
// What a feature offers through the generic reward popup "ui_getreward": the amount, its kind and
// cash source, whether an advert is involved, and what to run after a take or a close.
#include <functional>

#include "core/types/reward_types.h"

struct GetRewardParam {
  bool Ad = false;          // the offer has the advert button
  int RewradNum = 0;        // the amount
  ERewardType RewardType = ERewardType::Unknow;
  EGetMoneyType MoneyType = EGetMoneyType::Board;
  std::function<void()> OnGet;    // after the reward was taken
  bool ShowSmallGet = false;      // the small plain-take button beside the advert button
  std::function<void()> OnClose;  // after the offer was closed without taking

  GetRewardParam() = default;
  // The small button only makes sense beside an advert button, and the review build pays coins
  // wherever the live build would pay cash.
  GetRewardParam(bool ad, int rewardNum, ERewardType rewardType, EGetMoneyType moneyType,
                 std::function<void()> onGet, bool showSmallGet, std::function<void()> onClose);
};
