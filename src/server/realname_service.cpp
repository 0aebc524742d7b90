#include "server/realname_service.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "core/util/utils.h"
#include "engine/crypto.h"
#include "server/player_store.h"

namespace {

// Reported in place of the computed age while the idMinor switch is on, whatever birth date is
// stored.
constexpr int kMinorSwitchAge = 16;

// Upper-case digits do not pass, so a signature has one accepted spelling.
bool IsLowerHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Compares in time that does not depend on where the texts first differ.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Each differing bit stays set in diff through the OR, so it ends at zero only when all bytes
  // match, and the loop has no early exit. Only a difference in length returns sooner.
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The values of exactly `keys`, in that order, from the signed part of a body. Values are taken as
// they are, unescaped, the way the client writes them; one holding "=" or "%" is none the client
// would send (and a "&" would have made another field).
std::optional<std::vector<std::string>> ReadFields(std::string_view form, const std::vector<std::string_view>& keys) {
  std::vector<std::string> values;
  size_t at = 0;
  for (size_t k = 0; k < keys.size(); ++k) {
    const size_t end = k + 1 < keys.size() ? form.find('&', at) : form.size();
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view piece = form.substr(at, end - at);
    const size_t eq = piece.find('=');
    if (eq == std::string_view::npos || piece.substr(0, eq) != keys[k]) return std::nullopt;
    const std::string_view value = piece.substr(eq + 1);
    if (!id_rules::IsFormValue(value)) return std::nullopt;
    values.emplace_back(value);
    at = end + 1;
  }
  return values;
}

// A leading minus is allowed and not counted in maxDigits; a minus alone fails. The limit also
// keeps the later std::stoll from overflowing: the callers allow a time 12 digits at most.
bool IsWholeNumber(std::string_view text, size_t maxDigits) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  return !text.empty() && text.size() <= maxDigits &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsToken(std::string_view text) {
  return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
  });
}

// Leaves reply.player unset; a caller that wants the player named in the reply sets it afterwards.
RealNameReply Refusal(int code, const char* msg, const char* outcome) {
  RealNameReply reply;
  reply.resp.code = code;
  reply.resp.msg = msg;
  reply.outcome = outcome;
  return reply;
}

RealNameReply StoreFailed() {
  RealNameReply reply;
  reply.storeFailed = true;
  reply.outcome = "storage_error";
  return reply;
}

}  // namespace

RealNameService::RealNameService(Options options, PlayerStore& store) : _options(std::move(options)), _store(store) {}

bool RealNameService::IsEndpoint(const std::string& name) { return name == kAuth || name == kQuery || name == kLogin; }

// Accepts a time counted from either of two clocks, the Unix one and the one Utils::GetTimeStamp
// uses, and anything between them. With an offset of 28800 and a slack of 300, the skew may run
// from -300 to 29100; with an offset of -3600, from -3900 to 300. A negative slack setting counts
// as 0.
bool RealNameService::TimeAccepted(long long time, engine::DateTime now) const {
  const long long unix = now.ToUnixMilliseconds() / 1000;
  const long long offset = Utils::GetTimeStamp(now) / 1000 - unix;
  const long long slack = std::max(0, _options.timeSlackSeconds);
  const long long skew = time - unix;
  return skew >= std::min(0LL, offset) - slack && skew <= std::max(0LL, offset) + slack;
}

RealNameReply RealNameService::Handle(const std::string& endpoint, const std::string& body,
                                      const ServerSwitches& switches) {
  // The signature covers the body as it came, up to "&sign=": nothing is read before it holds.
  const size_t at = body.rfind("&sign=");
  const std::string_view sign = at == std::string::npos ? std::string_view() : std::string_view(body).substr(at + 6);
  // The length test comes first: without "&sign=" the view is empty and the signature is never
  // computed.
  if (sign.size() != 32 || !IsLowerHex(sign) ||
      !SameText(sign, id_rules::Signature(body.substr(0, at), _options.secret)))
    return Refusal(id_code::kBadSign, "bad signature", "bad_sign");
  const std::string form = body.substr(0, at);
  if (endpoint == kAuth) return Auth(form, switches);
  if (endpoint == kQuery) return Query(form, switches);
  // Any name other than kAuth and kQuery ends up here, so the endpoint has to pass IsEndpoint
  // beforehand.
  return Login(form, switches);
}

namespace {

constexpr int kAdultAge = kIdMinorAge + 1;

// The day a person born on `birth` turns 18 (a 29 February birthday comes on 1 March).
engine::DateTime ComingOfAge(engine::DateTime birth) {
  std::optional<engine::DateTime> day = engine::DateTime::FromParts(birth.Year() + kAdultAge, birth.Month(), birth.Day());
  if (!day) day = engine::DateTime::FromParts(birth.Year() + kAdultAge, 3, 1);
  return *day;
}

// How old the person is on `now`, as far as the row tells: the exact age while they are a minor
// (from the day they come of age), 18 for every adult, whose birth date is not kept.
int AgeOf(const StoredRealName& r, engine::DateTime now) {
  const std::optional<engine::DateTime> adultOn = r.adultOn.empty() ? std::nullopt : engine::ParseDate(r.adultOn);
  if (!adultOn || now.Date() >= *adultOn) return kAdultAge;
  const std::optional<engine::DateTime> birth =
      engine::DateTime::FromParts(adultOn->Year() - kAdultAge, adultOn->Month(), adultOn->Day());
  return birth ? id_rules::AgeOn(*birth, now) : kIdMinorAge;
}

// `showName`: the full name only to the request that just typed it; every other answer masks it.
IDInfo Answer(const StoredRealName& r, engine::DateTime now, const ServerSwitches& switches, bool showName) {
  IDInfo info;
  info.real_name = showName ? r.realName : id_rules::MaskName(r.realName);
  info.id_card = r.idMasked;
  info.age = switches.idMinor ? kMinorSwitchAge : AgeOf(r, now);
  info.status = r.status;
  info.ids.md5_id_card = r.idDigest;
  info.pi = r.pi;
  return info;
}

}  // namespace

RealNameReply RealNameService::Auth(const std::string& form, const ServerSwitches& switches) {
  const auto fields = ReadFields(form, {"app_id", "id_card", "player_id", "real_name", "sub_app_id"});
  if (!fields) return Refusal(id_code::kBadForm, "the form is not the request's", "bad_form");
  const std::string& appId = (*fields)[0];
  const std::string& number = (*fields)[1];
  const std::string& playerId = (*fields)[2];
  const std::string& name = (*fields)[3];
  const std::string& subAppId = (*fields)[4];
  if (!IsWholeNumber(appId, 10) || !IsWholeNumber(subAppId, 10) || !IsToken(playerId) ||
      !id_rules::IsRealName(name) || !id_rules::IsIdNumberForm(number))
    return Refusal(id_code::kBadForm, "a field is out of form", "bad_form");
  RealNameReply reply;
  reply.player = playerId;
  const engine::DateTime now = _options.now();
  const std::optional<engine::DateTime> birth = id_rules::IdBirthDate(number);
  if (number[17] != id_rules::IdCheckCharacter(number) || !birth || *birth > now) {
    reply.resp.code = id_code::kBadIdNumber;
    reply.resp.msg = "not a valid identity number";
    reply.outcome = "bad_id_number";
    return reply;
  }
  // What is kept of the number: its keyed digest, which nobody without the key can turn back into
  // numbers to try; and either its last four characters (an adult) or the day its bearer comes of
  // age (a minor), never both, since the two together with a region code leave few numbers to try.
  const engine::DateTime adultOn = ComingOfAge(*birth);
  const bool minor = now.Date() < adultOn;
  StoredRealName row;
  row.playerId = playerId;
  row.realName = name;
  row.idMasked = minor ? std::string(number.size(), '*') : id_rules::MaskIdNumber(number);
  row.idDigest = IdDigest(number);
  row.adultOn = minor ? engine::FormatDate(adultOn) : std::string();
  row.status = switches.idPending ? kIdStatusPending : kIdStatusVerified;
  row.pi = _options.newId();
  row.verifiedAt = engine::FormatDateTime(now);
  const StoreResult<StoredRealName> stored = _store.PutRealName(row);
  if (stored.status == StoreStatus::Failed) return StoreFailed();
  if (!stored.Ok() || stored.value.idDigest.empty() || !SameText(stored.value.idDigest, row.idDigest)) {
    // A result is the player's for good: another number never takes its place (else anyone who
    // knows a player id could lock its owner out with a minor's number).
    reply.resp.code = id_code::kNumberHeld;
    reply.resp.msg = "this player's result holds another identity number";
    reply.outcome = "number_held";
    return reply;
  }
  reply.resp.data = Answer(stored.value, now, switches, true);
  reply.resp.msg = "ok";
  if (reply.resp.data.age <= kIdMinorAge) reply.outcome = "minor";
  return reply;
}

RealNameReply RealNameService::Query(const std::string& form, const ServerSwitches& switches) {
  const auto fields = ReadFields(form, {"app_id", "player_id", "sub_app_id", "time"});
  if (!fields) return Refusal(id_code::kBadForm, "the form is not the request's", "bad_form");
  const std::string& playerId = (*fields)[1];
  if (!IsWholeNumber((*fields)[0], 10) || !IsToken(playerId) || !IsWholeNumber((*fields)[2], 10) ||
      !IsWholeNumber((*fields)[3], 12))
    return Refusal(id_code::kBadForm, "a field is out of form", "bad_form");
  const engine::DateTime now = _options.now();
  if (!TimeAccepted(std::stoll((*fields)[3]), now)) return Refusal(id_code::kStaleTime, "time out of window", "stale_time");
  RealNameReply reply;
  reply.player = playerId;
  StoreResult<StoredRealName> stored = _store.FindRealName(playerId);
  if (stored.status == StoreStatus::NotFound) {
    reply.resp.msg = "not verified";  // code 0, status 0: nothing verified for this player
    reply.outcome = "not_verified";
    return reply;
  }
  if (!stored.Ok()) return StoreFailed();
  // A check that was under way has come through once the pending switch is off.
  if (stored.value.status == kIdStatusPending && !switches.idPending) {
    StoreResult<StoredRealName> moved = _store.SetRealNameStatus(playerId, kIdStatusPending, kIdStatusVerified);
    if (moved.Ok()) stored = moved;
    else if (moved.status != StoreStatus::NotFound) return StoreFailed();
    else stored = _store.FindRealName(playerId);  // another request moved it first
    if (!stored.Ok()) return StoreFailed();
  }
  // The day of coming of age is kept only until it comes. Forgetting it is no part of the answer:
  // should it fail, the next query tries again.
  const std::optional<engine::DateTime> adultOn =
      stored.value.adultOn.empty() ? std::nullopt : engine::ParseDate(stored.value.adultOn);
  if (adultOn && now.Date() >= *adultOn) {
    const StoreResult<StoredRealName> forgot = _store.ForgetAdultOn(playerId, stored.value.adultOn);
    if (forgot.Ok()) stored = forgot;
  }
  reply.resp.data = Answer(stored.value, now, switches, false);
  reply.resp.msg = "ok";
  return reply;
}

RealNameReply RealNameService::Login(const std::string& form, const ServerSwitches& switches) {
  const auto fields = ReadFields(form, {"app_id", "pi", "player_id", "sub_app_id", "time"});
  if (!fields) return Refusal(id_code::kBadForm, "the form is not the request's", "bad_form");
  const std::string& pi = (*fields)[1];
  const std::string& playerId = (*fields)[2];
  if (!IsWholeNumber((*fields)[0], 10) || !IsToken(pi) || !IsToken(playerId) || !IsWholeNumber((*fields)[3], 10) ||
      !IsWholeNumber((*fields)[4], 12))
    return Refusal(id_code::kBadForm, "a field is out of form", "bad_form");
  const engine::DateTime now = _options.now();
  if (!TimeAccepted(std::stoll((*fields)[4]), now)) return Refusal(id_code::kStaleTime, "time out of window", "stale_time");
  const StoreResult<StoredRealName> stored = _store.FindRealName(playerId);
  if (stored.status != StoreStatus::NotFound && !stored.Ok()) return StoreFailed();
  if (!stored.Ok() || !SameText(stored.value.pi, pi)) {
    RealNameReply reply = Refusal(id_code::kNotVerified, "no such verified person for this player", "not_verified");
    reply.player = playerId;
    return reply;
  }
  RealNameReply reply;
  reply.player = playerId;
  reply.resp.data = Answer(stored.value, now, switches, false);
  reply.resp.msg = "ok";
  return reply;
}

std::string RealNameService::IdDigest(const std::string& number) const {
  return engine::HmacSha256Hex(_options.digestKey, number).substr(0, kDigestHexDigits);
}
