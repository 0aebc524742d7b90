/*
 * Runs two request-and-answer exchanges with the game server: binding the WeChat account and
 * paying a withdrawal. A binding starts from the stored identifiers, or from a host login that
 * fills them, and ends in the answer that sets the record's flag, which CheckWeChat reads.
 * WithDraw does not test that flag, so a caller that needs a bound account has to ask CheckWeChat
 * first. _binding and _inFlight hold what is still unanswered: they are set before a send and
 * cleared by the answer, a failure or a send that did not go out.
 */
#include "online/wechat/wechat_util.h"

#include "core/util/toast.h"
#include "core/services.h"
#include "engine/json.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "online/bridge/sdk_manager.h"
#include "online/network/net_messages.h"
#include "online/network/network.h"
#include "player/data_manager.h"

namespace {

PlayerData* Player() {
  DataManager* data = DataManager::Instance();
  return data != nullptr ? data->PlayerData() : nullptr;
}

// Either action may be empty, and calling an empty std::function would throw.
void Run(const WeChatUtil::Action& action) {
  if (action) action();
}

}  // namespace

bool WeChatUtil::CheckWeChat() {
  PlayerData* player = Player();
  if (player == nullptr) {
    engine::Log::Error("WeChatUtil: no player record to check the binding of");
    return false;
  }
  if (player->BindWeChat) return true;
  BindWeChat();
  return false;
}

void WeChatUtil::BindWeChat() {
  PlayerData* player = Player();
  if (player == nullptr) {
    engine::Log::Error("WeChatUtil: no player record to bind");
    return;
  }
  // A second press while the server is still deciding would only send the same identifiers again.
  if (_binding) return;
  if (!player->OpenId.empty() && !player->UserId.empty()) {
    RealBindWeChat();
    return;
  }
  SDKManager* sdk = SDKManager::Instance();
  if (sdk == nullptr) {
    engine::Log::Error("WeChatUtil: no host bridge to log in with WeChat");
    Toast::ShowByKey("BindedWeChat_Fail");
    return;
  }
  // The callback looks the instance up again instead of capturing this, because the component may
  // be gone when the host answers.
  sdk->WLogin([](const std::string& code) {
    if (WeChatUtil* util = WeChatUtil::Instance()) util->WLoginCallback(code);
  });
}

void WeChatUtil::WLoginCallback(const std::string& callbackJson) {
  // The identifiers are the player's own: the log says only what was wrong with the answer.
  const size_t colon = callbackJson.find(':');
  // For "ab:cd" the colon is at 2 and the size is 5, so both halves have text and no second colon
  // follows. ":cd" fails on colon > 0, and "ab:" fails because 3 is not below its size of 3. The
  // npos test has to come first, since the later tests do arithmetic on the position.
  const bool formed = colon != std::string::npos && colon > 0 && colon + 1 < callbackJson.size() &&
                      callbackJson.find(':', colon + 1) == std::string::npos;
  if (!formed) {
    if (callbackJson.empty()) {
      engine::Log::Warn("WeChat login: the host returned nothing");
    } else {
      engine::Log::Error("WeChat login: the host's answer (" + std::to_string(callbackJson.size()) +
                         " characters) is not openId:userId");
    }
    Toast::ShowByKey("BindedWeChat_Fail");
    return;
  }
  PlayerData* player = Player();
  if (player == nullptr) {
    engine::Log::Error("WeChatUtil: no player record to store the WeChat identifiers in");
    Toast::ShowByKey("BindedWeChat_Fail");
    return;
  }
  // Stored and saved before the server is asked, so a binding that fails can be tried again
  // without another host login.
  player->OpenId = callbackJson.substr(0, colon);
  player->UserId = callbackJson.substr(colon + 1);
  SaveRequest::Request();
  RealBindWeChat();
}

void WeChatUtil::RealBindWeChat() {
  PlayerData* player = Player();
  NetWork* net = NetWork::Instance();
  if (player == nullptr || net == nullptr) {
    engine::Log::Error(player == nullptr ? "WeChatUtil: no player record to bind"
                                         : "WeChatUtil: no game-server client to bind with");
    Toast::ShowByKey("BindedWeChat_Fail");
    return;
  }
  // Checked here as well as in BindWeChat, because a login answer comes straight to this method
  // and may find a request already out.
  if (_binding) return;
  // The request takes UserId first, the reverse of the order in the login answer.
  const std::string body = engine::ToJsonText(BindWeChatReq{player->UserId, player->OpenId});
  // Raised before Send: if a callback ran inside that call, setting the flag afterwards would
  // leave it up with no request to clear it.
  _binding = true;
  auto sent = net->Send(
      net_id::kBindWeChat, body,
      [](const std::string& msg) {
        if (WeChatUtil* util = WeChatUtil::Instance()) util->OnBindAnswer(msg);
      },
      [] {
        if (WeChatUtil* util = WeChatUtil::Instance()) util->_binding = false;
        Toast::ShowByKey("BindedWeChat_Fail");
      });
  // The review build sends nothing and answers nothing: the binding ends here, silently.
  if (!sent) _binding = false;
}

void WeChatUtil::OnBindAnswer(const std::string& msg) {
  // Cleared before any check, so each way out of this method leaves the player free to try again.
  _binding = false;
  BindWeChatResp answer;
  std::string why;
  if (!engine::ParseRecord(msg, answer, &why)) {
    engine::Log::Error("bindwechat: the answer does not parse: " + engine::Log::Outside(why));
    Toast::ShowByKey("BindedWeChat_Fail");
    return;
  }
  PlayerData* player = Player();
  if (!answer.success || player == nullptr) {
    Toast::ShowByKey("BindedWeChat_Fail");
    return;
  }
  player->BindWeChat = true;
  SaveRequest::Request();
  Toast::ShowByKey("BindedWeChat_Success");
}

void WeChatUtil::WithDraw(int id, const std::string& withDrawType, const Action& successAction,
                          const Action& failAction) {
  if (SDKManager::InAudit()) {
    // Nothing goes out in review; whoever waits on the answer is let go at once.
    engine::Log::Info("withdraw " + std::to_string(id) + " (" + withDrawType + "): not sent in review");
    Run(failAction);
    return;
  }
  // The refused call leaves the entry in place: it belongs to the first request, whose own outcome
  // releases it.
  if (_inFlight.contains(id)) {
    engine::Log::Warn("withdraw " + std::to_string(id) + " (" + withDrawType + "): already on its way");
    Run(failAction);
    return;
  }
  NetWork* net = NetWork::Instance();
  if (net == nullptr) {
    engine::Log::Error("withdraw " + std::to_string(id) + ": no game-server client");
    Toast::ShowByKey("withdraw_fail");
    Run(failAction);
    return;
  }
  engine::Log::Info("withdraw " + std::to_string(id) + " (" + withDrawType + ")");
  _inFlight.insert(id);
  // The callbacks hold copies of the id and the actions, since the caller's references may be dead
  // by the time an answer comes.
  auto sent = net->Send(
      net_id::kWithdraw, engine::ToJsonText(WithdrawReq{std::to_string(id)}),
      [id, successAction, failAction](const std::string& msg) {
        if (WeChatUtil* util = WeChatUtil::Instance()) {
          util->OnWithDrawAnswer(id, msg, successAction, failAction);
        } else {
          engine::Log::Error("withdraw " + std::to_string(id) + ": answered after WeChatUtil went");
        }
      },
      [id, failAction] {
        if (WeChatUtil* util = WeChatUtil::Instance()) util->_inFlight.erase(id);
        Toast::ShowByKey("withdraw_fail");
        Run(failAction);
      });
  if (!sent) {
    // The client sent nothing (it does that only in review, checked above): release all the same.
    _inFlight.erase(id);
    Run(failAction);
  }
}

void WeChatUtil::OnWithDrawAnswer(int id, const std::string& msg, const Action& successAction,
                                  const Action& failAction) {
  // Released before either action runs, so an action may call WithDraw with the same id without
  // being turned away as a duplicate. The transport-failure callback keeps the same order.
  _inFlight.erase(id);
  WithdrawResp answer;
  std::string why;
  if (!engine::ParseRecord(msg, answer, &why)) {
    engine::Log::Error("withdraw " + std::to_string(id) + ": the answer does not parse: " + engine::Log::Outside(why));
    Toast::ShowByKey("withdraw_fail");
    Run(failAction);
    return;
  }
  // The server's figures first, whatever it decided: a refusal may still have changed them.
  if (DataManager* data = DataManager::Instance()) data->SyncAdCount(answer.adCoin, answer.adCount);
  // The action runs after the sync, so code in it that reads AdCoin or TotalADCount from the
  // record sees the new figures.
  if (answer.success) {
    Run(successAction);
    return;
  }
  Toast::ShowByKey("withdraw_fail");
  Run(failAction);
}

DH_SCENE_COMPONENT(WeChatUtil)
