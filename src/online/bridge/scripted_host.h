#pragma once
// A host app that follows a script: for tests and the headless player. It records every call with
// its arguments, answers the host's switches and ids from a table (then from the "host.<method>"
// settings), and answers adverts and WeChat logins the way it is told, between frames, as the
// phone's host would.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/host.h"
#include "online/bridge/ad_types.h"

// How the scripted host answers a rewarded video, a full-screen advert and a WeChat login.
enum class HostAdverts {
  Watch,    // watched to the end: the impression record / "false" (not skipped) / "openId:userId"
  Abandon,  // closed early: an empty answer / "true" (skipped) / an empty answer
  Never,    // no answer at all, as a host that hangs (until a test calls AnswerLate)
};

// "watch", "abandon" or "never"; nothing for any other text.
std::optional<HostAdverts> ParseHostAdverts(std::string_view text);

// An impression record of the kind a host sends for a watched video, different per `serial`.
AAdInfo StandInAdInfo(int adType, int serial);

struct HostCallRecord {
  std::string method;
  std::vector<engine::HostArg> args;
};

class ScriptedHost final : public engine::HostBridge {
 public:
  explicit ScriptedHost(HostAdverts mode = HostAdverts::Watch) : adverts(mode) {}

  void Call(const std::string& method, const std::vector<engine::HostArg>& args) override;
  int CallInt(const std::string& method) override;
  bool CallBool(const std::string& method) override;
  std::string CallString(const std::string& method) override;

  // Posts a host message to the bridge, as the host app would ("PlayVideoCallBack", text).
  void Send(const std::string& method, const std::string& text);
  // The requests left unanswered in Never mode are answered now, the way `how` says (Watch or
  // Abandon), oldest first: a host that was only very slow. Returns how many were answered.
  int AnswerLate(HostAdverts how);

  const std::vector<HostCallRecord>& Calls() const { return _calls; }
  std::vector<HostCallRecord> CallsOf(const std::string& method) const;
  int Count(const std::string& method) const;
  void Clear() { _calls.clear(); }

  HostAdverts adverts;
  // What a watched video reports; none: a fresh StandInAdInfo per video.
  std::optional<AAdInfo> adInfo;
  // Answers that win over the settings.
  std::map<std::string, int> ints;
  std::map<std::string, bool> bools;
  std::map<std::string, std::string> strings;

 private:
  void Answer(HostAdverts how, const std::string& method, const std::vector<engine::HostArg>& args);
  // The text answer for `key`: the table, then the setting "host.<key>".
  std::string Text(const std::string& key) const;

  std::vector<HostCallRecord> _calls;
  std::vector<HostCallRecord> _unanswered;  // in Never mode
  int _videos = 0;
};
