#pragma once
// The real-name verification service of dumpling-server: the other side of IdAuthentic. It takes
// exactly what the game's client sends (online/realname/id_messages.h) and nothing else:
//
// - the signature is checked over the raw body as it arrived, before any field is read;
// - the fields must be the request's own, once each, in order, each value percent-encoded the way
//   the client encodes it (so a raw "&" or "=" in a value can never pass for a field);
// - names and numbers are held to the client's form rules, and a number must also have the right
//   check character and a real birth date that is not in the future;
// - `time` (query and login report) is seconds from local midnight of 1970-01-01; it is accepted
//   between true Unix time and Unix time plus the server's zone offset, with a slack of
//   "server.idauth_time_slack_seconds" (300) on either side.
//
// The age is worked out from the stored birth date on the server's clock at every answer, so a
// stored minor comes of age without verifying again. The number itself is never stored or logged.
#include <functional>
#include <string>

#include "engine/clock.h"
#include "online/realname/id_messages.h"
#include "server/faults.h"

class PlayerStore;

struct RealNameReply {
  CheckIDResp resp;
  bool storeFailed = false;  // answered 503
  std::string player;        // for the log line
  std::string outcome = "ok";
};

class RealNameService {
 public:
  struct Options {
    std::string secret;
    int timeSlackSeconds = 300;
    std::function<engine::DateTime()> now;
    std::function<std::string()> newId;  // a fresh `pi`
  };

  RealNameService(Options options, PlayerStore& store);

  // The endpoint names, which are also the last segment of their paths.
  static constexpr const char* kAuth = "realNameAuth";
  static constexpr const char* kQuery = "queryRealName";
  static constexpr const char* kLogin = "loginReport";
  static bool IsEndpoint(const std::string& name);

  // One request to `endpoint` with the raw `body`, under the switches in force.
  RealNameReply Handle(const std::string& endpoint, const std::string& body, const ServerSwitches& switches);

  // Whether `time` lies in the accepted window around the server's `now`.
  bool TimeAccepted(long long time, engine::DateTime now) const;

 private:
  RealNameReply Auth(const std::string& body, const ServerSwitches& switches);
  RealNameReply Query(const std::string& body, const ServerSwitches& switches);
  RealNameReply Login(const std::string& body, const ServerSwitches& switches);

  Options _options;
  PlayerStore& _store;
};
