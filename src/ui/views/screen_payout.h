#pragma once
// One payout request at a time for a screen. A screen that pays cash out holds one of these: while
// a payout waits for the server's answer a second one is refused, so a double tap or a tap on
// another item sends nothing, and the screen keeps its payout buttons disabled (InFlight) until
// the answer or the failure has come.
//
// The payout itself is WeChatUtil's. The handlers outlive the screen's showing: an answer that
// comes after the screen was closed is still booked, since the money has gone out either way. The
// success handler hears the id the answer is for, so the record can refuse an answer that is not
// for its next withdrawal; it also says "withdraw_success", once, when it booked the payout.
#include <functional>
#include <memory>
#include <string>

class ScreenPayout {
 public:
  using SuccessAction = std::function<void(int withDrawId)>;
  using FailAction = std::function<void()>;
  // Runs after either outcome, once the guard is free again (the screen re-enables its buttons).
  using SettledAction = std::function<void()>;

  ScreenPayout();
  ~ScreenPayout();
  ScreenPayout(const ScreenPayout&) = delete;
  ScreenPayout& operator=(const ScreenPayout&) = delete;

  // The binding check before a payout: true when the player's WeChat is bound; otherwise it starts
  // the binding and gives false (the player presses again once bound).
  static bool CheckWeChat();

  bool InFlight() const;
  // The payout on its way, 0 when none is.
  int PendingId() const;
  // Sends payout `withDrawId` (labelled `withDrawType` for the log) unless one is in flight, which
  // gives false and sends nothing. In the review build nothing is sent and the failure comes at
  // once, so the guard is free again before Send returns.
  bool Send(int withDrawId, const std::string& withDrawType, SuccessAction onSuccess, FailAction onFail,
            SettledAction onSettled);

 private:
  struct State;
  std::shared_ptr<State> _state;
};
