#pragma once
// Cash goes to the player's WeChat account, paid by the game server. First the account is bound:
// the host performs a WeChat login and hands back the player's identifiers, which are kept in the
// player record and registered with the server ("bindwechat"). A payout is then one "withdraw"
// request naming what is paid; the server decides, pays, and answers with its own advert-coin
// figures for the player.
//
// What a payout id means is the caller's business (docs/withdraw-ids.md lists the ranges); this
// class only carries it. Answers arrive through NetWork's frame step, on the main thread.
//
// No toast "withdraw_success" is shown here: the caller shows it once, when it has applied the
// payout to the record (a payout the caller finds stale must not be celebrated).
#include <functional>
#include <set>
#include <string>

#include "engine/singleton.h"

class WeChatUtil : public engine::SingletonBehaviour<WeChatUtil> {
 public:
  using Action = std::function<void()>;

  // True when the player record says the account is bound. Otherwise starts the binding and
  // answers false: the caller stops, and the player presses again once bound.
  bool CheckWeChat();
  // With both identifiers already stored (an earlier login whose binding failed) the binding
  // request goes out at once; otherwise the host is asked for a WeChat login. Nothing while a
  // binding request is already on its way.
  void BindWeChat();
  // The host's login answer, "openId:userId". Anything else (empty, no ":", an empty half, more
  // than one ":") is a failed login: the toast "BindedWeChat_Fail", nothing stored.
  void WLoginCallback(const std::string& callbackJson);
  // Sends "bindwechat" with the stored identifiers. The server's yes sets BindWeChat and saves;
  // a no, a transport failure or no game-server client at all toasts "BindedWeChat_Fail".
  void RealBindWeChat();

  // Sends "withdraw" for payout `id` (written in decimal digits). `withDrawType` is a label for
  // the log, never sent. The answer's advert-coin figures go into the record first, whatever it
  // says; then `successAction` on the server's yes, or the toast "withdraw_fail" and
  // `failAction` on its no or on a transport failure. Exactly one of the two runs for every call
  // (either may be empty), except in the review build, where nothing is sent and `failAction`
  // runs at once without a toast, so a caller's wait is always released. A second call for an id
  // whose request is still on its way sends nothing and runs that call's `failAction` at once.
  void WithDraw(int id, const std::string& withDrawType, const Action& successAction, const Action& failAction);

  // A payout request for `id` is on its way.
  bool InFlight(int id) const { return _inFlight.contains(id); }
  bool Binding() const { return _binding; }

 private:
  void OnBindAnswer(const std::string& msg);
  void OnWithDrawAnswer(int id, const std::string& msg, const Action& successAction, const Action& failAction);

  bool _binding = false;
  std::set<int> _inFlight;
};
