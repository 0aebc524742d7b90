/*
 * Plays the host app's part: every incoming call is recorded first, then answered by the adverts
 * mode or from tables backed by settings. Replies to adverts and logins go through
 * SDKManager::PostHostMessage, so they arrive as queued messages, not inside the call that asked.
 * In Never mode those requests are set aside until AnswerLate replays them through the same Answer
 * path.
 */
#include "online/bridge/scripted_host.h"

#include "engine/json.h"
#include "engine/settings.h"
#include "online/bridge/sdk_manager.h"

std::optional<HostAdverts> ParseHostAdverts(std::string_view text) {
  if (text == "watch") return HostAdverts::Watch;
  if (text == "abandon") return HostAdverts::Abandon;
  if (text == "never") return HostAdverts::Never;
  return std::nullopt;
}

AAdInfo StandInAdInfo(int adType, int serial) {
  AAdInfo info;
  info.a_networkFirmId = 1;
  info.a_adSourceId = "standin";
  info.a_adSourceIndex = 0;
  info.a_ecpm = "10.0";
  info.a_showId = "standin-" + std::to_string(serial);
  info.a_currency = "CNY";
  info.a_placementId = "rewarded";
  info.a_adFormat = 1;
  info.a_ecpmPrecision = "estimated";
  info.a_networkPlacementId = "standin-rewarded";
  // Carries the requested advert type back, so a record can be matched to its request.
  info.a_scenarioId = adType;
  return info;
}

void ScriptedHost::Call(const std::string& method, const std::vector<engine::HostArg>& args) {
  _calls.push_back({method, args});
  if (adverts == HostAdverts::Never) {
    // Only these three calls are owed a reply message; the rest are just recorded.
    if (method == "playVideoAd" || method == "playFullScreen" || method == "wLogin") _unanswered.push_back({method, args});
    return;
  }
  Answer(adverts, method, args);
}

int ScriptedHost::AnswerLate(HostAdverts how) {
  // Taken out of the member before answering, so a second AnswerLate cannot answer the same
  // requests again.
  std::vector<HostCallRecord> due = std::move(_unanswered);
  _unanswered.clear();
  for (const HostCallRecord& call : due) Answer(how, call.method, call.args);
  return static_cast<int>(due.size());
}

void ScriptedHost::Answer(HostAdverts how, const std::string& method, const std::vector<engine::HostArg>& args) {
  if (how == HostAdverts::Never) return;
  const bool watch = how == HostAdverts::Watch;
  if (method == "playVideoAd") {
    std::string text;
    if (watch) {
      // Counts watched videos only, so the first one gets show id "standin-1" and abandoned ones
      // leave no gap.
      ++_videos;
      // A missing or non-int first argument falls back to type 0.
      const int* type = args.empty() ? nullptr : std::get_if<int>(&args[0]);
      text = engine::ToJsonText(adInfo ? *adInfo : StandInAdInfo(type ? *type : 0, _videos));
    }
    // For an abandoned video the text is still empty, which the bridge reads as not watched.
    Send("PlayVideoCallBack", text);
  } else if (method == "playFullScreen") {
    Send("PlayFullScreenCallBack", watch ? "false" : "true");
  } else if (method == "wLogin") {
    Send("WLoginCallBack", watch ? Text("wechat") : std::string());
  }
}

int ScriptedHost::CallInt(const std::string& method) {
  _calls.push_back({method, {}});
  if (auto it = ints.find(method); it != ints.end()) return it->second;
  return engine::Settings::GetInt("host." + method, 0);
}

// An entry in bools wins even when it is false. From the settings only the exact texts "true" and
// "1" count, so "True" reads as false.
bool ScriptedHost::CallBool(const std::string& method) {
  _calls.push_back({method, {}});
  if (auto it = bools.find(method); it != bools.end()) return it->second;
  const std::string value = engine::Settings::Get("host." + method);
  return value == "true" || value == "1";
}

std::string ScriptedHost::CallString(const std::string& method) {
  _calls.push_back({method, {}});
  return Text(method);
}

std::string ScriptedHost::Text(const std::string& key) const {
  if (auto it = strings.find(key); it != strings.end()) return it->second;
  return engine::Settings::Get("host." + key);
}

void ScriptedHost::Send(const std::string& method, const std::string& text) {
  SDKManager::PostHostMessage(method, text);
}

// Returns copies in call order, which stay valid after Clear or further calls.
std::vector<HostCallRecord> ScriptedHost::CallsOf(const std::string& method) const {
  std::vector<HostCallRecord> out;
  for (const HostCallRecord& c : _calls)
    if (c.method == method) out.push_back(c);
  return out;
}

int ScriptedHost::Count(const std::string& method) const {
  int n = 0;
  for (const HostCallRecord& c : _calls) n += c.method == method ? 1 : 0;
  return n;
}
