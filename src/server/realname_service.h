#pragma once
// The real-name verification service of dumpling-server: the other side of IdAuthentic. It takes
// exactly what the game's client sends (online/realname/id_messages.h) and nothing else:
//
// - the signature is checked over the raw body as it arrived, before any field is read;
// - the fields must be the request's own, once each, in order, each value as it is (unescaped, the
//   way the client writes it; a value holding "=" or "%" is refused, and a "&" would make a field);
// - names and numbers are held to the client's form rules, and a number must also have the right
//   check character and a real birth date that is not in the future;
// - `time` (query and login report) is seconds from local midnight of 1970-01-01; it is accepted
//   between true Unix time and Unix time plus the server's zone offset, with a slack of
//   "server.idauth_time_slack_seconds" (300) on either side.
//
// The number itself is never stored or logged. A result keeps the number's HMAC-SHA256 under
// "server.idauth_hmac_key" (its first 32 hex digits, answered as `md5_id_card`), and either the
// last four characters (an adult) or the day the person turns 18 (a minor): the age rule needs no
// more, and the two together would narrow the number down to a few thousand candidates. A minor's
// age is worked out on the server's clock at every answer, so a stored minor comes of age without
// verifying again; every adult is answered as 18. Once stored, a player's result is never replaced
// by another number (2006). Answers other than the verification itself show only the first
// character of the name.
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
    std::string digestKey;  // keys the digest of each identity number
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
  std::string IdDigest(const std::string& number) const;

  static constexpr size_t kDigestHexDigits = 32;  // the form `md5_id_card` has always had

  Options _options;
  PlayerStore& _store;
};
