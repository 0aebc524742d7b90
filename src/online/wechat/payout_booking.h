#pragma once
// What a payout the server has confirmed changes on the player's record. The money has left by
// then, so the record takes it whatever became of the screen that asked: the record of the moment
// is looked up when the answer arrives (it may have been reloaded since the request went out).
// Each gives true when the record took the payout, false when it had it already or there is no
// record or table row to book it on (logged).
namespace PayoutBooking {

// Withdrawal `withdrawId` of tier `tier` of the withdrawal table.
bool Tier(int tier, int withdrawId);
// Withdrawal `withdrawId` of new-player tier `id`.
bool NewPlayer(int id, int withdrawId);
// Withdrawal `withdrawId` of daily-benefit item `itemId`.
bool DailyBenefit(int itemId, int withdrawId);
// Withdrawal `withdrawId` of the seven-day goals.
bool SevenDay(int withdrawId);

}  // namespace PayoutBooking
