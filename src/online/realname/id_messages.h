#pragma once
// What the game and the real-name verification service say to each other, and the rules both sides
// hold the form to. The game's client (IdAuthentic) and our own service (in dumpling-server) build
// and read their texts from these, so the two sides cannot drift apart.
//
// Every request is a form POST (application/x-www-form-urlencoded) to the service's base address
// with a path appended:
//
//   api/open/realNameAuth   app_id, id_card, player_id, real_name, sub_app_id
//   api/open/queryRealName  app_id, player_id, sub_app_id, time
//   api/open/loginReport    app_id, pi, player_id, sub_app_id, time
//
// The fields come in exactly that order, each value inserted as it is (no URL-escaping: a name is
// its UTF-8 bytes), then "&sign=" and the signature: the lower-case hex MD5 of that same unescaped
// text, ":" and the application secret. Nothing is escaped, so no value may hold "&", "=" or "%":
// the form rules keep them out of names and numbers, and any other value holding one is refused
// (FormBody), never sent. `time` is whole seconds from local midnight of 1970-01-01 (Utils::GetTimeStamp / 1000):
// the local wall time counted as if it were UTC, the peer's contract; the service allows for the
// zone (README, "The real-name service"). The answer
// is the plain JSON of a CheckIDResp: `code` 0 is success.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/clock.h"
#include "engine/json.h"

namespace id_path {
inline constexpr const char* kCheckID = "api/open/realNameAuth";
inline constexpr const char* kQueryName = "api/open/queryRealName";
inline constexpr const char* kLogin = "api/open/loginReport";
}  // namespace id_path

struct idsInfo {
  std::string md5_id_card;
};
DH_RECORD(idsInfo, md5_id_card)

// One verification result. `status`: 0 nothing verified, 1 verified, 2 still being checked.
struct IDInfo {
  std::string real_name;
  std::string id_card;  // as the service hands it back (ours: masked, at most the last four shown)
  int age = 0;
  int status = 0;
  idsInfo ids;
  std::string pi;  // the service's identifier for the person, sent back in login reports
};
DH_RECORD(IDInfo, real_name, id_card, age, status, ids, pi)

struct CheckIDResp {
  int code = 0;
  IDInfo data;
  std::string msg;
};
DH_RECORD(CheckIDResp, code, data, msg)

inline constexpr int kIdStatusNone = 0;
inline constexpr int kIdStatusVerified = 1;
inline constexpr int kIdStatusPending = 2;
// The oldest age that is still a minor.
inline constexpr int kIdMinorAge = 17;

// Failure codes. 1001 and 1002 are the client's own (never sent by the service); the 2000s are
// the service's answers.
namespace id_code {
inline constexpr int kOk = 0;
inline constexpr int kTransport = 1001;     // no answer in time, a network or HTTP error, an unreadable answer
inline constexpr int kFormRefused = 1002;   // the client would not send these values
inline constexpr int kRefused = 2000;       // the service's "refuse" fault switch, when it names no code
inline constexpr int kBadSign = 2001;       // no signature, or one that does not match the body
inline constexpr int kBadForm = 2002;       // fields missing, repeated, unknown, out of order, or out of form
inline constexpr int kBadIdNumber = 2003;   // the check digit or the birth date is wrong
inline constexpr int kStaleTime = 2004;     // `time` outside the accepted window
inline constexpr int kNotVerified = 2005;   // a login report for a player with no result, or another pi
inline constexpr int kNumberHeld = 2006;    // the player's result already holds another identity number
}  // namespace id_code

namespace id_rules {

// A legal name as the form takes it: 2 to 20 characters, each a CJK ideograph or the middle dot
// "·" (U+00B7), which only ever stands between two ideographs. UTF-8 that does not decode is no
// name.
bool IsRealName(std::string_view utf8);
// 17 digits, then a digit or an upper-case X.
bool IsIdNumberForm(std::string_view number);
// The check character the first 17 digits call for (ISO 7064 MOD 11-2, "10X98765432").
char IdCheckCharacter(std::string_view first17);
// The birth date written in characters 7 to 14 of a number in form, when it is a real date from
// 1900 on; nothing otherwise.
std::optional<engine::DateTime> IdBirthDate(std::string_view number);
// Whole years from `birth` to `today` (a birthday on 29 February comes on 1 March in other years).
int AgeOn(engine::DateTime birth, engine::DateTime today);
// The number with every character but the last four replaced by "*": the only way a log line or an
// answer may show one.
std::string MaskIdNumber(std::string_view number);

// The name as an answer may show it: its first character, then one "*" for every other character
// (the "·" included). Text that is not UTF-8 is starred byte by byte after its first byte.
std::string MaskName(std::string_view utf8);

// The form body of `fields`, in the order given: "key=value" joined by "&", every value as it is.
// Nothing when a value holds "&", "=" or "%", which would reshape the form or read as an escape.
std::optional<std::string> FormBody(const std::vector<std::pair<std::string_view, std::string_view>>& fields);
// Whether `value` can stand in a form body as it is.
bool IsFormValue(std::string_view value);

// The text sent: `body`, "&sign=" and its signature.
std::string Sign(const std::string& body, const std::string& secret);
// The lower-case hex MD5 of `body` + ":" + `secret`.
std::string Signature(const std::string& body, const std::string& secret);

}  // namespace id_rules
